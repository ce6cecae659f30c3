// The ear trainer: crossfades the programme to pink noise whose level follows
// the programme's, so the ears can be reset without a jump in loudness.
#pragma once

#include "pink_noise.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace velorin {

struct Trainer {
    // Fixed seed: the same engine makes the same noise every session.
    static constexpr uint32_t kNoiseSeed = 0x5EED1234u;

    uint32_t noiseState = kNoiseSeed; // survives reset, so the noise runs on
    float level = 1.0f;               // noise gain, follows the programme
    float crossfade = 0.0f;           // 0 programme only .. 1 noise only
    float pink[7] = {};               // pink-noise filter memory
    float inputPower = 0.0f;          // smoothed mean square of the programme
    float noisePower = 0.0f;          // smoothed mean square of the raw noise

    // After a reset the trainer sits where its switch says, without a fade.
    void reset(bool trainerOn);

    // Block start: moves the level one step and says whether the trainer runs
    // in this block (switched on, or still fading out).
    bool beginBlock(bool trainerOn, float sampleRate);

    // Crossfades towards the noise (or back) over the frames, the same noise
    // sample on both channels. Adds the squared noise to noiseSum and returns it.
    float mix(float* left, float* right, std::size_t frames, float noiseSum);

    // The same crossfade a frame at a time, for a loop that does other work
    // per frame: holds the trainer's state in locals (registers) from its
    // creation until finish(), which writes it back and returns the noise sum.
    class Mix {
    public:
        Mix(Trainer& trainer, float noiseSum)
            : trainer_(trainer), source_(trainer.noiseState, trainer.pink), gain_(trainer.level),
              step_(trainer.fadeStep_), fade_(trainer.crossfade), noiseSum_(noiseSum)
        {
        }

        void frame(float& left, float& right)
        {
            const float noise = source_.next();
            noiseSum_ += noise * noise;
            fade_ = std::min(std::max(fade_ + step_, 0.0f), 1.0f); // std::clamp's result, without branches
            const float wet = noise * gain_ * fade_;
            left = left * (1.0f - fade_) + wet;
            right = right * (1.0f - fade_) + wet;
        }

        float finish()
        {
            source_.store(trainer_.noiseState, trainer_.pink);
            trainer_.crossfade = fade_;
            return noiseSum_;
        }

    private:
        Trainer& trainer_;
        PinkNoiseLanes source_;
        float gain_, step_, fade_, noiseSum_;
    };

    // Block end, with the sum of the squared input mono and, when the trainer
    // ran, of the squared noise.
    void endBlock(std::size_t frames, float sampleRate, float inputSum, bool ran, float noiseSum);

private:
    float fadeStep_ = 0.0f; // per sample, towards 1 while on, towards 0 while off
};

} // namespace velorin
