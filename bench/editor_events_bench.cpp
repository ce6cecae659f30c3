// Cost of the editor's two timer events on the message thread: the meter push
// (every 33 ms) and the spectrum push (every refresh period, 60 ms by
// default), each building its frame and serialising it the way the web view
// does when it emits an event (JSON text, escaped into a script call). The
// parts are measured alone too: frame building without serialising, the
// serialising of a built meter and spectrum frame (the framework's emit call,
// the editor's script and the JSON writer alone), and the Base64 of one
// spectrum.
#include "EditorCore.h"
#include "EventScript.h"
#include "FloatBase64.h"
#include "SharedBridge.h"
#include "VelorinAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/// What the web view's own emit call does with an event's object before it
/// runs the script; the editor builds the same text with eventScript.
size_t serialiseAsTheFrameworkDoes (const juce::Identifier& event, const juce::var& frame)
{
    const auto json = juce::JSON::toString (frame, true);
    const auto escaped = json.replace ("\\", "\\\\").replace ("'", "\\'");
    const auto script = "window.__JUCE__.backend.emitByBackend(" + event.toString().quoted() + ", "
                      + escaped.quoted ('\'') + ");";
    return (size_t) script.length();
}

class PlayingHost final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        const double ppq = (double) sample * bpm / 60.0 / rate;
        p.setIsPlaying (true);
        p.setTimeInSamples (sample);
        p.setBpm (bpm);
        p.setPpqPosition (ppq);
        p.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        p.setTimeSignature (TimeSignature { 4, 4 });
        return p;
    }

    double bpm = 60.0;
    juce::int64 sample = 0;
};

/// A processor with a side chain that has played `seconds` of noise.
struct PlayedInstance
{
    explicit PlayedInstance (double seconds)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() };
        layout.outputBuses = { juce::AudioChannelSet::stereo() };
        processor->setBusesLayout (layout);
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        processor->setPlayHead (&host);
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        for (; host.sample < (juce::int64) (seconds * rate); host.sample += blockSize)
        {
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);
            processor->processBlock (buffer, midi);
        }
    }

    ~PlayedInstance() { processor->setPlayHead (nullptr); }

    std::unique_ptr<VelorinAudioProcessor> processor = std::make_unique<VelorinAudioProcessor>();
    PlayingHost host;
};

/// One editor without a window, its folders ones that hold nothing.
struct EditorSide
{
    static juce::File nowhere() { return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velorin-bench-none"); }

    explicit EditorSide (VelorinAudioProcessor& processor, bool serialise)
        : core ({ processor, EditorClock::system(), nowhere(), getSharedBridge ({ nowhere(), nowhere() }),
                  [serialise] (const juce::Identifier& event, const juce::var& frame)
                  {
                      if (serialise)
                          benchmark::DoNotOptimize (eventScript (event, frame));
                  },
                  [] { return false; }, [] { return juce::Image(); } })
    {
    }

    EditorCore core;
    ScopeSettings& scope = core.scope;
    SpectrumPush& spectrum = core.spectrum;
    MeterPush& meters = core.meterPush;
};

// Arguments: 0 the defaults (100 ms, an envelope of 4800 frames), 1 the
// longest beat window (16 bars at 60 bpm, anchored, 131072 frames) with a
// reference, 2 the longest plain window (5000 ms, 240000 frames) with a
// reference; the second argument 1 serialises the frame as emitted.
void pushMeters (benchmark::State& state)
{
    PlayedInstance instance (12.0);
    EditorSide editor (*instance.processor, state.range (1) != 0);
    const auto window = state.range (0);
    if (window == 1)
        editor.scope.set (juce::JSON::parse (R"({"windowBars": 16})"), rate);
    if (window == 2)
        editor.scope.set (juce::JSON::parse (R"({"windowMs": 5000})"), rate);
    const bool refActive = window != 0;

    TarnMeters meters {};
    dsp_engine_get_meters (instance.processor->getEngine(), &meters);
    if (window == 1 && ! (bool) editor.meters.makeFrame (meters, refActive)["waveAnchored"])
        state.SkipWithError ("the beat window found no mark");

    for (auto _ : state)
        editor.meters.push (meters, refActive);
}

/// CPU time of every thread of the process, in ms: the message thread's and
/// whatever works for it meanwhile.
double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e3 + (double) t.tv_nsec * 1e-6;
}

