// A parameter that glides from its current value towards a target.
#pragma once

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
};

} // namespace velorin
