/*
 * Generates the test signals one block at a time. generate picks the mode, writes the track
 * channels and the reference buffers in GeneratorState, then moves the sample counter on.
 * Time-based modes compute each sample from its own 64-bit counter position through the helpers
 * here. Noise modes pull from the state's pink sources through its biquad states, which carry over
 * between blocks. The reference buffers must be grown with fit before each call.
 */
#include "sim.h"

#include <algorithm>
#include <cmath>

namespace velorin::sim {
namespace {

constexpr float kTwoPi = 6.2831855f;

// Three harmonics at falling levels: a plain tone with some body.
float voice(float phase)
{
    return std::sin(phase) + 0.4f * std::sin(2.0f * phase) + 0.2f * std::sin(3.0f * phase);
}

// Phase in [0, 2 pi) of a tone at `frequency`; the fraction of cycles is
// taken in 64 bits so the pitch stays clean however long the signal runs.
float phaseAt(double seconds, double frequency)
{
    // Example: 2.25 s at 1 Hz leaves a fraction of 0.25, so the phase is pi/2; only that fraction
    // is narrowed to float.
    return kTwoPi * static_cast<float>(std::fmod(seconds * frequency, 1.0));
}

void silence(float* buffer, std::size_t frames)
{
    std::fill(buffer, buffer + frames, 0.0f);
}

} // namespace

double secondsAt(uint64_t counter, float rate)
{
    return static_cast<double>(counter) / static_cast<double>(rate);
}

KickAndBass kickAndBass(double seconds)
{
    // Position inside the current half second, e.g. 1.7 s gives 0.2 s; the sine and both decays
    // restart there.
    const float m = static_cast<float>(std::fmod(seconds, 0.5));
    const float s = std::sin(m * 376.99112f); // 2 pi x 60 Hz
    // At m = 1/240 s the sine crests: kick 0.5 x e^(-1/28.8), about 0.4829; bass 0.35 x e^(-1/84),
    // about 0.3459.
    return {0.5f * s * std::exp(-m / 0.12f), 0.35f * s * std::exp(-m / 0.35f)};
}

uint64_t tooHotPeriod(float rate)
{
    // At 48 kHz the period is 24000. The floor of 1 keeps counter % period from dividing by zero
    // at rates below 2 Hz.
    return std::max<uint64_t>(static_cast<uint64_t>(0.5f * rate), 1);
}

float tooHot(uint64_t counter, uint64_t period)
{
    if (counter % period < 12)
        return 1.0f;
    // The sine repeats every four samples; taking the phase from the counter
    // modulo 4 keeps it exact where counter x pi/2 in 32 bits would wander
    // off the four points within a minute.
    const float phase = static_cast<float>(counter % 4) * 1.5707964f + 0.7853982f;
    return 1.15f * std::sin(phase);
}

float farBackReferenceGain(double seconds)
{
    // At 48 kHz, 4 ms is the first 192 samples of every 12000.
    return std::fmod(seconds, 0.25) < 0.004 ? 4.0f : 0.02f;
}

float aMinorChord(double seconds)
{
    // Falls from 0.06 to 0.03 across each half second, then jumps back.
    const float level = 0.06f * (1.0f - static_cast<float>(std::fmod(seconds, 0.5)));
    return level * (voice(phaseAt(seconds, 110.0)) + 0.8f * voice(phaseAt(seconds, 130.81)) +
                    0.8f * voice(phaseAt(seconds, 164.81)) + 0.8f * voice(phaseAt(seconds, 220.0)));
}

void generate(GeneratorState& g, uint32_t mode, float* left, float* right, std::size_t frames)
{
    float* refLeft = g.simRefLeft.data();
    float* refRight = g.simRefRight.data();
    // Every sample takes its time from start + i, so the block size changes nothing.
    const uint64_t start = g.sampleCounter;

    switch (mode) {
    case kKickAndBassAdding:
    case kKickAndBassCancelling: {
        const float sign = mode == kKickAndBassCancelling ? -1.0f : 1.0f;
        for (std::size_t i = 0; i < frames; ++i) {
            const KickAndBass kb = kickAndBass(secondsAt(start + i, g.rate));
            left[i] = right[i] = sign * kb.bass;
            refLeft[i] = refRight[i] = kb.kick;
        }
        break;
    }
    case kLowMidClash:
        for (std::size_t i = 0; i < frames; ++i) {
            // Track and reference each run their own two cascaded sections on separate sources, A
            // and B. They share the 300 Hz band but not a waveform.
            const float track = runBiquad(g.clashBand, g.clashTrack[1],
                                          runBiquad(g.clashBand, g.clashTrack[0], g.noiseA.next()));
            const float reference = runBiquad(g.clashBand, g.clashReference[1],
                                              runBiquad(g.clashBand, g.clashReference[0], g.noiseB.next()));
            left[i] = right[i] = 3.0f * track;
            refLeft[i] = refRight[i] = 3.0f * reference;
        }
        break;
    case kOutOfPhase:
        for (std::size_t i = 0; i < frames; ++i) {
            const float x = g.noiseA.next();
            left[i] = x;
            right[i] = -x;
        }
        // Modes without a reference still overwrite it with zeros, so nothing from an earlier mode
        // lingers.
        silence(refLeft, frames);
        silence(refRight, frames);
        break;
    case kTooHot: {
        const uint64_t period = tooHotPeriod(g.rate);
        for (std::size_t i = 0; i < frames; ++i)
            left[i] = right[i] = tooHot(start + i, period);
        silence(refLeft, frames);
        silence(refRight, frames);
        break;
    }
    case kFarBackAndDull:
        for (std::size_t i = 0; i < frames; ++i) {
            const float l = 1.4f * runBiquad(g.dull, g.dullLeft, g.noiseA.next());
            const float r = 1.4f * runBiquad(g.dull, g.dullRight, g.noiseB.next());
            left[i] = l;
            right[i] = r;
            // Source C advances on every sample, in the bursts and between them alike.
            refLeft[i] = refRight[i] = g.noiseC.next() * farBackReferenceGain(secondsAt(start + i, g.rate));
        }
        break;
    case kPresenceBump:
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = right[i] = runBiquad(g.presence, g.presenceTrack, g.noiseA.next());
            refLeft[i] = refRight[i] = g.noiseB.next();
        }
        break;
    case kAMinorArpeggio:
        for (std::size_t i = 0; i < frames; ++i)
            left[i] = right[i] = aMinorChord(secondsAt(start + i, g.rate));
        silence(refLeft, frames);
        silence(refRight, frames);
        break;
    default:
        silence(left, frames);
        silence(right, frames);
        silence(refLeft, frames);
        silence(refRight, frames);
        break;
    }
    // The counter advances in every mode, even when the block is silence.
    g.sampleCounter = start + frames;
}

} // namespace velorin::sim
