// The listen bands' passes on 8-lane vectors; see wide_lanes.h.
#include "listen_bands.h"

#if VELORIN_HAS_WIDE_LANES

namespace velorin {

VELORIN_WIDE void ListenBands::alignAndSumWide(Stretch& stretch, float* left, float* right, std::size_t frames,
                                               uint32_t mask)
{
    // Lanes 0-3 the low bands' first three all-pass steps, lanes 4-7 the high
    // bands' three; the low bands' last two steps on 4 lanes.
    SectionPair pairs[3];
    for (int k = 0; k < 3; ++k)
        pairs[k] = SectionPair::join(alignLow_[k], alignHigh_[k]);
    SectionLanes last[2] = {alignLow_[3], alignLow_[4]};
    const Sum sum(mask);

    for (std::size_t i = 0; i < frames; ++i) {
        const Lanes* bands = stretch.bands[i];
        WideLanes v = joinLanes(__builtin_shufflevector(bands[0], bands[1], 0, 1, 4, 5),
                                __builtin_shufflevector(bands[2], bands[3], 0, 1, 4, 5));
        v = pairs[1].run(pairs[0].run(v));
        const Lanes band3 = highLanes(v);
        // Band 4 takes band 3's lanes for the last high step.
        v = pairs[2].run(joinLanes(lowLanes(v), __builtin_shufflevector(band3, bands[4], 0, 1, 4, 5)));
        const Lanes low = last[1].run(last[0].run(lowLanes(v)));
        sum.write(low, band3, highLanes(v), bands[5], left[i], right[i]);
    }
    for (int k = 0; k < 3; ++k)
        pairs[k].split(alignLow_[k], alignHigh_[k]);
    alignLow_[3] = last[0];
    alignLow_[4] = last[1];
}

} // namespace velorin

#endif
