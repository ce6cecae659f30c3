// A processor registered in the process's instance registry and playing a
// tone on an audio thread of its own, as a host's other instances do.
#pragma once

#include "InstanceRegistry.h"
#include "VelorinAudioProcessor.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

// Drives a processor at 48 kHz in blocks of 256 on its own thread until stopPlaying() sets the
// stop flag and joins that thread; the destructor does the same, and the joinable check lets a
// second stop return at once. Each block puts a sine at 0.5 amplitude in channel 0, copies it to
// channel 1, and counts the block in `blocks`. `step` is the phase per sample, in radians: the
// default 0.05 gives about 382 Hz. number() asks the registry for the processor's number while
// holding the registry's lock.
class PlayingInstance
{
public:
    explicit PlayingInstance (const juce::String& name, double step = 0.05)
    {
        processor->setRateAndBufferSizeDetails (48000, block);
        processor->prepareToPlay (48000, block);
        processor->setInstanceName (name);
        audio = std::thread ([this, step]
        {
            juce::AudioBuffer<float> buffer (processor->getTotalNumInputChannels(), block);
            juce::MidiBuffer midi;
            for (juce::int64 played = 0; ! stop.load(); played += block)
            {
                for (int i = 0; i < block; ++i)
                    buffer.setSample (0, i, 0.5f * (float) std::sin (step * (double) (played + i)));
                buffer.copyFrom (1, 0, buffer, 0, 0, block);
                processor->processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });
    }

    ~PlayingInstance() { stopPlaying(); }

    void stopPlaying()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
    }

    int number() const
    {
        auto& registry = InstanceRegistry::instance();
        const InstanceRegistry::Lock lock (registry);
        return registry.numberOf (lock, processor->getRegistrySlot());
    }

    static constexpr int block = 256;
    std::unique_ptr<VelorinAudioProcessor> processor = std::make_unique<VelorinAudioProcessor>();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio;
};
