// Four independent second-order sections run side by side, one per lane of a
// 128-bit vector. The heavy stages (listen bands, crossover) pair a channel's
// low-pass with its high-pass, or left with right, so one vector step does
// the work of four scalar sections. Written with the GCC/Clang vector
// extension: SSE on x86-64, NEON on arm64, no intrinsics.
#pragma once

#include "biquad.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace velorin {

using Lanes = float __attribute__((vector_size(16)));
using LaneBits = int32_t __attribute__((vector_size(16)));

// Keeps the lanes whose mask is all ones and zeroes the rest; a NaN in a lane
// that is masked off does not leak through, which multiplying by 0 would do.
inline Lanes keepLanes(Lanes v, LaneBits mask)
{
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(v) & mask);
}

// Each lane from `chosen` where the mask is all ones, else from `other`, bit
// for bit (a sum with a zeroed lane would turn -0 into +0).
inline Lanes selectLanes(LaneBits mask, Lanes chosen, Lanes other)
{
    return reinterpret_cast<Lanes>((reinterpret_cast<LaneBits>(chosen) & mask)
                                   | (reinterpret_cast<LaneBits>(other) & ~mask));
}

// Four consecutive samples, at any alignment.
inline Lanes loadLanes(const float* at)
{
    Lanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The magnitude of each lane; a NaN stays NaN.
inline Lanes absLanes(Lanes v)
{
    return v < 0.0f ? -v : v;
}

struct SectionLanes {
    // Identity in every lane until a lane is set.
    Lanes b0{1.0f, 1.0f, 1.0f, 1.0f}, b1{}, b2{}, a1{}, a2{};
    Lanes s1{}, s2{};

    void setLane(int lane, const BiquadCoeffs& c)
    {
        b0[lane] = c.b0;
        b1[lane] = c.b1;
        b2[lane] = c.b2;
        a1[lane] = c.a1;
        a2[lane] = c.a2;
    }

    void setLanes(const BiquadCoeffs& first, const BiquadCoeffs& second)
    {
        // Lanes 0 and 1 carry left and right through `first`, 2 and 3 through `second`.
        setLane(0, first);
        setLane(1, first);
        setLane(2, second);
        setLane(3, second);
    }

    // Transposed direct form II, the same arithmetic as runBiquad per lane.
    Lanes run(Lanes x)
    {
        const Lanes y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clear() { s1 = s2 = Lanes{}; }

    // Each lane is one channel of one section: an overflowed lane is dropped
    // on its own, as BiquadState::repair does. (A NaN fails both tests.)
    void repair()
    {
        constexpr float kMax = std::numeric_limits<float>::max();
        const LaneBits finite = (absLanes(s1) <= kMax) & (absLanes(s2) <= kMax);
        s1 = keepLanes(s1, finite);
        s2 = keepLanes(s2, finite);
    }
};

} // namespace velorin
