/*
 * Builds the page's identity replies from the processor and the process-wide instance registry.
 * refreshPeers caches the peer list as page-ready entries, tagged with the registry's generation,
 * so the timer's calls cost nothing until the registry changes. The three page functions zero that
 * tag, forcing a rebuild before they answer. Registry reads hold an InstanceRegistry::Lock only
 * for the listing itself.
 */
#include "InstanceIdentity.h"

#include "InstanceRegistry.h"
#include "NativeCall.h"
#include "VelorinAudioProcessor.h"

namespace
{
// What "self" shows for an instance the full registry left without a slot.
constexpr juce::uint32 noSlotColour = 0xFF808080;

// One page entry: a number, a name and a "#RRGGBB" colour.
juce::var peerEntry (int number, const std::string& name, juce::uint32 colour)
{
    auto entry = std::make_unique<juce::DynamicObject>();
    entry->setProperty ("id", number);
    // The name's UTF-8 bytes are decoded with their explicit length.
    entry->setProperty ("name", juce::String::fromUTF8 (name.data(), (int) name.size()));
    entry->setProperty ("colour", InstanceIdentity::colourText (colour));
    return juce::var (entry.release());
}
} // namespace

juce::String InstanceIdentity::colourText (juce::uint32 argb)
{
    // false drops the alpha, leaving only the red, green and blue digits after the "#".
    return "#" + juce::Colour (argb).toDisplayString (false);
}

InstanceIdentity::InstanceIdentity (VelorinAudioProcessor& p, EditorTrace& t)
    : processor (p), trace (t)
{
}

void InstanceIdentity::refreshPeers()
{
    auto& registry = InstanceRegistry::instance();
    const int generation = registry.generation();
    // An unchanged generation means the cached entries still match the registry.
    if (generation == peersGeneration)
        return;
    // Taken before the listing, so a change made during the rebuild shows up as a newer generation
    // on the next call.
    peersGeneration = generation;

    // Before the registry lock: the processor takes it itself.
    processor.refreshPeerSlot();

    std::vector<InstanceRegistry::PeerInfo> peers;
    {
        const InstanceRegistry::Lock lock (registry);
        // Passing the own slot leaves this instance out of its own peer list.
        peers = registry.listPeers (lock, processor.getRegistrySlot());
    }

    // Entries are built after the lock is released, from the copied list.
    juce::Array<juce::var> entries;
    for (const auto& peer : peers)
        entries.add (peerEntry (peer.number, peer.name, peer.colour));
    peerEntries = entries;
}

juce::var InstanceIdentity::makePeersObject (bool withSelf) const
{
    auto reply = std::make_unique<juce::DynamicObject>();
    // Before the first build peerEntries is void, and the page gets an empty array instead.
    reply->setProperty ("peers", peerEntries.isArray() ? peerEntries : juce::var (juce::Array<juce::var>()));
    reply->setProperty ("refPeer", processor.getReferencePeer());

    if (withSelf)
    {
        // Number 0, an empty name and grey stand for an instance that has no slot or that the
        // listing did not return.
        juce::var self = peerEntry (0, {}, noSlotColour);
        if (const int slot = processor.getRegistrySlot(); slot >= 0)
        {
            auto& registry = InstanceRegistry::instance();
            const InstanceRegistry::Lock lock (registry);
            // Listing every slot (own slot -1) reads this one's number, name
            // and colour under one lock.
            for (const auto& entry : registry.listPeers (lock, -1))
                if (entry.slot == slot)
                    self = peerEntry (entry.number, entry.name, entry.colour);
        }
        reply->setProperty ("self", self);
    }
    return juce::var (reply.release());
}

juce::var InstanceIdentity::getInfo() const
{
    auto info = std::make_unique<juce::DynamicObject>();
    // The plugin's build-time name, manufacturer and version strings.
    info->setProperty ("name", JucePlugin_Name);
    info->setProperty ("company", JucePlugin_Manufacturer);
    info->setProperty ("version", JucePlugin_VersionString);
    info->setProperty ("format", juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType));
    // Describes the host this process runs in.
    info->setProperty ("host", juce::PluginHostType().getHostDescription());
    return juce::var (info.release());
}

juce::var InstanceIdentity::getPeers (const juce::var&)
{
    // Zeroing the tag makes the rebuild happen even when the registry has not moved, so the reply
    // is current.
    peersGeneration = 0;
    refreshPeers();
    return makePeersObject (true);
}

juce::var InstanceIdentity::setName (const juce::var& argument)
{
    // Without "name" the call only refreshes and answers.
    if (NativeCall::isPresent (argument, "name"))
    {
        const auto name = argument.getProperty ("name", {}).toString();
        processor.setInstanceName (name);
        // The trace records the name as the page sent it, before the processor trims it or makes
        // it unique.
        trace.append ("name -> " + name);
    }
    peersGeneration = 0;
    refreshPeers();
    return makePeersObject (true);
}

juce::var InstanceIdentity::setReference (const juce::var& argument)
{
    if (NativeCall::isPresent (argument, "snapshot"))
    {
        // A snapshot takes precedence, and "peer" is then ignored even when present.
        processor.setReferenceSnapshot (argument.getProperty ("snapshot", {}).toString());
    }
    else if (NativeCall::isPresent (argument, "peer"))
    {
        const auto peer = argument.getProperty ("peer", {}).toString().trim();
        // A blank name after trimming also clears the snapshot, then sets the peer to empty.
        if (peer.isEmpty())
            processor.setReferenceSnapshot ({});
        processor.setReferencePeer (peer);
    }
    // Rebuilt so that the reply shows the reference just set.
    peersGeneration = 0;
    refreshPeers();
    return makePeersObject (true);
}
