// The plug-in's audio processor: owns the engine and the parameter tree,
// registers the instance with the process's other instances and runs the
// audio callback.
#pragma once

#include "BeatTable.h"
#include "TransportState.h"
#include "lib.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

/// True for the names the registry hands out and the blank name: "Velorin"
/// and "Velorin" followed by a blank and digits. Exact, letter case counts.
bool isDefaultInstanceName (const juce::String& name);

class VelorinAudioProcessor final : public juce::AudioProcessor,
                                    private juce::Timer
{
public:
    VelorinAudioProcessor();
    ~VelorinAudioProcessor() override;

    const juce::String getName() const override { return "Velorin"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    void updateTrackProperties (const TrackProperties&) override;

    /// Where the last block's reference came from.
    enum ReferenceSource { noReference = 0, sideChainReference = 1, peerReference = 2 };

    // Read by the editor on the message thread.
    Engine* getEngine() const noexcept { return engine; }
    juce::AudioProcessorValueTreeState& getParameters() noexcept { return apvts; }
    int getRegistrySlot() const noexcept { return registrySlot; }
    int getReferenceSource() const noexcept { return referenceSource.load (std::memory_order_relaxed); }
    const TransportState& getTransport() const noexcept { return transport; }
    const BeatTable& getBeatTable() const noexcept { return beatTable; }

    // Identity: the instance's name and its reference. Message thread; safe
    // against a host saving state from another thread at the same time.
    void setInstanceName (const juce::String& name);
    juce::String getInstanceName() const;
    void setReferencePeer (const juce::String& peerName);
    void setReferenceSnapshot (const juce::String& snapshotName);
    juce::String getReferencePeer() const;
    juce::String getReferenceSnapshot() const;
    /// Resolves the peer reference to a registry slot when the registry changed.
    void refreshPeerSlot();
    /// The registry slot currently serving as peer reference, -1 for none.
    int getPeerSlot() const noexcept;

    /// Message thread: the registry slot and instance number whose published
    /// audio serves as reference; slot -1 for none.
    void setPeerSource (int slot, int number) noexcept;

    /// A value tried out on the producer's behalf (an experiment's flip):
    /// while the parameter `id` still holds `trial` (normalised), the state
    /// saved carries `restore` in its place, so that a set saved in the
    /// middle of the trial reopens as the producer had it. The sound keeps
    /// the trial. Holding again replaces the earlier trial of that parameter.
    /// Message thread; safe against a host saving from another thread.
    void holdTrialValue (const juce::String& id, float trial, float restore);
    /// The trial of `id` was put back: the state saves it as it is.
    void endTrialValue (const juce::String& id);
    /// The producer keeps the trial of `id`: the state saves it as it is, and
    /// when the host saved a state during the trial (which holds `restore`),
    /// the host hears that the state changed, so that it offers to save.
    void keepTrialValue (const juce::String& id);
    /// Counts the states restored by the host. A restore ends every trial:
    /// what it restored is the producer's. Any thread.
    int stateRestoreCount() const noexcept { return stateRestores.load(); }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static BusesProperties buses();

    struct EngineBinding
    {
        uint32_t engineIndex;
        std::atomic<float>* value;
        bool decibels; // pushed as a linear gain
    };

    void pushParameters() noexcept;
    void timerCallback() override;
    void setTreeProperty (const juce::Identifier&, const juce::String&);
    juce::ValueTree sanitisedState (const juce::XmlElement&) const;
    void adoptRestoredValues();
    void endTrialValueLocked (const juce::String& id);
    void saveTrialsAsRestored (juce::XmlElement&);
    void updateTransport (int64_t samples, int64_t& blockStamp) noexcept;

    Engine* engine = nullptr;
    juce::AudioProcessorValueTreeState apvts;
    std::array<EngineBinding, ENGINE_PARAM_COUNT> bindings {};
    juce::AudioBuffer<float> monoScratch;
    int registrySlot = -1;
    // Guards the identity members, the tree's identity properties and the state
    // copy; never taken on the audio thread. Taken before the tree's own lock and
    // the registry's mutex, never after them.
    juce::CriticalSection identityLock;
    juce::String refPeer, refSnapshot;
    struct TrialValue
    {
        juce::String id;
        float trial, restore;
        bool saved = false; // a state was saved with `restore` in its place
    };
    std::vector<TrialValue> trialValues; // guarded by identityLock
    std::atomic<int> stateRestores { 0 };
    // Slot in the low 32 bits, instance number in the high 32 bits, so that the
    // audio thread always sees a matching pair.
    std::atomic<int64_t> peerSource { packPeer (-1, 0) };
    std::atomic<int> referenceSource { noReference };
    TransportState transport;
    BeatTable beatTable;
    int cachedGeneration = 0;
    juce::AudioBuffer<float> peerBuffer;

    static constexpr int64_t packPeer (int slot, int number) noexcept
    {
        return (int64_t) (uint32_t) slot | ((int64_t) number << 32);
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE (VelorinAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE (VelorinAudioProcessor)
};
