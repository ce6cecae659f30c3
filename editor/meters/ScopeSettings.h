// The window of the meter event's wave readout, as "velorinSetScope" sets it.
// Lives as long as the editor; nothing of it is saved. Only the message thread
// reads and writes it, but the values are atomic so any reader sees whole ones.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class ScopeSettings
{
public:
    /// One consistent copy of the settings.
    struct Values
    {
        int windowMs = 100;       ///< 5..5000, used when no beat window applies
        bool trigger = true;      ///< start at a rising edge when no beat window applies
        double windowBeats = 0;   ///< 0..64; 0 = no beat window unless windowBars is set
        double windowBars = 0;    ///< 0..16; above 0 it replaces windowBeats
        int anchorBeat = 1;       ///< 1..16: the beat of the bar an anchored window starts at
    };

    Values values() const noexcept;

    /// "velorinSetScope": applies the keys present in `argument` (clamped,
    /// each stored at once) and answers the settings with "maxWindowMs".
    juce::var set (const juce::var& argument, double sampleRate);

    /// The settings as the page gets them, with the longest window the engine
    /// reads at this rate, in whole milliseconds.
    juce::var reply (double sampleRate) const;

    static juce::int64 maxWindowMs (double sampleRate);

private:
    std::atomic<int> windowMs { 100 };
    std::atomic<bool> trigger { true };
    std::atomic<double> windowBeats { 0.0 };
    std::atomic<double> windowBars { 0.0 };
    std::atomic<int> anchorBeat { 1 };
};
