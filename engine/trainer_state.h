// The ear trainer's state: the pink-noise source it fades to and from.
#pragma once

#include <cstdint>

namespace velorin {

struct TrainerState {
    // Fixed seed: the same engine makes the same noise every session.
    static constexpr uint32_t kNoiseSeed = 0x5EED1234u;

    uint32_t noiseState = kNoiseSeed; // survives reset, so the noise runs on
    float level = 1.0f;
    float crossfade = 0.0f;           // 0 programme only .. 1 noise only

    // After a reset the trainer sits where its switch says, without a fade.
    // TODO: clear the pink filter and the input/noise power followers here
    // once the trainer processes audio.
    void reset(bool trainerOn)
    {
        crossfade = trainerOn ? 1.0f : 0.0f;
        level = 1.0f;
    }
};

} // namespace velorin
