// The spectrum event's settings, as "velorinSetAnalyser" sets them, and the
// requests it leaves for the next push. Only the message thread reads and
// writes them; the scalars are atomic so any reader sees whole values.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class AnalyserSettings
{
public:
    std::atomic<int> block { 8192 };      ///< requested FFT size, 256..65536 (the analysers round up)
    std::atomic<int> channel { 2 };       ///< 0 left, 1 right, 2 mid, 3 side
    std::atomic<int> refreshMs { 60 };    ///< least time between two spectrum pushes, 16..1000
    std::atomic<int> avg { 1 };           ///< averaging frames, 1..64
    std::atomic<int> maxMode { 0 };       ///< peak line: 0 off, 1 decay, 2 hold
    std::atomic<float> slope { 0 };       ///< tilt, dB per octave, -12..12
    std::atomic<float> smoothing { 0 };   ///< octaves, 0..1
    std::atomic<bool> showRef { true }, showPeers { true }, crowd { true }, space { true };
    juce::StringArray overlaySnapshots;   ///< names of snapshots sent as overlay traces
    juce::StringArray peerFilter;         ///< instance names traced when peerFilterAll is false
    std::atomic<bool> peerFilterAll { true };
    std::atomic<bool> resetRequested { false }, resetPeakRequested { false };
    std::atomic<bool> snapshotTracesDue { true };

    /// "velorinSetAnalyser": applies the keys present (clamped), and with any
    /// object makes the next push send snapshot traces. Answers the settings.
    juce::var set (const juce::var& argument);

    /// {"block", "channel", "refreshMs", "avg", "maxMode", "slope", "smoothing", "showRef"}
    juce::var reply() const;
};
