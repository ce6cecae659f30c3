// The snapshot side of one editor without a window: a real processor as a
// host drives it, the editor's core with its product folder in a temporary
// folder, a fake clock, and the process's real Live bridge (pointed at
// whatever port the test gives it; its results arrive through the message
// loop).
#pragma once

#include "EditorCore.h"
#include "FakeClock.h"
#include "HostedProcessor.h"
#include "PumpUntil.h"
#include "SharedBridge.h"
#include "TempFolder.h"
#include "TempLinkFolders.h"
#include "VarHelpers.h"

#include <cmath>
#include <numbers>
#include <optional>

struct CaptureRig
{
    CaptureRig() : host (48000.0, 480) { clock.localTime = juce::Time (2026, 7, 5, 14, 5, 0, 0, true); } // 5 August

    HostedProcessor host;
    FakeClock clock;
    TempFolder temp;
    TempLinkFolders linkFolders;
    std::vector<juce::var> frames;
    EditorCore core { { *host.processor, clock, temp.root(), getSharedBridge (linkFolders.folders()),
                        [this] (const juce::Identifier&, const juce::var& frame) { frames.push_back (frame); },
                        [] { return true; }, [] { return juce::Image(); } } };
    BridgeShare& share = core.liveBridge;
    EditorTicker& ticker = core.ticker;
    EditorTrace& trace = core.trace;
    InstanceIdentity& identity = core.identity;
    SnapshotStore& store = core.store;
    ActiveReference& reference = core.reference;
    SpectrumPush& spectrum = core.spectrum;
    SnapshotFunctions& snapshots = core.snapshots;
    ScopeSettings& scope = core.scope;
    NativeFunctions& functions = core.functions;
    juce::int64 played = 0;

    /// Calls a native function the way the web view does and pumps the
    /// message loop until it answered (at most 20 s); nothing when it did not.
    std::optional<juce::var> call (const char* name, const juce::var& argument = juce::var (new juce::DynamicObject()))
    {
        for (const auto& entry : functions.table())
            if (entry.name.toString() == name)
            {
                std::optional<juce::var> reply;
                entry.function ({ argument }, [&] (juce::var r) { reply = r; });
                pumpUntil ([&] { return reply.has_value(); });
                return reply;
            }
        ADD_FAILURE() << "no native function " << name;
        return {};
    }

    /// One spectrum push after `ms` of the millisecond counter.
    juce::var push (juce::uint32 ms = 60)
    {
        clock.advance (ms);
        spectrum.push (core.readMeters(), false);
        return frames.back();
    }

    juce::var state() { return snapshots.state(); }

    /// The host's transport at `ppq` (quarter notes), given by one block.
    void transportAt (double ppq, bool playing = true, int num = 4, int den = 4, double bpm = 120.0)
    {
        host.playAt ((juce::int64) std::llround (ppq * 60.0 / bpm * 48000.0), bpm, num, den);
        if (! playing)
            host.playHead.position->setIsPlaying (false);
        host.processSilence();
    }

    /// Plays `ms` of a sine of `hz` (0 for silence) into the main input.
    void play (double ms, double hz, float amplitude = 0.5f)
    {
        for (const auto end = played + (juce::int64) (ms * 48.0); played < end; played += host.blockSize)
            host.process ([&] (int i)
                          { return hz > 0 ? amplitude * (float) std::sin (2 * std::numbers::pi * hz * (double) (played + i) / 48000.0) : 0.0f; });
    }
};