double wallMs()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Arguments: requested block, number of peers, 1 to serialise as emitted.
// Peer traces go out every second push, so a pair of pushes is one iteration.
// The counters are per push: wall_ms the message thread's wall time, cpu_ms
// the process's CPU time (which includes any worker threads); peers_ms is the
// editor's running average of a peer-trace push's wait for the traces.
void pushSpectrum (benchmark::State& state)
{
    const auto block = state.range (0);
    const auto peerCount = state.range (1);
    PlayedInstance own (2.0);
    std::vector<std::unique_ptr<PlayedInstance>> peers;
    for (int i = 0; i < peerCount; ++i)
        peers.push_back (std::make_unique<PlayedInstance> (1.5));
    if (own.processor->getRegistrySlot() < 0 || (peerCount > 0 && peers.back()->processor->getRegistrySlot() < 0))
        state.SkipWithError ("the registry is full");

    EditorSide editor (*own.processor, state.range (2) != 0);
    editor.spectrum.setAnalyser (juce::JSON::parse ("{\"block\": " + juce::String (block) + "}"));
    const auto meters = editor.core.readMeters();
    editor.spectrum.push (meters, true);

    const double wall0 = wallMs(), cpu0 = processCpuMs();
    for (auto _ : state)
    {
        editor.spectrum.push (meters, true);
        editor.spectrum.push (meters, true);
    }
    const double pushes = 2.0 * (double) state.iterations();
    state.counters["wall_ms"] = (wallMs() - wall0) / pushes;
    state.counters["cpu_ms"] = (processCpuMs() - cpu0) / pushes;
    state.counters["peers_ms"] = editor.core.ticker.peersMs;
    state.SetItemsProcessed (state.iterations() * 2);
}

// The serialising alone, of the same two frames each way: argument 0 the
// frame, 0 a meter frame (default window) or 1 a spectrum frame at block 8192
// without peers; argument 1 the way, 0 the framework's emit call, 1 the
// editor's script (the framework's JSON text escaped in one pass), 2 the
// framework's JSON writer alone.
void serialiseFrame (benchmark::State& state)
{
    PlayedInstance own (1.0);
    EditorSide editor (*own.processor, false);
    const auto meters = editor.core.readMeters();
    editor.spectrum.push (meters, true);
    const bool spectrum = state.range (0) != 0;
    const juce::Identifier event (spectrum ? "velorinSpectrum" : "velorinMeters");
    const auto frame = spectrum ? editor.spectrum.makeFrame (meters, true) : editor.meters.makeFrame (meters, false);
    const auto way = state.range (1);
    for (auto _ : state)
    {
        switch (way)
        {
            case 0: benchmark::DoNotOptimize (serialiseAsTheFrameworkDoes (event, frame)); break;
            case 1: benchmark::DoNotOptimize (eventScript (event, frame).length()); break;
            default: benchmark::DoNotOptimize (juce::JSON::toString (frame, true).length()); break;
        }
    }
    state.SetBytesProcessed (state.iterations() * (int64_t) juce::JSON::toString (frame, true).length());
}

// The Base64 of one spectrum of 4097 values.
void base64OfSpectrum (benchmark::State& state)
{
    std::vector<float> spectrum (4097, -42.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize (floatsToBase64 (spectrum.data(), spectrum.size()));
}
} // namespace

BENCHMARK (pushMeters)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (pushSpectrum)->ArgsProduct ({ { 256, 8192, 65536 }, { 0, 4, 23 }, { 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (pushSpectrum)->Args ({ 8192, 0, 0 })->Unit (benchmark::kMicrosecond);
BENCHMARK (serialiseFrame)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (base64OfSpectrum)->Unit (benchmark::kMicrosecond);

// The processors need JUCE's message manager alive, as in a host.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
