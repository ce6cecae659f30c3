/*
 * Builds the plug-in's parameters from the parameter table, creates the engine and a registry slot
 * for it, and runs the audio callback. Each block picks a reference: the side chain if the host
 * really feeds it, replaced by a peer instance's published audio when that can be read. The block
 * then pushes every bound parameter to the engine, processes in place and publishes the result for
 * other instances. A timer keeps the peer's registry slot current. The engine must outlive its
 * registration, so the destructor leaves the registry before freeing it.
 */
#include "VelorinAudioProcessor.h"

#include "FftWisdomFile.h"
#include "InstanceRegistry.h"
#include "ParameterTable.h"

#include <cmath>

namespace
{
// Silence at this level and below, as the parameter table promises.
constexpr float silenceDb = -100.0f;

// How often the processor looks for a peer it refers to that registered or left.
constexpr int peerRefreshIntervalMs = 250;

// Only the low 32 bits, sign-extended through int32_t, so the packed "none" value packPeer (-1, 0)
// yields slot -1 rather than 4294967295.
int slotOf (int64_t packed) noexcept { return (int) (int32_t) (uint32_t) (packed & 0xffffffff); }
// The high 32 bits, by an arithmetic shift; the low word never carries into them because packPeer
// widens the slot as unsigned.
int numberOf (int64_t packed) noexcept { return (int) (packed >> 32); }

using ParameterTable::Parameter;
using ParameterTable::Shape;

// Every parameter uses version hint 1.
juce::ParameterID idOf (const Parameter& p) { return { p.id, 1 }; }

std::unique_ptr<juce::RangedAudioParameter> makeFloatParameter (const Parameter& p)
{
    // Logarithmic parameters take the shared log range; every other float is linear with a 0.1
    // step.
    auto range = p.shape == Shape::logarithmic ? ParameterLayout::logRange (p.start, p.end)
                                               : juce::NormalisableRange<float> (p.start, p.end, 0.1f);
    // The text the host shows comes from the table's own formatter; the host's length limit is
    // ignored.
    auto attributes = juce::AudioParameterFloatAttributes().withLabel (p.label).withStringFromValueFunction (
        [text = p.text] (float value, int /*maximumLength*/) { return text (value); });
    return std::make_unique<juce::AudioParameterFloat> (idOf (p), p.name, range, p.defaultValue, attributes);
}

std::unique_ptr<juce::RangedAudioParameter> makeToggleParameter (const Parameter& p)
{
    // Toggles always start off, whatever default the table row carries.
    return std::make_unique<juce::AudioParameterBool> (idOf (p), p.name, false);
}

std::unique_ptr<juce::RangedAudioParameter> makeChoiceParameter (const Parameter& p)
{
    juce::StringArray choices;
    for (const char* choice : p.choices)
        choices.add (choice);
    // A choice always starts at its first entry.
    return std::make_unique<juce::AudioParameterChoice> (idOf (p), p.name, choices, 0);
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Parameter& p)
{
    // A shape outside the enum asserts in debug builds and yields no parameter.
    switch (p.shape)
    {
        case Shape::logarithmic:
        case Shape::tenths: return makeFloatParameter (p);
        case Shape::toggle: return makeToggleParameter (p);
        case Shape::choice: return makeChoiceParameter (p);
    }
    jassertfalse;
    return nullptr;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VelorinAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Parameters are added in table order, the same order the constructor uses to bind table row i
    // to engine binding i.
    for (const auto& parameter : ParameterTable::parameters)
        layout.add (makeParameter (parameter));
    return layout;
}

juce::AudioProcessor::BusesProperties VelorinAudioProcessor::buses()
{
    // The second input bus is the side chain that processBlock reads as bus index 1.
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Reference", juce::AudioChannelSet::stereo(), true);
}

// The engine starts at 48 kHz and 512 frames until prepareToPlay supplies the host's values. It is
// declared before apvts, so it already exists when the tree is built.
VelorinAudioProcessor::VelorinAudioProcessor()
    : juce::AudioProcessor (buses()),
      engine (dsp_engine_new (48000.0f, 512)),
      apvts (*this, nullptr, "VelorinState", createParameterLayout())
{
    // The engine receives every value once per block; the order does not matter.
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        const auto& parameter = ParameterTable::parameters[i];
        // Assumes the table's first ENGINE_PARAM_COUNT rows are the engine's parameters; the raw
        // value pointers are read on the audio thread without locking.
        bindings[i] = { parameter.engineIndex, apvts.getRawParameterValue (parameter.id), parameter.decibels };
    }

