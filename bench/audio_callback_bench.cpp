// Cost of the processor's audio callback per block, and of the engine work it
// drives (a push of every parameter and one process call) on its own; the
// difference is what the callback adds around the engine: buses, transport,
// beat table, reference choice and publishing.
#include "VelorinAudioProcessor.h"
#include "lib.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/// A host playing at 120 bpm in 4/4, moved on by one block per callback.
class PlayingHost final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        const double ppq = (double) sample * 2.0 / sampleRate;
        p.setIsPlaying (true);
        p.setTimeInSamples (sample);
        p.setBpm (120.0);
        p.setPpqPosition (ppq);
        p.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        p.setTimeSignature (TimeSignature { 4, 4 });
        return p;
    }

    int64_t sample = 0;
};

std::vector<std::vector<float>> noise (int channels, int frames)
{
    juce::Random random (1234);
    std::vector<std::vector<float>> data ((size_t) channels, std::vector<float> ((size_t) frames));
    for (auto& channel : data)
        for (auto& s : channel)
            s = random.nextFloat() - 0.5f;
    return data;
}

void audioCallback (benchmark::State& state)
{
    const int frames = (int) state.range (0);
    VelorinAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() };
    layout.outputBuses = { juce::AudioChannelSet::stereo() };
    if (! processor.setBusesLayout (layout))
    {
        state.SkipWithError ("layout refused");
        return;
    }
    processor.setRateAndBufferSizeDetails (sampleRate, frames);
    processor.prepareToPlay (sampleRate, frames);
    PlayingHost host;
    processor.setPlayHead (&host);

    // Main input first, then the side chain, as hosts hand them over.
    auto data = noise (4, frames);
    std::vector<float*> channels;
    for (auto& channel : data)
        channels.push_back (channel.data());
    juce::AudioBuffer<float> block (channels.data(), (int) channels.size(), frames);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (block, midi);
        host.sample += frames;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * frames);
}

// The values the processor pushes with every parameter at its default.
const std::pair<uint32_t, float> defaultPushes[ENGINE_PARAM_COUNT] = {
    { ENGINE_PARAM_HP_FREQ, 10.0f }, { ENGINE_PARAM_LP_FREQ, 20000.0f }, { ENGINE_PARAM_BAND_MODE, 0.0f },
    { ENGINE_PARAM_BAND_FREQ, 1000.0f }, { ENGINE_PARAM_BAND_Q, 2.0f }, { ENGINE_PARAM_BAND_GAIN, 9.0f },
    { ENGINE_PARAM_TRAINER, 0.0f }, { ENGINE_PARAM_SIMULATE, 0.0f },
    { ENGINE_PARAM_LISTEN_FIRST + 0, 0.0f }, { ENGINE_PARAM_LISTEN_FIRST + 1, 0.0f },
    { ENGINE_PARAM_LISTEN_FIRST + 2, 0.0f }, { ENGINE_PARAM_LISTEN_FIRST + 3, 0.0f },
    { ENGINE_PARAM_LISTEN_FIRST + 4, 0.0f }, { ENGINE_PARAM_LISTEN_FIRST + 5, 0.0f },
    { ENGINE_PARAM_LISTEN_FIRST + 6, 0.0f },
    { ENGINE_PARAM_TROUBLE_FIRST + 0, 0.0f }, { ENGINE_PARAM_TROUBLE_FIRST + 1, 0.0f },
    { ENGINE_PARAM_TROUBLE_FIRST + 2, 0.0f }, { ENGINE_PARAM_TROUBLE_FIRST + 3, 0.0f },
    { ENGINE_PARAM_TROUBLE_FIRST + 4, 0.0f },
    { ENGINE_PARAM_TROUBLE_CUT, 0.0f }, { ENGINE_PARAM_POLARITY_LEFT, 0.0f }, { ENGINE_PARAM_POLARITY_RIGHT, 0.0f },
    { ENGINE_PARAM_MONITOR, 0.0f }, { ENGINE_PARAM_OUTPUT_GAIN, 1.0f }, { ENGINE_PARAM_XOVER_LOW, 300.0f },
    { ENGINE_PARAM_XOVER_HIGH, 4160.0f }, { ENGINE_PARAM_XOVER_SLOPE48, 0.0f },
    { ENGINE_PARAM_XOVER_GAIN_LOW, 1.0f }, { ENGINE_PARAM_XOVER_GAIN_MID, 1.0f },
    { ENGINE_PARAM_XOVER_GAIN_HIGH, 1.0f }, { ENGINE_PARAM_XOVER_SOLO_LOW, 0.0f },
    { ENGINE_PARAM_XOVER_SOLO_MID, 0.0f }, { ENGINE_PARAM_XOVER_SOLO_HIGH, 0.0f },
    { ENGINE_PARAM_LEVEL_MATCH, 0.0f },
};

void engineAlone (benchmark::State& state)
{
    const int frames = (int) state.range (0);
    Engine* engine = dsp_engine_new ((float) sampleRate, (uint32_t) frames);
    dsp_engine_prepare (engine, (float) sampleRate, frames);
    auto data = noise (4, frames);

    // The callback runs the engine with denormals flushed; so does this.
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        for (const auto& [index, value] : defaultPushes)
            dsp_engine_set_param (engine, index, value);
        dsp_engine_process (engine, data[0].data(), data[1].data(), data[2].data(), data[3].data(),
                            (uint64_t) frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * frames);
    dsp_engine_free (engine);
}
} // namespace

BENCHMARK (audioCallback)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (engineAlone)->Arg (64)->Arg (512)->Arg (4096);

// The processor needs JUCE's message manager alive, as in a host.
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
