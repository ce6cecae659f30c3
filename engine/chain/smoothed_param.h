// A parameter that glides from its current value towards a target.
#pragma once

#include <cmath>

namespace velorin {

// set_param writes only the target; the chain moves `current` a step per block
// so that changes arrive without clicks.
struct SmoothedParam {
    float target;
    float current;

    explicit SmoothedParam(float value) : target(value), current(value) {}

    // Jumps to the target at once: after creation and reset there is nothing
    // audible to glide from.
    void settle() { current = target; }

    // One block's glide: a quarter of the remaining distance, then a snap once
    // closer than 0.0001, so a gain ends exactly on its target. (Above about
    // 500 the float spacing is coarser than the last steps and a frequency may
    // rest a rounding step short; nothing hears that.)
    void step()
    {
        current += 0.25f * (target - current);
        if (std::fabs(target - current) < 0.0001f)
            current = target;
    }
};

} // namespace velorin
