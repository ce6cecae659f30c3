// Which stretch of the output history the meter event's wave shows: a plain
// window of milliseconds ending now (optionally moved to a rising edge), or a
// window of beats that starts where a beat of the bar fell, found through the
// processor's beat marks. Plain functions; message thread.
#pragma once

#include "BeatTable.h"
#include "ScopeSettings.h"
#include "lib.h"

#include <cstdint>

struct WaveWindow
{
    uint64_t frames = 0;     ///< window length in frames
    double waveMs = 0;       ///< window length in ms, as reported
    double waveBeats = 0;    ///< beats when a beat window applies, else 0
    bool anchored = false;   ///< read from `start`, where the anchor beat fell
    uint64_t start = 0;      ///< ring frame of an anchored window's first frame
    bool trigger = false;    ///< a plain window moved to a rising edge

    /// Envelope readout: more frames than points, so points are minima and maxima.
    bool envelope() const noexcept { return frames > maxPoints; }

    static constexpr uint64_t maxPoints = 1200;
    /// The output history ring; beat marks hold positions modulo half of it.
    static constexpr uint64_t ringFrames = 524288;
};

/// The host's transport for one frame, read once.
struct TransportValues
{
    double bpm = 0;
    int sigNum = 4;
    int sigDen = 4;
};

/// `rate` is the processor's sample rate (at least 1000 is used);
/// `historyPosition` the engine's current write position.
WaveWindow planWaveWindow (const ScopeSettings::Values&, const TransportValues&, double rate,
                           uint64_t historyPosition, const BeatTable&);

/// Reads the planned window into `wave` and, when `waveRef` is not null, the
/// same frames of the reference into it (each 2 x maxPoints floats). Returns
/// the number of points.
uint64_t readWave (const Engine*, const WaveWindow&, float* wave, float* waveRef);
