// Peer traces while other instances play on their own audio threads and one
// of them is destroyed on another thread in the middle of the pushes. The
// sanitizer build runs this for races and reads of a freed engine.
#include "DoNothing.h"
#include "EditorTicker.h"
#include "EditorTrace.h"
#include "InstanceIdentity.h"
#include "InstanceRegistry.h"
#include "PlayingInstance.h"
#include "SpectrumPush.h"
#include "VelorinAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
juce::Array<int> traceIds (const juce::var& frame)
{
    juce::Array<int> ids;
    if (const auto* traces = frame["peerTraces"].getArray())
        for (const auto& t : *traces)
            ids.add ((int) t["id"]);
    return ids;
}

/// No stored snapshots: the test is about the peers.
struct NoSnapshots final : SpectrumSnapshots
{
    void captureStep (const TarnMeters&) override {}
    juce::var status() override { return {}; }
    juce::var traces (const juce::StringArray&, size_t, double, int, float, bool) override { return juce::Array<juce::var>(); }
};
} // namespace

TEST (SpectrumPeers, APeerLeavesWhilePushesReadIt)
{
    VelorinAudioProcessor own;
    own.setRateAndBufferSizeDetails (48000, 256);
    own.prepareToPlay (48000, 256);
    auto& clock = EditorClock::system();
    EditorTicker ticker { clock, own.getEngine(), DoNothing::tickSteps() };
    EditorTrace trace { clock };
    InstanceIdentity identity { own, trace };
    ActiveReference reference { own, [] (const juce::String&, Snapshot&) { return false; } };
    NoSnapshots snapshots;
    juce::var lastFrame;
    SpectrumPush push { own, identity, reference, snapshots, ticker, clock,
                        [&] (const juce::Identifier&, const juce::var& frame) { lastFrame = frame; } };
    const TarnMeters meters {};

    PlayingInstance staying ("Staying");
    auto leaving = std::make_unique<PlayingInstance> ("Leaving");
    const int stayingNumber = staying.number(), leavingNumber = leaving->number();
    while (staying.blocks.load() < 40 || leaving->blocks.load() < 40)
        std::this_thread::yield();

    std::atomic<int> pushes { 0 };
    std::atomic<bool> removed { false };
    std::thread remover ([&]
    {
        while (pushes.load() < 20)
            std::this_thread::yield();
        // As a host without a run loop may: stop its audio, then destroy it
        // while this instance's editor keeps reading its engine.
        leaving->stopPlaying();
        leaving.reset();
        removed = true;
    });

    bool sawBoth = false;
    for (int i = 0; i < 200 || ! removed.load(); ++i)
    {
        push.push (meters, false);
        pushes.fetch_add (1);
        if (lastFrame.hasProperty ("peerTraces") && traceIds (lastFrame).contains (leavingNumber))
            sawBoth = true;
    }
    remover.join();

    EXPECT_TRUE (sawBoth);
    push.push (meters, false);
    push.push (meters, false);
    EXPECT_EQ (traceIds (lastFrame), juce::Array<int> { stayingNumber }) << "the leaver's analysers are gone";
}
