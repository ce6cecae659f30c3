// The spectrum side of one editor without a window: a real processor as a
// host drives it, the editor's core with its product folder in a temporary
// folder, a fake clock, and the spectrum events recorded as they are sent.
#pragma once

#include "CallAtOnce.h"
#include "EditorCore.h"
#include "FakeClock.h"
#include "HostedProcessor.h"
#include "SharedBridge.h"
#include "StrictBase64.h"
#include "TempFolder.h"
#include "TempLinkFolders.h"
#include "VarHelpers.h"

#include <cmath>
#include <numbers>

struct SpectrumRig
{
    explicit SpectrumRig (double rate = 48000.0) : host (rate, 480) {}

    HostedProcessor host;
    FakeClock clock;
    TempFolder temp;
    TempLinkFolders linkFolders;
    std::vector<juce::var> frames;
    EditorCore core { { *host.processor, clock, temp.root(), getSharedBridge (linkFolders.folders()),
                        [this] (const juce::Identifier& name, const juce::var& frame)
                        {
                            EXPECT_EQ (name.toString(), "velorinSpectrum");
                            frames.push_back (frame);
                        },
                        [] { return true; }, [] { return juce::Image(); } } };
    EditorTicker& ticker = core.ticker;
    EditorTrace& trace = core.trace;
    InstanceIdentity& identity = core.identity;
    SnapshotStore& store = core.store;
    ActiveReference& reference = core.reference;
    SpectrumPush& spectrum = core.spectrum;
    SnapshotFunctions& snapshots = core.snapshots;
    ScopeSettings& scope = core.scope;
    MeterPush& meterPush = core.meterPush;
    juce::int64 played = 0;

    /// Calls a native function the way the web view does.
    juce::var call (const char* name, const juce::Array<juce::var>& arguments = {})
    {
        return callAtOnce (core.functions, name, arguments);
    }

    juce::var push (bool refActive = false)
    {
        spectrum.push (core.readMeters(), refActive);
        return frames.empty() ? juce::var() : frames.back();
    }

    /// Plays `ms` of a sine of `hz` (0 for silence) into the main input.
    void play (double ms, double hz, float amplitude = 0.5f)
    {
        const double rate = host.processor->getSampleRate();
        for (const auto end = played + (juce::int64) (ms * rate / 1000.0); played < end; played += host.blockSize)
            host.process ([&] (int i)
                          { return hz > 0 ? amplitude * (float) std::sin (2 * std::numbers::pi * hz * (double) (played + i) / rate) : 0.0f; });
    }
};
