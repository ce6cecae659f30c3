// Saved state, instance naming and reference selection of the processor.
#include "VelorinAudioProcessor.h"

#include "InstanceRegistry.h"
#include "ValidUtf8.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace
{
const juce::Identifier instanceNameProperty { "instanceName" };
const juce::Identifier refPeerProperty { "refPeer" };
const juce::Identifier refSnapshotProperty { "refSnapshot" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };

constexpr const char* productName = "Velorin";

juce::String fromUtf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

std::string toUtf8 (const juce::String& s) { return s.toStdString(); }

// Text the framework's XML parser cannot be trusted with makes a block
// unreadable: broken UTF-8, whose sequences it steps over by their lead byte
// alone and so can run past the end of the text, and a processing instruction
// after the declaration, which followed by text in an element makes it loop
// for ever. The state holds neither. The text is taken as getXmlFromBinary
// takes it.
bool holdsReadableText (const void* data, int sizeInBytes)
{
    const auto length = juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return true; // nothing the parser would read

    const std::string_view text { static_cast<const char*> (data) + 8, (size_t) length };
    auto instruction = text.find ("<?");
    if (instruction != std::string_view::npos && instruction == text.find_first_not_of (" \t\r\n"))
        instruction = text.find ("<?", instruction + 2); // the declaration
    return instruction == std::string_view::npos && isValidUtf8 (text);
}
} // namespace

bool isDefaultInstanceName (const juce::String& name)
{
    const auto t = name.trim();
    if (t.isEmpty() || t == productName)
        return true;
    const auto prefix = juce::String (productName) + " ";
    if (! t.startsWith (prefix))
        return false;
    const auto rest = t.substring (prefix.length()).trim();
    return rest.isNotEmpty() && rest.containsOnly ("0123456789");
}

void VelorinAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    std::unique_ptr<juce::XmlElement> xml;
    {
        // Hosts may save from a worker thread while the message thread renames.
        const juce::ScopedLock lock (identityLock);
        xml = apvts.copyState().createXml();
        if (xml != nullptr)
            saveTrialsAsRestored (*xml);
    }
    if (xml != nullptr)
        copyXmlToBinary (*xml, destination);
}

void VelorinAudioProcessor::holdTrialValue (const juce::String& id, float trial, float restore)
{
    const juce::ScopedLock lock (identityLock);
    endTrialValueLocked (id);
    trialValues.push_back ({ id, trial, restore });
}

void VelorinAudioProcessor::endTrialValue (const juce::String& id)
{
    const juce::ScopedLock lock (identityLock);
    endTrialValueLocked (id);
}

