// The snapshot side of one editor without a window: a real processor as a
// host drives it, the real spectrum push with the snapshot functions plugged
// in as the editor plugs them, a snapshot store in a temporary folder, a fake
// clock, and the process's real Live bridge (pointed at whatever port the
// test gives it; its results arrive through the message loop).
#pragma once

#include "BridgeShare.h"
#include "EditorTrace.h"
#include "FakeClock.h"
#include "HostedProcessor.h"
#include "InstanceIdentity.h"
#include "NativeFunctions.h"
#include "PumpUntil.h"
#include "SnapshotFunctions.h"
#include "SpectrumPush.h"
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
    EditorTicker ticker { clock, host.processor->getEngine(), {} };
    EditorTrace trace { clock };
    InstanceIdentity identity { *host.processor, trace };
    TempFolder temp;
    SnapshotStore store { temp.root().getChildFile ("snapshots") };
    TempLinkFolders linkFolders;
    BridgeShare share { getSharedBridge (linkFolders.folders()) };
    std::vector<juce::var> frames;
    SpectrumPush spectrum { *host.processor, identity, store, ticker, clock,
                            [this] (const juce::Identifier&, const juce::var& frame) { frames.push_back (frame); },
                            { [this] { return snapshots.state(); },
                              [this] (const TarnMeters& meters) { snapshots.captureTick (meters); } } };
    SnapshotFunctions snapshots { { { *host.processor, store, clock, trace, share.requester(), share.aliveToken(),
                                      [this] { return spectrum.analyserSampleRate(); },
                                      [this] { return spectrum.spaceCurvesForCapture(); },
                                      {} },
                                    spectrum.activeSnapshot(),
                                    [this] (const juce::String& name) { spectrum.snapshotChanged (name); } } };
    ScopeSettings scope;
    NativeFunctions functions { identity, { host.processor.get(), &scope, &spectrum, nullptr, nullptr, &snapshots } };
    juce::int64 played = 0;

    ~CaptureRig() { share.close(); }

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
        spectrum.push (false);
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
