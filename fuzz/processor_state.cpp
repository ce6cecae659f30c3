// The saved state a host hands back to the processor: the host's block as it
// comes, and the bytes as the XML text inside a well-formed block.
#include "FuzzCheck.h"
#include "VelorinAudioProcessor.h"

#include <cmath>
#include <cstdint>

// The editor is not part of this build.
juce::AudioProcessorEditor* VelorinAudioProcessor::createEditor() { return nullptr; }

namespace
{
VelorinAudioProcessor& processor()
{
    // Never destroyed: the framework's own statics may go first at exit.
    static const auto* framework = new juce::ScopedJuceInitialiser_GUI;
    static auto* p = new VelorinAudioProcessor;
    juce::ignoreUnused (framework);
    return *p;
}

juce::MemoryBlock stateOf (VelorinAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (VelorinAudioProcessor& p, const void* data, size_t size)
{
    p.setStateInformation (data, (int) size);

    for (auto* parameter : static_cast<juce::AudioProcessor&> (p).getParameters())
    {
        const auto value = parameter->getValue();
        fuzzCheck (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "a parameter outside 0..1 after a restore");
    }

    // Whatever was taken saves as a state that, once restored, keeps
    // restoring as itself.
    for (int round = 0; round < 2; ++round)
    {
        const auto saved = stateOf (p);
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        fuzzCheck (round == 0 || stateOf (p) == saved, "a saved state does not restore as itself");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    restore (p, data, size);

    // The framework's block: a magic number, the text's length, the text.
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt ((int) size);
    block.write (data, size);
    restore (p, block.getData(), block.getDataSize());
    return 0;
}
