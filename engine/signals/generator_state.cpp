#include "generator_state.h"

#include "biquad_design.h"

#include <initializer_list>
#include <new>

namespace velorin {

void GeneratorState::reset(float sampleRate)
{
    rate = sampleRate;
    // Limited to 0.49 x rate like every design: at low rates the presence
    // peak (below 6 kHz) and the low-pass (below 1.8 kHz) would otherwise
    // sit past Nyquist, where their poles leave the unit circle.
    clashBand = designBandPass(300.0f, 1.2f, rate);
    presence = designPeaking(3000.0f, 1.0f, 9.0f, rate);
    dull = designLowPass(900.0f, 0.7f, rate);
    restart();
}

void GeneratorState::restart()
{
    sampleCounter = 0;
    for (BiquadState* s : {&clashTrack[0], &clashTrack[1], &clashReference[0], &clashReference[1],
                           &presenceTrack, &dullLeft, &dullRight})
        s->clear();
}

void GeneratorState::reserve(std::size_t frames)
{
    if (simRefLeft.size() < frames)
        simRefLeft.resize(frames, 0.0f);
    if (simRefRight.size() < frames)
        simRefRight.resize(frames, 0.0f);
}

bool GeneratorState::fit(uint64_t frames) noexcept
{
    if (frames <= simRefLeft.size() && frames <= simRefRight.size())
        return true;
    if (frames > simRefLeft.max_size())
        return false; // more than memory could ever hold
    try {
        reserve(static_cast<std::size_t>(frames));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace velorin
