// Round trips through the real bridge to the real VelorinLive script, loaded
// by the stand-in of Live in a child process: "ping", answered on the script's
// connection thread, and "get_session_info", which waits for Live's main
// thread. The fast tick (every 2 ms) shows the cost of the bridge, the wire
// and the script, plus up to one tick's wait for the main thread; Live's
// 100 ms tick shows what a user waits for in Live. As in live_bridge_bench,
// the benchmarks run on their own thread while the main thread runs JUCE's
// message loop.
#include "LiveBridge.h"
#include "TempLinkFolders.h"
#include "StandinHost.h"
#include "message_loop_main.h"

#include <benchmark/benchmark.h>

namespace
{
void roundTrips (benchmark::State& state, const char* tick, const char* type)
{
    TempLinkFolders home;
    StandinHost live (tick);

    if (! live.isReady())
    {
        state.SkipWithError (live.startLine().c_str());
        return;
    }

    LiveBridge bridge { home.folders() };
    bridge.setPort (live.port());
    juce::WaitableEvent done;
    bool ok = true;
    const auto send = [&]
    {
        bridge.request (type, {}, [&] (const LiveBridge::Result& r) { ok = ok && r.ok; done.signal(); }, 10000);
        done.wait();
    };

    send(); // connects: not part of the figures

    for (auto _ : state)
        send();

    if (! ok)
        state.SkipWithError ("a request failed");
}

void BM_PingFastTick (benchmark::State& state)
{
    roundTrips (state, "fast", "ping");
}
BENCHMARK (BM_PingFastTick)->UseRealTime()->Unit (benchmark::kMicrosecond);

void BM_SessionInfoFastTick (benchmark::State& state)
{
    roundTrips (state, "fast", "get_session_info");
}
BENCHMARK (BM_SessionInfoFastTick)->UseRealTime()->Unit (benchmark::kMicrosecond);

void BM_SessionInfoLiveTick (benchmark::State& state)
{
    roundTrips (state, "live", "get_session_info");
}
BENCHMARK (BM_SessionInfoLiveTick)->UseRealTime()->Iterations (30)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return runBenchmarksBesideMessageLoop (argc, argv);
}
