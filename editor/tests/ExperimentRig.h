// The experiment wired as the editor wires it, reached through the
// "velorinLive" function: the real bridge (pointed at whatever listens in
// Live's place), a real processor's parameter tree and name, the editor's
// trace, a clock the test drives and meters the test sets (a reference is
// present unless the test says otherwise). It keeps the types of the requests
// sent and counts their answers, so that a test can let Live catch up after
// each 33 ms tick. It wires the Live features itself instead of building the
// editor's core: the core's requester is its bridge share's own, and these
// tests need theirs in front of every request.
#pragma once

#include "Experiment.h"
#include "FakeClock.h"
#include "LiveFunction.h"
#include "PumpUntil.h"
#include "SharedBridge.h"
#include "TempLinkFolders.h"
#include "TrackMatch.h"
#include "VelorinAudioProcessor.h"

#include <gtest/gtest.h>

#include <optional>

struct ExperimentRig
{
    explicit ExperimentRig (int livePort)
    {
        bridge->setPort (livePort);
        meters.refActive = 1.0f;
        clock.counterMs = 0xFFFFF000u; // the millisecond counter wraps during a run
    }

    // As the editor does: closed first, then its parts go (the experiment may
    // still send its put-back, long after a test's own hook went out of scope).
    ~ExperimentRig()
    {
        beforeSending = nullptr;
        open.reset();
    }

    /// The window closes: bridge callbacks are dropped from here on, then the
    /// experiment goes, as in the editor's destructor.
    void closeEditor()
    {
        beforeSending = nullptr; // a test's hook may refer to what has gone by then
        open.reset();
        experimentOwner.reset();
    }

    /// Calls "velorinLive"; the reply lands in the returned holder when it comes.
    std::shared_ptr<std::optional<juce::var>> call (const std::string& argument)
    {
        auto reply = std::make_shared<std::optional<juce::var>>();
        live.call (juce::JSON::parse (juce::String (argument)), [reply] (juce::var r)
        {
            EXPECT_FALSE (reply->has_value()) << "answered twice";
            *reply = r;
        });
        return reply;
    }

    /// Waits until Live has answered every request sent so far, and every
    /// put-back sent after a window closed.
    void settle()
    {
        ASSERT_TRUE (pumpUntil ([this] { return *delivered == *sent && PendingPutBacks::unanswered() == 0; }));
    }

    /// One timer tick with the current meters, then Live catches up.
    void tick()
    {
        clock.advance (33);
        experiment.tick (meters);
        settle();
    }

    /// Ticks until `done`; false when maxTicks passed first.
    bool tickUntil (const std::function<bool()>& done, int maxTicks = 400)
    {
        for (int i = 0; i < maxTicks && ! done(); ++i)
            tick();
        return done();
    }

    juce::String phase() const { return experiment.status()["phase"].toString(); }

    /// The newest trace line without its "HH:MM:SS " stamp.
    juce::String lastTraceLine() const
    {
        return trace.lines().empty() ? juce::String() : trace.lines().back().substring (9);
    }

    TempLinkFolders home;
    std::shared_ptr<LiveBridge> bridge = getSharedBridge (home.folders());
    FakeClock clock;
    VelorinAudioProcessor processor;
    EditorTrace trace { clock };
    TarnMeters meters {};
    std::shared_ptr<bool> open = std::make_shared<bool> (true);
    std::shared_ptr<int> sent = std::make_shared<int> (0), delivered = std::make_shared<int> (0);
    juce::StringArray types;
    /// Runs before each request leaves, with its type.
    std::function<void (const juce::String&)> beforeSending;
    LiveCalls::Requester requester = [this] (const juce::String& type, const juce::var& params, LiveBridge::Callback callback,
                                             int timeoutMs)
    {
        types.add (type);
        if (beforeSending)
            beforeSending (type);
        ++*sent;
        bridge->request (type, params, [d = delivered, callback] (const LiveBridge::Result& r)
        {
            ++*d;
            if (callback)
                callback (r);
        }, timeoutMs);
    };
    std::unique_ptr<Experiment> experimentOwner = std::make_unique<Experiment> (
        Experiment::Collaborators { requester, open, clock, [this] { return meters; }, processor,
                                    [this] { return processor.getInstanceName(); }, trace,
                                    [this] (PendingPutBacks::PutBack putBack, PendingPutBacks::Sender sender)
                                    {
                                        types.add (putBack.type);
                                        if (beforeSending)
                                            beforeSending (putBack.type);
                                        return PendingPutBacks::send (*bridge, std::move (putBack), std::move (sender));
                                    },
                                    PendingPutBacks::waitingOn });
    Experiment& experiment = *experimentOwner;
    TrackMatch trackMatch { requester, clock, open };
    LiveFunction live { *bridge, requester, open, trackMatch, experiment };
};
