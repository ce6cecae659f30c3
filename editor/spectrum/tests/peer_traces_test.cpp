// Peer traces with the transforms spread over worker threads: the bytes are
// those of the same peers traced one transform at a time, in order, and peers
// that join and leave on other threads during the pushes are read safely
// (the sanitizer builds run this for races and reads of a freed engine).
#include "HostedProcessor.h"
#include "PeerTraces.h"
#include "PlayingInstance.h"
#include "VarHelpers.h"
#include "live_analysers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/// Every peer in the registry: these tests own no instance.
constexpr int noOwnSlot = -1;

juce::String json (const juce::var& v)
{
    return juce::JSON::toString (v, true);
}
} // namespace

TEST (PeerTraces, ManyPeersOnWorkersGiveTheBytesOfOneAtATime)
{
    std::vector<std::unique_ptr<HostedProcessor>> peers;
    for (int p = 0; p < 12; ++p)
    {
        peers.push_back (std::make_unique<HostedProcessor>());
        peers.back()->processor->setInstanceName ("Peer " + juce::String (p));
    }
    juce::int64 played = 0;
    const auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b, played += 512)
            for (size_t p = 0; p < peers.size(); ++p)
                peers[p]->process ([&] (int i)
                                   { return (0.1f + 0.03f * (float) p) * (float) std::sin ((0.01 + 0.013 * (double) p) * (double) (played + i)); });
    };
    play (140);

    const auto settings = [] (int block, bool sides, uint32_t avg, float slope, float smoothing, int channel)
    {
        PeerTraces::Settings s;
        s.block = block;
        s.fftSize = (uint64_t) block;
        s.channel = channel;
        s.avg = avg;
        s.slope = slope;
        s.smoothing = smoothing;
        s.sides = sides;
        return s;
    };
    struct Case { const char* what; PeerTraces::Settings settings; };
    auto someByName = settings (4096, true, 2, 0, 0, 2);
    someByName.filterAll = false;
    someByName.filter = { "Peer 3", "Peer 0", "Peer 11", "Peer 7" };
    const Case cases[] = {
        { "the defaults", settings (8192, true, 1, 0, 0, 2) },
        { "the largest block, averaged, tilted and smoothed, no sides", settings (65536, false, 4, 4.5f, 0.33f, 3) },
        { "the smallest block, left channel", settings (256, true, 3, -3, 0.1f, 0) },
        { "some peers by name", someByName },
    };

    const auto oneAtATime = std::make_shared<TraceWorkers> (0), four = std::make_shared<TraceWorkers> (4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PeerTraces inOrder (oneAtATime), spread (four);
        // Several pushes apart, so that the averages carry over as they would.
        for (int push = 0; push < 4; ++push)
        {
            const auto expected = inOrder.trace (noOwnSlot, c.settings);
            const auto actual = spread.trace (noOwnSlot, c.settings);
            ASSERT_EQ (expected.size(), c.settings.filterAll ? (int) peers.size() : c.settings.filter.size());
            EXPECT_EQ (keysOf (actual[0]).joinIntoString (","),
                       c.settings.sides ? "id,name,colour,bands,bandsL,bandsR" : "id,name,colour,bands");
            ASSERT_EQ (json (actual), json (expected)) << "push " << push;
            play (5);
        }
    }
}

TEST (PeerTraces, PeersJoinAndLeaveOnOtherThreadsDuringPushes)
{
    std::vector<std::unique_ptr<PlayingInstance>> staying;
    juce::Array<int> stayingNumbers;
    for (int p = 0; p < 6; ++p)
    {
        staying.push_back (std::make_unique<PlayingInstance> ("Staying " + juce::String (p), 0.02 + 0.01 * p));
        stayingNumbers.add (staying.back()->number());
    }
    for (const auto& s : staying)
        while (s->blocks.load() < 40)
            std::this_thread::yield();

    // Each comer plays for a moment, then is destroyed on its own thread, as
    // a host may do, while the pushes go on.
    std::atomic<int> pushes { 0 };
    std::atomic<int> comersGone { 0 };
    std::vector<std::thread> churn;
    for (int t = 0; t < 3; ++t)
        churn.emplace_back ([&, t]
        {
            for (int round = 0; round < 8; ++round)
            {
                auto comer = std::make_unique<PlayingInstance> ("Comer " + juce::String (t));
                const int seen = pushes.load();
                while (pushes.load() < seen + 2 || comer->blocks.load() < 40)
                    std::this_thread::yield();
                comer->stopPlaying();
                comer.reset();
            }
            comersGone.fetch_add (1);
        });

    const auto analysersBefore = liveAnalysers();
    PeerTraces traces (std::make_shared<TraceWorkers> (4));
    PeerTraces::Settings settings;
    bool sawComers = false;
    while (comersGone.load() < 3)
    {
        const auto result = traces.trace (noOwnSlot, settings);
        pushes.fetch_add (1);
        juce::Array<int> ids;
        for (const auto& t : *result.getArray())
        {
            ids.add ((int) t["id"]);
            for (const char* key : { "bands", "bandsL", "bandsR" })
                ASSERT_EQ (floatsOf (t[key]).size(), 121u) << key;
        }
        for (int i = 1; i < ids.size(); ++i)
            ASSERT_LT (ids[i - 1], ids[i]) << "ascending by instance number";
        for (int n : stayingNumbers)
            ASSERT_TRUE (ids.contains (n));
        sawComers = sawComers || ids.size() > stayingNumbers.size();
    }
    for (auto& t : churn)
        t.join();

    EXPECT_TRUE (sawComers);
    const auto last = traces.trace (noOwnSlot, settings);
    juce::Array<int> ids;
    for (const auto& t : *last.getArray())
        ids.add ((int) t["id"]);
    EXPECT_EQ (ids, stayingNumbers);
    // A spectrum, a left and a right analyser for each peer that stayed.
    EXPECT_EQ (liveAnalysers() - analysersBefore, (int64_t) (3 * staying.size())) << "the comers' analysers are gone";
}
