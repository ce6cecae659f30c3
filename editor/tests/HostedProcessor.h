// A real processor as a host drives it: buses, rate and block size set before
// the first block, a play head the test moves, and blocks of the test's audio.
#pragma once

#include "VelorinAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

class TestPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

struct HostedProcessor
{
    explicit HostedProcessor (double rate = 48000.0, int block = 512, bool sideChain = true)
        : blockSize (block)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { juce::AudioChannelSet::stereo(),
                              sideChain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled() };
        layout.outputBuses = { juce::AudioChannelSet::stereo() };
        EXPECT_TRUE (processor->setBusesLayout (layout));
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        processor->setPlayHead (&playHead);
        buffer.setSize (sideChain ? 4 : 2, block);
    }

    ~HostedProcessor() { processor->setPlayHead (nullptr); }

    /// A host playing from the start of its timeline at `samples`.
    void playAt (juce::int64 samples, double bpm, int num = 4, int den = 4)
    {
        juce::AudioPlayHead::PositionInfo p;
        const double ppq = (double) samples * bpm / 60.0 / processor->getSampleRate();
        const double bar = num * 4.0 / den;
        p.setIsPlaying (true);
        p.setBpm (bpm);
        p.setPpqPosition (ppq);
        p.setPpqPositionOfLastBarStart (std::floor (ppq / bar) * bar);
        p.setTimeSignature (juce::AudioPlayHead::TimeSignature { num, den });
        p.setTimeInSamples (samples);
        playHead.position = p;
    }

    /// One block of the main input given by `sample` (frame index in the block).
    template <typename Sample>
    void process (Sample sample)
    {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            const float v = sample (i);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    void processSilence() { process ([] (int) { return 0.0f; }); }

    int blockSize;
    std::unique_ptr<VelorinAudioProcessor> processor = std::make_unique<VelorinAudioProcessor>();
    TestPlayHead playHead;
    juce::AudioBuffer<float> buffer;
};
