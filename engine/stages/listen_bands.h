// Listening to chosen frequency bands: six Linkwitz-Riley splits cut the
// signal into seven bands that stay in phase, so any set of them sums back
// without comb effects and all seven give the input through an all-pass.
#pragma once

#include "section_lanes.h"
#include "wide_lanes.h"

#include <cstddef>
#include <cstdint>

namespace velorin {

class ListenBands {
public:
    static constexpr int kSplits = 6;
    static constexpr float kSplitHz[kSplits] = {50.0f, 250.0f, 500.0f, 2000.0f, 4000.0f, 8000.0f};

    void design(float sampleRate);
    void clear();
    // Drops any section state that overflowed.
    void repair();

    // mask bit 0 sub (below 50 Hz) .. bit 6 air (above 8000 Hz); the stage is
    // only run while the mask is not 0. Every band is computed whatever the
    // mask, so switching a band in or out needs no settling.
    void process(float* left, float* right, std::size_t frames, uint32_t mask);

    // 8-lane vectors for some passes where the processor has them (the
    // default), or 4-lane vectors only; the output is the same.
    void useWideLanes(bool on) { wide_ = on && wideLanesAvailable(); }

private:
    // The stage runs in passes over stretches this long: a frame's path
    // through all 20 sections is too long for the processor to overlap
    // enough frames, a few sections per pass are not.
    static constexpr std::size_t kStretch = 64;

    // What one pass hands to the next; each pass says what it leaves where.
    // rest starts as the input, each frame's left and right twice.
    struct Stretch {
        Lanes rest[kStretch];
        Lanes bands[kStretch][kSplits];
    };

    // The chosen bands added up: lanes 0, 1 of each vector carry one band's
    // left and right, lanes 2, 3 another's.
    struct Sum {
        explicit Sum(uint32_t mask);

        // low: bands 0, 1 aligned; band3: band 3 aligned in lanes 2, 3;
        // high: bands 2, 4 aligned; top: band 5 and the rest above it.
        void write(Lanes low, Lanes band3, Lanes high, Lanes top, float& left, float& right) const
        {
            const Lanes sum = keepLanes(low, keepLow) + keepLanes(band3, keepBand3) + keepLanes(high, keepHigh)
                              + keepLanes(top, keepTop);
            left = sum[0] + sum[2];
            right = sum[1] + sum[3];
        }

        LaneBits keepLow, keepBand3, keepHigh, keepTop;
    };

    template <int First, int Count> void runSplits(Stretch& stretch, std::size_t frames);
    void alignLowBands(Stretch& stretch, std::size_t frames);
    void alignAndSum(Stretch& stretch, float* left, float* right, std::size_t frames, uint32_t mask);

    // The same in three passes on 8-lane vectors (listen_bands_wide.cpp).
    VELORIN_WIDE void firstSplitsWide(Stretch& stretch, std::size_t frames);
    VELORIN_WIDE void middleSplitsWide(Stretch& stretch, std::size_t frames);
    VELORIN_WIDE void lastSplitsAndSumWide(Stretch& stretch, float* left, float* right, std::size_t frames,
                                           uint32_t mask);
    bool wide_ = wideLanesAvailable();

    template <typename Visit> void forEachSection(Visit visit);

    // Per split, two cascaded sections; lanes: low-pass left, right, then
    // high-pass left, right of what is left above the earlier splits.
    SectionLanes splits_[kSplits][2];
    // A band below split j is delayed through split j's all-pass (low-pass
    // squared plus high-pass squared, as one section) for every later split.
    // Bands 0 and 1 share one vector: five steps, band 1 idling in the last.
    SectionLanes alignLow_[5];
    // Bands 2 and 3 through two steps; then band 4 takes band 3's lanes for
    // the last split's all-pass, which band 2 still needs too.
    SectionLanes alignHigh_[3];
};

} // namespace velorin
