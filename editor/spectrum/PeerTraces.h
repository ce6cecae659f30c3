// The spectra of the other instances in this process, as band levels for the
// spectrum event. Peers' engines are read only while the instance registry's
// mutex is held: an instance leaves the registry under that mutex before it
// frees its engine, so no engine can go while it is read. Message thread; the
// transforms run on the trace workers meanwhile, each on analysers of its own.
#pragma once

#include "AnalyserHandle.h"
#include "BandLayout.h"
#include "TraceWorkers.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class PeerTraces
{
public:
    /// What a trace push needs from the spectrum push.
    struct Settings
    {
        int block = 8192;         ///< requested FFT size
        uint64_t fftSize = 8192;  ///< the main analyser's FFT size
        double rate = 48000;      ///< the main analysers' rate
        double spaceRate = 48000; ///< the space analysers' rate
        int channel = 2;
        uint32_t avg = 1;
        float slope = 0, smoothing = 0;
        bool sides = true;        ///< left and right band traces too (space and crowd on)
        bool filterAll = true;
        juce::StringArray filter; ///< instance names traced when filterAll is false (exact)
    };

    /// The peers' transforms run on `workers` (the process's by default).
    explicit PeerTraces (std::shared_ptr<TraceWorkers> workers = TraceWorkers::shared());

    /// {"id", "name", "colour", "bands"[, "bandsL", "bandsR"]} per traced peer,
    /// ascending by instance number. Analysers of peers that left are freed.
    /// Message thread; returns when every peer's transforms have run, on the
    /// workers and on this thread, with the registry's mutex held throughout.
    juce::var trace (int ownSlot, const Settings&);

private:
    struct PeerAnalyser
    {
        int id = 0;
        AnalyserHandle spectrum, left, right;
    };

    struct Job; // one traced peer of a push
    void transform (Job&, const Settings&);

    std::shared_ptr<TraceWorkers> workers;
    std::vector<PeerAnalyser> peers;
    BandLayout mainBands, sideBands; // read by every task of a push, changed between pushes only
};
