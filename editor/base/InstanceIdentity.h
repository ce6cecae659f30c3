// Who this instance is and which other instances share its process: the
// bodies of "velorinGetInfo", "velorinGetPeers", "velorinSetName" and
// "velorinSetReference", and the cached peer list that the editor's timer
// keeps in step with the instance registry. Message thread only.
#pragma once

#include "EditorTrace.h"

#include <juce_core/juce_core.h>

class VelorinAudioProcessor;

class InstanceIdentity
{
public:
    InstanceIdentity (VelorinAudioProcessor& processor, EditorTrace& trace);

    /// Rebuilds the peer list when the registry changed since the last build
    /// (always after forgetGeneration), and lets the processor re-resolve its
    /// peer reference for the same change.
    void refreshPeers();

    /// {"peers", "refPeer"} and, withSelf, "self": the reply of the three
    /// identity functions; the spectrum event carries it without "self".
    juce::var makePeersObject (bool withSelf) const;

    /// "velorinGetInfo": {"name", "company", "version", "format", "host"}.
    juce::var getInfo() const;

    /// "velorinGetPeers": a fresh peer list.
    juce::var getPeers (const juce::var& argument);

    /// "velorinSetName": {"name": text} renames this instance (trimmed, made
    /// unique); the reply shows the name it got.
    juce::var setName (const juce::var& argument);

    /// "#RRGGBB", upper-case: how the page gets an instance's colour.
    static juce::String colourText (juce::uint32 argb);

    /// "velorinSetReference": {"snapshot": name} or {"peer": name}; "snapshot"
    /// wins when both are there, and an empty peer name clears both references.
    juce::var setReference (const juce::var& argument);

private:
    VelorinAudioProcessor& processor;
    EditorTrace& trace;
    juce::var peerEntries;   // void until the first build
    int peersGeneration = 0; // registry generation of peerEntries; 0 forces a rebuild

    JUCE_DECLARE_NON_COPYABLE (InstanceIdentity)
};
