// Level match: a gain that brings the output's power to the reference's, so
// that comparing the two is not won by the louder one.
#pragma once

#include <cstddef>

namespace velorin {

struct LevelMatch {
    float mainPower = 0.0f;      // smoothed power of the mono sum before the output gain
    float referencePower = 0.0f; // smoothed power of the reference's mono sum
    float gain = 1.0f;           // smoothed, 1/16 .. 16

    void reset() { *this = LevelMatch{}; }

    // Block start. Uses the powers of the blocks before, so the gain follows
    // one block late; it glides 5 % of the way per block.
    void beginBlock(bool hasReference, bool on);

    // Block end, with the sum of the squared mono of this block's output
    // (before the output gain).
    void endBlock(float mainSum, std::size_t frames, float sampleRate);

    // Block end, for a block that has a reference. The meters report the
    // same figure as the reference level.
    void measureReference(const float* refLeft, const float* refRight, std::size_t frames, float sampleRate);
};

} // namespace velorin
