// The spectrum side of one editor without a window: a real processor as a
// host drives it, the identity logic, a snapshot store in a temporary folder,
// a fake clock, and the events recorded as they are sent.
#pragma once

#include "CallAtOnce.h"
#include "EditorTrace.h"
#include "FakeClock.h"
#include "HostedProcessor.h"
#include "InstanceIdentity.h"
#include "NativeFunctions.h"
#include "SpectrumPush.h"
#include "StrictBase64.h"
#include "TempFolder.h"
#include "VarHelpers.h"

#include <cmath>
#include <numbers>

struct SpectrumRig
{
    explicit SpectrumRig (double rate = 48000.0) : host (rate, 480) {}

    HostedProcessor host;
    FakeClock clock;
    EditorTicker ticker { clock, host.processor->getEngine(), {} };
    EditorTrace trace { clock };
    InstanceIdentity identity { *host.processor, trace };
    TempFolder temp;
    SnapshotStore store { temp.root() };
    std::vector<juce::var> frames;
    SpectrumPush spectrum { *host.processor, identity, store, ticker, clock,
                            [this] (const juce::Identifier& name, const juce::var& frame)
                            {
                                EXPECT_EQ (name.toString(), "velorinSpectrum");
                                frames.push_back (frame);
                            } };
    ScopeSettings scope;
    NativeFunctions functions { identity, { host.processor.get(), &scope, &spectrum } };
    juce::int64 played = 0;

    /// Calls a native function the way the web view does.
    juce::var call (const char* name, const juce::Array<juce::var>& arguments = {})
    {
        return callAtOnce (functions, name, arguments);
    }

    juce::var push (bool refActive = false)
    {
        spectrum.push (refActive);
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