void VelorinAudioProcessor::keepTrialValue (const juce::String& id)
{
    bool savedWithoutIt = false;
    {
        const juce::ScopedLock lock (identityLock);
        for (const auto& t : trialValues)
            savedWithoutIt = savedWithoutIt || (t.id == id && t.saved);
        endTrialValueLocked (id);
    }
    // Kept values set no parameter now, so the host has no other reason to
    // think the set changed since it saved the value before the trial.
    if (savedWithoutIt)
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void VelorinAudioProcessor::endTrialValueLocked (const juce::String& id)
{
    trialValues.erase (std::remove_if (trialValues.begin(), trialValues.end(), [&id] (const TrialValue& t) { return t.id == id; }),
                       trialValues.end());
}

void VelorinAudioProcessor::saveTrialsAsRestored (juce::XmlElement& xml)
{
    for (auto& t : trialValues)
    {
        auto* parameter = apvts.getParameter (t.id);
        auto* stored = xml.getChildByAttribute (idAttribute, t.id);
        // A value the producer (or a restored state) set since is theirs.
        if (parameter == nullptr || stored == nullptr || std::abs (parameter->getValue() - t.trial) > 1.0e-6f)
            continue;
        stored->setAttribute (valueAttribute, (double) parameter->convertFrom0to1 (t.restore));
        t.saved = true;
    }
}

juce::ValueTree VelorinAudioProcessor::sanitisedState (const juce::XmlElement& xml) const
{
    auto tree = juce::ValueTree::fromXml (xml);
    // A stored "nan" or "inf" (or a number no float can hold) would restore as
    // a non-finite value and silence the output through the gain rule: such
    // values fall back to the default. The tree finds a parameter's value by
    // its id under whatever tag, so every child is looked at.
    for (auto child : tree)
    {
        auto* parameter = apvts.getParameter (child.getProperty (idAttribute).toString());
        if (parameter == nullptr || ! child.hasProperty (valueAttribute))
            continue;
        const double value = child.getProperty (valueAttribute).toString().getDoubleValue();
        if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
            child.setProperty (valueAttribute, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
    return tree;
}

void VelorinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || ! holdsReadableText (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return; // unreadable or someone else's state: nothing changes

    const auto restored = sanitisedState (*xml);
    const juce::ScopedLock lock (identityLock);
    // What the host restores is the producer's: no trial outlives it, so the
    // next save stores what was restored.
    trialValues.clear();
    ++stateRestores;
    apvts.replaceState (restored);
    adoptRestoredValues();

    const auto name = restored.getProperty (instanceNameProperty).toString();
    if (name.isNotEmpty())
        setInstanceName (name);
    else
        setTreeProperty (instanceNameProperty, getInstanceName());

    setReferencePeer (restored.getProperty (refPeerProperty).toString());
    setReferenceSnapshot (restored.getProperty (refSnapshotProperty).toString());
}

void VelorinAudioProcessor::adoptRestoredValues()
{
    // The tree passes on only the values that differ from its own after
    // snapping, but a toggle keeps the raw normalised value a host gave it:
    // one given 0.233 is off and would go on reading 0.233 after restoring
    // "off". A parameter whose value disagrees with the stored one takes it
    // exactly, and its listeners hear of it. A continuous value that already
    // means the stored one stays, so a restore of the own state is no change.
    for (auto* parameter : juce::AudioProcessor::getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const float raw = apvts.getRawParameterValue (ranged->getParameterID())->load (std::memory_order_relaxed);
        const float stored = ranged->convertTo0to1 (raw);
        const float current = ranged->getValue();
        if (juce::exactlyEqual (current, stored))
            continue;
        if (ranged->isDiscrete() || ! juce::exactlyEqual (ranged->convertFrom0to1 (current), raw))
            ranged->setValueNotifyingHost (stored);
    }
}

void VelorinAudioProcessor::setTreeProperty (const juce::Identifier& property, const juce::String& value)
{
    const juce::ScopedLock lock (identityLock);
    apvts.state.setProperty (property, value, nullptr);
}

juce::String VelorinAudioProcessor::getInstanceName() const
{
    return fromUtf8 (InstanceRegistry::instance().nameOf (registrySlot));
}

void VelorinAudioProcessor::setInstanceName (const juce::String& name)
{
    const juce::ScopedLock lock (identityLock);
    InstanceRegistry::instance().rename (registrySlot, toUtf8 (name));
    setTreeProperty (instanceNameProperty, getInstanceName());
}

void VelorinAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    if (! properties.name.has_value())
        return;
    const auto trackName = properties.name->trim();
    if (trackName.isEmpty())
        return;

    // The host's track name replaces only a name nobody chose.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<VelorinAudioProcessor> (this), trackName]
    {
        if (auto* self = weak.get())
            if (isDefaultInstanceName (self->getInstanceName()))
                self->setInstanceName (trackName);
    });
}

juce::String VelorinAudioProcessor::getReferencePeer() const
{
    const juce::ScopedLock lock (identityLock);
    return refPeer;
}

juce::String VelorinAudioProcessor::getReferenceSnapshot() const
{
    const juce::ScopedLock lock (identityLock);
    return refSnapshot;
}

void VelorinAudioProcessor::setReferencePeer (const juce::String& peerName)
{
    const juce::ScopedLock lock (identityLock);
    refPeer = peerName.trim();
    setTreeProperty (refPeerProperty, refPeer);
    if (refPeer.isNotEmpty() && refSnapshot.isNotEmpty())
    {
        refSnapshot = {};
        setTreeProperty (refSnapshotProperty, refSnapshot);
    }
    cachedGeneration = 0;
    refreshPeerSlot();
}

void VelorinAudioProcessor::setReferenceSnapshot (const juce::String& snapshotName)
{
    const juce::ScopedLock lock (identityLock);
    refSnapshot = snapshotName.trim();
    setTreeProperty (refSnapshotProperty, refSnapshot);
    if (refSnapshot.isNotEmpty() && refPeer.isNotEmpty())
        setReferencePeer ({});
}

void VelorinAudioProcessor::refreshPeerSlot()
{
    auto& registry = InstanceRegistry::instance();
    const juce::ScopedLock lock (identityLock);
    const int generation = registry.generation();
    if (generation == cachedGeneration)
        return;
    cachedGeneration = generation;

    int slot = -1, number = 0;
    if (refPeer.isNotEmpty())
    {
        const InstanceRegistry::Lock registryLock (registry);
        slot = registry.slotNamed (registryLock, toUtf8 (refPeer));
        if (slot == registrySlot)
            slot = -1;
        if (slot >= 0)
            number = registry.numberOf (registryLock, slot);
    }
    setPeerSource (slot, number);
}

void VelorinAudioProcessor::timerCallback()
{
    refreshPeerSlot();
}
