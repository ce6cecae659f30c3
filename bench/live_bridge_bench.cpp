// The Live bridge against a loopback peer: round trips as the editor sees them
// (queue, worker, socket, peer, reply, post, callback on the message thread)
// and the time the last release of the bridge takes with a request in flight.
// The benchmarks run on their own thread while the main thread runs JUCE's
// message loop, so callbacks arrive the way they do in a host.
#include "LiveBridge.h"
#include "LoopbackPeer.h"
#include "SharedBridge.h"
#include "TempLinkFolders.h"
#include "message_loop_main.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Connection = LoopbackPeer::Connection;

LoopbackPeer::Behaviour answerWith (std::string reply)
{
    return [reply] (Connection& c)
    {
        while (c.readRequest())
            if (! c.send (reply))
                return;
    };
}

// About 1 MB: a "get_tracks" answer for a large set.
std::string largeReply()
{
    std::string tracks;
    for (int i = 0; tracks.size() < 1'000'000; ++i)
        tracks += (i > 0 ? ", " : "") + std::string (R"({"index": )") + std::to_string (i)
                + R"(, "name": "Track )" + std::to_string (i)
                + R"(", "devices": [{"name": "EQ Eight", "velorin": false}], "color": 16711680})";
    return R"({"status": "success", "result": {"tracks": [)" + tracks + "]}}";
}

void roundTrips (benchmark::State& state, const std::string& reply)
{
    TempLinkFolders home;
    LoopbackPeer peer (answerWith (reply));
    LiveBridge bridge { home.folders() };
    bridge.setPort (peer.port());
    juce::WaitableEvent done;
    bool ok = true;

    for (auto _ : state)
    {
        bridge.request ("get_tracks", {}, [&] (const LiveBridge::Result& r) { ok = ok && r.ok; done.signal(); }, 10000);
        done.wait();
    }

    if (! ok)
        state.SkipWithError ("a request failed");

    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (reply.size()));
}

void BM_RoundTripSmall (benchmark::State& state)
{
    roundTrips (state, R"({"status": "success", "result": {"ok": true}})");
}
BENCHMARK (BM_RoundTripSmall)->UseRealTime()->Unit (benchmark::kMicrosecond);

void BM_RoundTrip1MBReply (benchmark::State& state)
{
    roundTrips (state, largeReply());
}
BENCHMARK (BM_RoundTrip1MBReply)->UseRealTime()->Unit (benchmark::kMillisecond);

// The peer has the request and never answers: the worker is inside a read
// slice when the last owner lets go.
void BM_LastReleaseWithRequestInFlight (benchmark::State& state)
{
    TempLinkFolders home;
    LoopbackPeer peer ([] (Connection& c)
    {
        if (c.readRequest())
            c.waitUntilClosedByBridge (60000);
    });
    size_t sent = 0;

    for (auto _ : state)
    {
        auto bridge = getSharedBridge (home.folders());
        bridge->setPort (peer.port());
        bridge->request ("get_tracks", {}, nullptr, 60000);

        if (! peer.waitForRequests (++sent, 10000))
        {
            state.SkipWithError ("the peer got no request");
            break;
        }

        const auto start = std::chrono::steady_clock::now();
        bridge.reset();
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK (BM_LastReleaseWithRequestInFlight)->UseManualTime()->Iterations (8)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return runBenchmarksBesideMessageLoop (argc, argv);
}
