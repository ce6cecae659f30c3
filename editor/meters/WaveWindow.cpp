#include "WaveWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
// The newest usable mark of the anchor beat: the window after it has been
// written, and it is younger than the marks' modulus less a quarter window
// (older marks may stand for a later turn of the ring). Returns its age.
bool findAnchorAge (const BeatTable& beats, int anchor, uint64_t position, uint64_t frames, uint64_t& age)
{
    const uint64_t modulus = dsp_max_scope_frames();
    const int beat = anchor - 1;
    for (int i = 0; i < BeatTable::marksPerBeat; ++i)
    {
        const int entry = ((beats.index (beat) - i) % BeatTable::marksPerBeat + BeatTable::marksPerBeat)
                        % BeatTable::marksPerBeat;
        const int64_t mark = beats.mark (beat, entry);
        if (mark < 0)
            return false; // no older marks exist
        const uint64_t a = (position % modulus + modulus - (uint64_t) mark % modulus) % modulus;
        if (frames <= a && a < modulus - frames / 4)
        {
            age = a;
            return true;
        }
    }
    return false;
}
} // namespace

WaveWindow planWaveWindow (const ScopeSettings::Values& s, const TransportValues& t, double sampleRate,
                           uint64_t historyPosition, const BeatTable& beatTable)
{
    const double rate = std::max (sampleRate, 1000.0);
    const int num = std::max (1, t.sigNum);
    const int den = std::max (1, t.sigDen);
    const double beats = s.windowBars > 0 ? num * s.windowBars : s.windowBeats;

    WaveWindow w;
    w.waveMs = s.windowMs;
    const uint64_t longest = dsp_max_scope_frames();

    if (beats > 0 && t.bpm > 0)
    {
        const double exact = 4.0 / den * 60.0 / t.bpm * beats * rate;
        w.frames = exact < 2.0 ? 2 : (uint64_t) std::min (exact, (double) (longest / 2));
        w.waveMs = (double) w.frames * 1000.0 / rate;
        w.waveBeats = beats;

        const int anchor = s.anchorBeat < 1 ? 1 : std::min (s.anchorBeat, num);
        uint64_t age = 0;
        if (anchor <= BeatTable::maxBeats && findAnchorAge (beatTable, anchor, historyPosition, w.frames, age))
        {
            // Rebuilt from the position and the age: the ring is twice the marks'
            // modulus long, and an unsigned position must not wrap below zero.
            w.start = (historyPosition % WaveWindow::ringFrames + WaveWindow::ringFrames - age) % WaveWindow::ringFrames;
            w.anchored = true;
        }
        // Without a usable mark: the beat window's newest frames, no trigger.
        return w;
    }

    // A beat window without a tempo shows the plain window, untriggered.
    w.frames = (uint64_t) std::clamp (w.waveMs * rate / 1000.0, 2.0, (double) longest);
    w.trigger = s.trigger && beats <= 0;
    return w;
}

uint64_t readWave (const Engine* engine, const WaveWindow& w, float* wave, float* waveRef)
{
    if (w.anchored)
        return dsp_engine_scope_at (engine, wave, waveRef, WaveWindow::maxPoints, w.frames, w.start);
    return dsp_engine_scope (engine, wave, waveRef, WaveWindow::maxPoints, w.frames, w.trigger ? 1 : 0);
}
