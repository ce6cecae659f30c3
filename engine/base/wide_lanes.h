// Two 4-lane sections side by side in one 8-lane vector, for processors with
// 256-bit vectors (AVX on x86-64). The heavy stages have sections that work
// at the same time on different signals; with this they take one vector
// operation instead of two. Each lane does SectionLanes' arithmetic, so the
// output is the same bit for bit with or without it.
//
// Only functions marked VELORIN_WIDE may use these types, and only after
// wideLanesAvailable() said yes; everything else stays on 4-lane vectors,
// which every build has. Where the compiler or the processor family has no
// such vectors, VELORIN_HAS_WIDE_LANES is 0 and nothing here is compiled.
#pragma once

#include "section_lanes.h"

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define VELORIN_HAS_WIDE_LANES 1
#define VELORIN_WIDE __attribute__((target("avx")))
#else
#define VELORIN_HAS_WIDE_LANES 0
#define VELORIN_WIDE
#endif

namespace velorin {

// Not on the audio thread the first time (it asks the processor): whether
// this machine runs VELORIN_WIDE code.
bool wideLanesAvailable();

#if VELORIN_HAS_WIDE_LANES

using WideLanes = float __attribute__((vector_size(32)));
using WideBits = int32_t __attribute__((vector_size(32)));

VELORIN_WIDE inline WideLanes joinLanes(Lanes low, Lanes high)
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

VELORIN_WIDE inline Lanes lowLanes(WideLanes v)
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}

VELORIN_WIDE inline Lanes highLanes(WideLanes v)
{
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}

VELORIN_WIDE inline WideLanes selectWide(WideBits mask, WideLanes chosen, WideLanes other)
{
    return reinterpret_cast<WideLanes>((reinterpret_cast<WideBits>(chosen) & mask)
                                       | (reinterpret_cast<WideBits>(other) & ~mask));
}

// Lanes 0-3 one section, lanes 4-7 another.
struct SectionPair {
    WideLanes b0, b1, b2, a1, a2, s1, s2;

    VELORIN_WIDE static SectionPair join(const SectionLanes& low, const SectionLanes& high)
    {
        return {joinLanes(low.b0, high.b0), joinLanes(low.b1, high.b1), joinLanes(low.b2, high.b2),
                joinLanes(low.a1, high.a1), joinLanes(low.a2, high.a2), joinLanes(low.s1, high.s1),
                joinLanes(low.s2, high.s2)};
    }

    // The states back into the two sections.
    VELORIN_WIDE void split(SectionLanes& low, SectionLanes& high) const
    {
        low.s1 = lowLanes(s1);
        low.s2 = lowLanes(s2);
        high.s1 = highLanes(s1);
        high.s2 = highLanes(s2);
    }

    VELORIN_WIDE WideLanes run(WideLanes x)
    {
        const WideLanes y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // A step in which only the lanes of `busy` have a sample: the others keep
    // their states.
    VELORIN_WIDE WideLanes run(WideLanes x, WideBits busy)
    {
        const WideLanes before1 = s1, before2 = s2;
        const WideLanes y = run(x);
        s1 = selectWide(busy, s1, before1);
        s2 = selectWide(busy, s2, before2);
        return y;
    }
};

#endif

} // namespace velorin
