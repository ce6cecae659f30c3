// The test-signal generator's state that the interface touches: where the
// signal is, and the buffers for the simulated reference.
#pragma once

#include <cstdint>
#include <vector>

namespace velorin {

struct GeneratorState {
    // Block length the reference buffers hold before the first longer block
    // makes them grow.
    static constexpr std::size_t kInitialBufferFrames = 8192;

    uint64_t sampleCounter = 0; // samples generated since the signal started
    std::vector<float> simRefLeft = std::vector<float>(kInitialBufferFrames, 0.0f);
    std::vector<float> simRefRight = std::vector<float>(kInitialBufferFrames, 0.0f);

    // Starts the signal from its beginning. Audio thread; never allocates.
    // TODO: clear the generator's filter states here too once it has filters;
    // its noise sources keep running.
    void restart() { sampleCounter = 0; }
};

} // namespace velorin
