// The test signals: eight simulated tracks, each with the reference it is
// compared against, that show on the meters what a typical mix problem looks
// like. While one runs it replaces the host's input and side chain.
#pragma once

#include "generator_state.h"

#include <cstddef>
#include <cstdint>

namespace velorin::sim {

// The values of the engine's simulate parameter.
enum Mode : uint32_t {
    kOff = 0,
    kKickAndBassAdding = 1,     // track: bass; reference: kick, in phase
    kKickAndBassCancelling = 2, // the same bass inverted
    kLowMidClash = 3,           // track and reference crowd the same band at 300 Hz
    kOutOfPhase = 4,            // right = -left; no reference
    kTooHot = 5,                // clipped bursts and inter-sample peaks; no reference
    kFarBackAndDull = 6,        // dull track against a reference with sharp transients
    kPresenceBump = 7,          // +9 dB at 3 kHz against unfiltered pink noise
    kAMinorArpeggio = 8,        // pitched material for the key estimate; no reference
};

// Seconds since the signal started. Computed in 64 bits from the counter so
// that consecutive samples stay apart for as long as a session lasts (a 32-bit
// time stops resolving single samples within minutes).
double secondsAt(uint64_t counter, float rate);

struct KickAndBass {
    float kick;
    float bass;
};

// A 60 Hz sine restarting at phase 0 every half second, under two decays
// (0.12 s for the kick, 0.35 s for the bass): same pitch and start, so the two
// add when in phase and cancel when one is inverted.
KickAndBass kickAndBass(double seconds);

// Samples per half second: the repeat of the too-hot bursts.
uint64_t tooHotPeriod(float rate);

// 1.0 for the first 12 samples of every period, then a sine at a quarter of
// the rate with 45 degrees of phase: samples at +-0.8132 stay under full
// scale while the waveform between them peaks at about 1.15.
float tooHot(uint64_t counter, uint64_t period);

// The far-back reference: 4.0 for the first 4 ms of every 250 ms, else 0.02.
float farBackReferenceGain(double seconds);

// A, C, E and the A an octave up, sounding together with three harmonics
// each; the level falls linearly from 1 to 0.5 over every half second.
float aMinorChord(double seconds);

// Audio thread. Overwrites left and right with `mode`'s track and the first
// `frames` samples of state.simRefLeft/simRefRight with its reference, then
// advances the counter. The reference buffers must already hold `frames`
// samples (GeneratorState::fit). left and right may be one buffer; it then
// holds the right channel. Mode 0 or an unknown mode writes silence.
void generate(GeneratorState& state, uint32_t mode, float* left, float* right, std::size_t frames);

} // namespace velorin::sim
