// The listen bands on 8-lane vectors; see wide_lanes.h. The splits run one
// after the other, and so do the all-pass steps of the low bands and those of
// the high bands; from the third split on, each split section shares a vector
// with an all-pass step that is due at the same time. Three passes of four
// steps each keep every frame's chain of dependent steps short enough for
// the processor to overlap several frames.
#include "listen_bands.h"

#if VELORIN_HAS_WIDE_LANES

namespace velorin {
namespace {

// The rest above a split, as the next split takes it.
VELORIN_WIDE inline Lanes above(Lanes split)
{
    return __builtin_shufflevector(split, split, 2, 3, 2, 3);
}

// Lanes 0, 1 of each: one band from each split, as the all-passes take them.
VELORIN_WIDE inline Lanes pairUp(Lanes first, Lanes second)
{
    return __builtin_shufflevector(first, second, 0, 1, 4, 5);
}

} // namespace

// Splits 0 and 1. Hands on the rest above split 1 in rest and bands 0, 1 in
// bands[0].
VELORIN_WIDE void ListenBands::firstSplitsWide(Stretch& stretch, std::size_t frames)
{
    SectionLanes s[4] = {splits_[0][0], splits_[0][1], splits_[1][0], splits_[1][1]};
    for (std::size_t i = 0; i < frames; ++i) {
        const Lanes split0 = s[1].run(s[0].run(stretch.rest[i]));
        const Lanes split1 = s[3].run(s[2].run(above(split0)));
        stretch.rest[i] = above(split1);
        stretch.bands[i][0] = pairUp(split0, split1);
    }
    splits_[0][0] = s[0], splits_[0][1] = s[1], splits_[1][0] = s[2], splits_[1][1] = s[3];
}

// Splits 2 and 3 beside the low bands' first four all-pass steps. Hands on
// the rest above split 3 in rest, bands 0, 1 so far in bands[0] and bands 2,
// 3 in bands[1].
VELORIN_WIDE void ListenBands::middleSplitsWide(Stretch& stretch, std::size_t frames)
{
    SectionPair pairs[4] = {
        SectionPair::join(splits_[2][0], alignLow_[0]), SectionPair::join(splits_[2][1], alignLow_[1]),
        SectionPair::join(splits_[3][0], alignLow_[2]), SectionPair::join(splits_[3][1], alignLow_[3]),
    };
    for (std::size_t i = 0; i < frames; ++i) {
        WideLanes v = pairs[1].run(pairs[0].run(joinLanes(stretch.rest[i], stretch.bands[i][0])));
        const Lanes split2 = lowLanes(v);
        v = pairs[3].run(pairs[2].run(joinLanes(above(split2), highLanes(v))));
        const Lanes split3 = lowLanes(v);
        stretch.rest[i] = above(split3);
        stretch.bands[i][0] = highLanes(v);
        stretch.bands[i][1] = pairUp(split2, split3);
    }
    pairs[0].split(splits_[2][0], alignLow_[0]);
    pairs[1].split(splits_[2][1], alignLow_[1]);
    pairs[2].split(splits_[3][0], alignLow_[2]);
    pairs[3].split(splits_[3][1], alignLow_[3]);
}

// Splits 4 and 5 beside the low bands' last all-pass step and the high
// bands' three, then the sum.
VELORIN_WIDE void ListenBands::lastSplitsAndSumWide(Stretch& stretch, float* left, float* right, std::size_t frames,
                                                    uint32_t mask)
{
    SectionPair pairs[4] = {
        SectionPair::join(splits_[4][0], alignHigh_[0]), SectionPair::join(splits_[4][1], alignLow_[4]),
        SectionPair::join(splits_[5][0], alignHigh_[1]), SectionPair::join(splits_[5][1], alignHigh_[2]),
    };
    const Sum sum(mask);
    for (std::size_t i = 0; i < frames; ++i) {
        WideLanes v = pairs[0].run(joinLanes(stretch.rest[i], stretch.bands[i][1]));
        const Lanes highSoFar = highLanes(v); // bands 2, 3 one step along
        v = pairs[1].run(joinLanes(lowLanes(v), stretch.bands[i][0]));
        const Lanes split4 = lowLanes(v);
        const Lanes low = highLanes(v); // bands 0, 1 aligned
        v = pairs[2].run(joinLanes(above(split4), highSoFar));
        const Lanes band3 = highLanes(v); // band 3 aligned, in lanes 2, 3
        // Band 4 takes band 3's lanes for the last high step.
        v = pairs[3].run(joinLanes(lowLanes(v), pairUp(band3, split4)));
        sum.write(low, band3, highLanes(v), lowLanes(v), left[i], right[i]);
    }
    pairs[0].split(splits_[4][0], alignHigh_[0]);
    pairs[1].split(splits_[4][1], alignLow_[4]);
    pairs[2].split(splits_[5][0], alignHigh_[1]);
    pairs[3].split(splits_[5][1], alignHigh_[2]);
}

} // namespace velorin

#endif