    // Before any editor exists, so that the analysers' measured plans are
    // ready, from an earlier run's wisdom, by the time one opens.
    FftWisdomFile::useOnce();

    auto& registry = InstanceRegistry::instance();
    // The tree's instanceName then records whatever name the registry holds for the new slot.
    registrySlot = registry.registerInstance (engine, {});
    setTreeProperty ("instanceName", getInstanceName());

    // A reference restored before its peer loaded must start working when the
    // peer appears, with or without an editor.
    startTimer (peerRefreshIntervalMs);
}

VelorinAudioProcessor::~VelorinAudioProcessor()
{
    stopTimer();
    // Leave the registry first: other editors read registered engines under the
    // registry's mutex, so after this no one can still be reading ours.
    InstanceRegistry::instance().release (registrySlot);
    // Nulling the slot and engine lets any later accessor see "none" instead of a freed engine.
    registrySlot = -1;
    dsp_engine_free (engine);
    engine = nullptr;
    masterReference.clear();
}

void VelorinAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // At least 16 frames. A buffer is resized and cleared only when its shape changes, so a
    // repeated prepare with the same size keeps its contents.
    const int frames = juce::jmax (16, maximumExpectedSamplesPerBlock);
    auto fit = [frames] (juce::AudioBuffer<float>& buffer, int channels)
    {
        if (buffer.getNumChannels() != channels || buffer.getNumSamples() != frames)
        {
            buffer.setSize (channels, frames);
            buffer.clear();
        }
    };
    fit (monoScratch, 1);
    fit (peerBuffer, 2);
    dsp_engine_prepare (engine, (float) sampleRate, juce::jmax (1, maximumExpectedSamplesPerBlock));
}

void VelorinAudioProcessor::reset()
{
    dsp_engine_reset (engine);
}

bool VelorinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto main = layout.getMainInputChannelSet();
    // The main input must match the main output and be mono or stereo; a side chain may be
    // disabled, mono or stereo.
    if (main != layout.getMainOutputChannelSet())
        return false;
    if (main != juce::AudioChannelSet::mono() && main != juce::AudioChannelSet::stereo())
        return false;
    if (layout.inputBuses.size() > 1)
    {
        const auto side = layout.getChannelSet (true, 1);
        return side.isDisabled() || side == juce::AudioChannelSet::mono() || side == juce::AudioChannelSet::stereo();
    }
    return true;
}

void VelorinAudioProcessor::setPeerSource (int slot, int number) noexcept
{
    // Any negative slot becomes the single "none" value; one 64-bit store keeps slot and number
    // paired for the audio thread.
    peerSource.store (slot < 0 ? packPeer (-1, 0) : packPeer (slot, number), std::memory_order_relaxed);
}

int VelorinAudioProcessor::getPeerSlot() const noexcept
{
    return slotOf (peerSource.load (std::memory_order_relaxed));
}

void VelorinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Output channels without a matching input would otherwise hold whatever the host left there.
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const int n = buffer.getNumSamples();
    const int mainChannels = juce::jmin (buffer.getNumChannels(), getMainBusNumOutputChannels());
    // An early return leaves referenceSource at the previous block's value.
    if (engine == nullptr || n == 0 || buffer.getNumChannels() == 0 || mainChannels == 0)
        return;

    // Side chain. Some hosts hand the main input's memory to a side chain they
    // do not feed; such a block has no reference.
    const float* refLeft = nullptr;
    const float* refRight = nullptr;
    if (auto* side = getBus (true, 1); side != nullptr && side->isEnabled() && side->getNumberOfChannels() > 0)
    {
        const auto sideBuffer = getBusBuffer (buffer, true, 1);
        if (sideBuffer.getNumChannels() > 0 && sideBuffer.getReadPointer (0) != buffer.getReadPointer (0))
        {
            refLeft = sideBuffer.getReadPointer (0);
            // A mono side chain feeds both reference channels from channel 0.
            refRight = sideBuffer.getReadPointer (sideBuffer.getNumChannels() > 1 ? 1 : 0);
        }
    }
    int source = refLeft != nullptr ? sideChainReference : noReference;

    int64_t blockStamp = -1;
    // blockStamp stays -1 unless the host is playing and reports a sample time.
    updateTransport (n, blockStamp);

    const auto peer = peerSource.load (std::memory_order_relaxed);
    // A readable peer overrides the side chain; peerBuffer, sized in prepareToPlay to the largest
    // block, must hold all n frames.
    if (slotOf (peer) >= 0 && peerBuffer.getNumSamples() >= n
        && InstanceRegistry::instance().readPeer (slotOf (peer), numberOf (peer), peerBuffer.getWritePointer (0),
                                                  peerBuffer.getWritePointer (1), n, blockStamp))
    {
        refLeft = peerBuffer.getReadPointer (0);
        refRight = peerBuffer.getReadPointer (1);
        source = peerReference;
    }
    referenceSource.store (source, std::memory_order_relaxed);

    pushParameters();

    float* left = buffer.getWritePointer (0);
    // For a mono main bus, right gets a copy of left in monoScratch so the engine sees two
    // buffers; if the scratch is too small, both pointers alias the same channel.
    float* right = left;
    if (mainChannels >= 2)
        right = buffer.getWritePointer (1);
    else if (monoScratch.getNumSamples() >= n)
    {
        right = monoScratch.getWritePointer (0);
        juce::FloatVectorOperations::copy (right, left, n);
    }

    dsp_engine_process (engine, left, right, refLeft, refRight, (uint64_t) n);
    // The processed output, stamped like the peer read, becomes what other instances can use as
    // their reference.
    InstanceRegistry::instance().publish (registrySlot, left, right, n, blockStamp);
}

void VelorinAudioProcessor::updateTransport (int64_t samples, int64_t& blockStamp) noexcept
{
    auto* host = getPlayHead();
    if (host == nullptr)
        return;
    const auto position = host->getPosition();
    if (! position.hasValue())
        return;

    const bool isPlaying = position->getIsPlaying();
    const auto time = position->getTimeInSamples();
    if (isPlaying && time.hasValue())
        blockStamp = *time + samples;
    transport.playing.store (isPlaying, std::memory_order_relaxed);

    // Values a host gets wrong (NaN, infinities) are not adopted.
    auto adopt = [] (std::atomic<double>& field, const juce::Optional<double>& value)
    {
        if (value.hasValue() && std::isfinite (*value))
            field.store (*value, std::memory_order_relaxed);
    };
    const auto bpm = position->getBpm();
    const auto ppq = position->getPpqPosition();
    adopt (transport.bpm, bpm);
    adopt (transport.ppq, ppq);
    adopt (transport.barStart, position->getPpqPositionOfLastBarStart());
    // The time signature is stored as reported, without range checks.
    if (const auto signature = position->getTimeSignature())
    {
        transport.sigNum.store (signature->numerator, std::memory_order_relaxed);
        transport.sigDen.store (signature->denominator, std::memory_order_relaxed);
    }

    // Beats are marked only while playing with a finite tempo and position; barStart and the
    // signature may still hold an earlier block's values.
    if (! isPlaying || ! bpm.hasValue() || ! ppq.hasValue() || ! std::isfinite (*bpm) || ! std::isfinite (*ppq))
        return;

    BeatTable::Block block;
    block.bpm = *bpm;
    block.ppq = *ppq;
    block.barStart = transport.barStart.load (std::memory_order_relaxed);
    block.sigNum = transport.sigNum.load (std::memory_order_relaxed);
    block.sigDen = transport.sigDen.load (std::memory_order_relaxed);
    block.sampleRate = getSampleRate();
    block.samples = samples;
    block.historyPosition = dsp_engine_history_position (engine);
    // Half the ring's 524288 frames, on purpose: the editor reads a mark by
    // its age modulo this, the longest scope window, counted back from the
    // current write position.
    block.modulus = dsp_max_scope_frames();
    beatTable.markBeats (block);
}

void VelorinAudioProcessor::pushParameters() noexcept
{
    for (const auto& binding : bindings)
    {
        const float raw = binding.value->load (std::memory_order_relaxed);
        // A non-finite value would become silence through the gain rule; the
        // engine keeps its previous target instead.
        if (! std::isfinite (raw))
            continue;
        // Decibel parameters reach the engine as linear gain, with -100 dB or below giving 0: -6
        // dB becomes about 0.501.
        dsp_engine_set_param (engine, binding.engineIndex, binding.decibels ? juce::Decibels::decibelsToGain (raw, silenceDb) : raw);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelorinAudioProcessor();
}
