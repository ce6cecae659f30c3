// The test-signal generator's state: where the signal is, its noise sources
// and filters, and the buffers for the simulated reference. The signals
// themselves are in sim.h.
#pragma once

#include "biquad.h"
#include "pink_noise.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velorin {

struct GeneratorState {
    // Block length the reference buffers hold at least, so that ordinary
    // blocks never make them grow on the audio thread.
    static constexpr std::size_t kInitialBufferFrames = 8192;

    float rate = 48000.0f;      // Hz, the engine's accepted rate
    uint64_t sampleCounter = 0; // samples generated since the signal started

    // Three independent sources. They keep running across restarts, so a
    // mode that comes back continues its noise instead of repeating it.
    PinkNoise noiseA{0xA11CEu};
    PinkNoise noiseB{0xB0Bu};
    PinkNoise noiseC{0xC0FFEEu};

    BiquadCoeffs clashBand; // band-pass 300 Hz, Q 1.2, 0 dB peak
    BiquadCoeffs presence;  // peaking 3000 Hz, Q 1, +9 dB
    BiquadCoeffs dull;      // low-pass 900 Hz, Q 0.7

    BiquadState clashTrack[2];     // two sections in series
    BiquadState clashReference[2];
    BiquadState presenceTrack;
    BiquadState dullLeft, dullRight;

    std::vector<float> simRefLeft = std::vector<float>(kInitialBufferFrames, 0.0f);
    std::vector<float> simRefRight = std::vector<float>(kInitialBufferFrames, 0.0f);

    // Creation, preparation and reset: adopts the rate, designs the filters
    // for it and restarts. Never allocates.
    void reset(float sampleRate);

    // Starts the signal from its beginning: counter and filter states cleared,
    // noise sources left running. Audio thread; never allocates.
    void restart();

    // Not on the audio thread: makes both reference buffers hold at least
    // `frames` samples. May throw std::bad_alloc.
    void reserve(std::size_t frames);

    // Audio thread: grows the buffers (zero-filled) when a block is longer
    // than they are, the one allocation the audio path allows. Returns false
    // when the memory cannot be obtained; the block must then not be generated.
    bool fit(uint64_t frames) noexcept;
};

} // namespace velorin
