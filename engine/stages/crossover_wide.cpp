// The crossover's second pass on 8-lane vectors; see wide_lanes.h.
#include "crossover.h"

#if VELORIN_HAS_WIDE_LANES

namespace velorin {

template <int Sections>
VELORIN_WIDE void Crossover::splitHighAndSumWide(const Lanes* split, float* left, float* right, std::size_t frames,
                                                 const Gains& g)
{
    // Lanes 0-3 the high split's first sections, lanes 4-7 the low band's
    // all-passes (in their lanes 0, 1) beside them; the rest of the high
    // split on 4 lanes.
    constexpr int kAlign = Sections / 2;
    SectionPair pairs[kAlign];
    for (int k = 0; k < kAlign; ++k)
        pairs[k] = SectionPair::join(highSplit_[k], lowAlign_[k]);
    SectionLanes rest[Sections - kAlign];
    for (int k = kAlign; k < Sections; ++k)
        rest[k - kAlign] = highSplit_[k];

    for (std::size_t i = 0; i < frames; ++i) {
        const Lanes v = split[i];
        WideLanes both = joinLanes(__builtin_shufflevector(v, v, 2, 3, 2, 3), v);
        for (SectionPair& pair : pairs)
            both = pair.run(both);
        Lanes upper = lowLanes(both);
        for (SectionLanes& section : rest)
            upper = section.run(upper);
        // lanes 0, 1: mid band; 2, 3: high band
        const Lanes sum = keepLanes(g.low * highLanes(both), g.keepLow) + keepLanes(g.upper * upper, g.keepUpper);
        left[i] = sum[0] + sum[2];
        right[i] = sum[1] + sum[3];
    }
    for (int k = 0; k < kAlign; ++k)
        pairs[k].split(highSplit_[k], lowAlign_[k]);
    for (int k = kAlign; k < Sections; ++k)
        highSplit_[k] = rest[k - kAlign];
}

template void Crossover::splitHighAndSumWide<2>(const Lanes*, float*, float*, std::size_t, const Gains&);
template void Crossover::splitHighAndSumWide<4>(const Lanes*, float*, float*, std::size_t, const Gains&);

} // namespace velorin

#endif
