/*
 * Exercises saving and restoring the processor's state, instance naming and the reference
 * selection. Helpers turn a processor into its state block and back, build blocks from XML text,
 * collect every parameter's denormalised value by ID, and pump the message loop, since track names
 * and peer lookups are applied there rather than at once. The cases cover a round trip into a
 * fresh instance, the rules applied on restore, stored values that are not finite, blocks that are
 * damaged or belong to something else, the default-name pattern, track names, peer resolution in
 * either load order, and saving on another thread while renaming.
 */
#include "InstanceRegistry.h"
#include "VelorinAudioProcessor.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
juce::MemoryBlock stateOf (VelorinAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (VelorinAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // Parses the text and wraps it in the framework's binary form; the parse result is
    // dereferenced, so the text given must be well-formed XML.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

// The legal (denormalised, snapped) value of every parameter, by ID.
std::map<juce::String, float> valuesOf (VelorinAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters().processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

template <typename Condition>
bool pumpUntil (Condition done, int timeoutMs = 3000)
{
    // Checks the condition, then runs the message loop in 20 ms slices, which is at most 150
    // slices with the default 3000 ms. The final check after the loop catches a change made during
    // the last slice.
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (done())
            return true;
        pumpMessages (20);
    }
    return done();
}

juce::String treeProperty (VelorinAudioProcessor& p, const char* name)
{
    return p.getParameters().state.getProperty (name).toString();
}
} // namespace

TEST (SavedState, RoundTripIntoAFreshInstance)
{
    // A fixed seed, so every run sets the same values.
    std::mt19937 random (20261212);
    std::uniform_real_distribution<float> normalised (0.0f, 1.0f);

    for (const char* reference : { "peer", "snapshot" })
    {
        SCOPED_TRACE (reference);
        VelorinAudioProcessor source;
        for (auto* param : source.getParameters().processor.getParameters())
            param->setValueNotifyingHost (normalised (random));
        source.setInstanceName ("Bass");
        if (std::string (reference) == "peer")
            source.setReferencePeer ("Kick");
        else
            source.setReferenceSnapshot ("Mix A");
        const auto saved = stateOf (source);

        VelorinAudioProcessor copy;
        restore (copy, saved);
        const auto restored = valuesOf (copy), original = valuesOf (source);
        // All 35 parameters must come back.
        ASSERT_EQ (restored.size(), 35u);
        for (const auto& [id, value] : original)
            EXPECT_NEAR (restored.at (id), value, std::abs (value) * 1e-5f) << id;
        // "Bass" is still taken by the source instance.
        EXPECT_EQ (copy.getInstanceName(), "Bass 2");
        // The name reaches both the processor and its state tree.
        EXPECT_EQ (treeProperty (copy, "instanceName"), "Bass 2");
        EXPECT_EQ (copy.getReferencePeer(), source.getReferencePeer());
        EXPECT_EQ (copy.getReferenceSnapshot(), source.getReferenceSnapshot());
    }
}

TEST (SavedState, RestoreRules)
{
    VelorinAudioProcessor p;
    const auto defaultName = p.getInstanceName();

    // An empty stored name keeps the registry's name and writes it into the tree.
    restore (p, blobOf (R"(<VelorinState instanceName="" refPeer="Kick" refSnapshot="Mix"/>)"));
    EXPECT_EQ (p.getInstanceName(), defaultName);
    EXPECT_EQ (treeProperty (p, "instanceName"), defaultName);
    // Both references stored: the snapshot wins.
    EXPECT_EQ (p.getReferencePeer(), "");
    EXPECT_EQ (p.getReferenceSnapshot(), "Mix");
    EXPECT_EQ (treeProperty (p, "refPeer"), "");

    // The tag test ignores letter case, as the framework's does.
    restore (p, blobOf (R"(<velorinstate instanceName="Lower"/>)"));
    EXPECT_EQ (p.getInstanceName(), "Lower");
}

TEST (SavedState, NonFiniteStoredValuesFallBackToDefaults)
{
    VelorinAudioProcessor p;
    // Every stored value here is unusable except hp.freq: nan, inf and 1e39 (beyond float) fall
    // back to each parameter's default, while 250 is kept.
    restore (p, blobOf (R"(<VelorinState instanceName="N">
                             <PARAM id="output.gain" value="nan"/>
                             <PARAM id="band.freq" value="inf"/>
                             <PARAM id="hp.freq" value="250"/>
                             <PAM id="band.q" value="nan"/>
                             <PARAM id="xover.gain.low" value="1e39"/>
                           </VelorinState>)"));
    auto& params = p.getParameters();
    // output.gain and xover.gain.low default to 0 dB, and band.freq to 1000 Hz.
    EXPECT_FLOAT_EQ (params.getRawParameterValue ("output.gain")->load(), 0.0f);
    EXPECT_FLOAT_EQ (params.getRawParameterValue ("band.freq")->load(), 1000.0f);
    EXPECT_NEAR (params.getRawParameterValue ("hp.freq")->load(), 250.0f, 0.01f);
    // The tree finds a parameter's value by its id under any tag, and a value
    // too large for a float is as unusable as "inf".
    EXPECT_FLOAT_EQ (params.getRawParameterValue ("band.q")->load(),
                     params.getParameter ("band.q")->convertFrom0to1 (params.getParameter ("band.q")->getDefaultValue()));
    EXPECT_FLOAT_EQ (params.getRawParameterValue ("xover.gain.low")->load(), 0.0f);
    // The cast reaches the framework's parameter list rather than the processor's own
    // getParameters, which returns the parameter tree.
    for (auto* parameter : static_cast<juce::AudioProcessor&> (p).getParameters())
    {
        const float value = parameter->getValue();
        // No parameter may hold a non-finite or out-of-range normalised value after such a
        // restore.
        EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << parameter->getName (100);
    }
}

TEST (SavedState, UnreadableOrForeignStateChangesNothing)
{
    VelorinAudioProcessor p;
    p.getParameters().getParameter ("band.gain")->setValueNotifyingHost (0.25f);
    p.setInstanceName ("Keep me");
    p.setReferenceSnapshot ("Snap");
    const auto before = valuesOf (p);

    const auto good = stateOf (p);
    // Copies the good block and overwrites bytes 4 to 7 with the given length, least significant
    // byte first, leaving the XML after them intact.
    auto withLength = [&] (uint32_t length)
    {
        juce::MemoryBlock b (good);
        auto* bytes = static_cast<uint8_t*> (b.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (uint8_t) (length >> (8 * i));
        return b;
    };
    juce::MemoryBlock badMagic (good);
    // Flips every bit of the first byte, so the header no longer matches.
    static_cast<uint8_t*> (badMagic.getData())[0] ^= 0xff;
    // Keeps the header and cuts the XML in half.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock notXml;
    // A header followed by text that is not XML. Passing sizeof minus 1 drops only the terminating
    // zero and keeps the embedded zero bytes.
    const char text[] = "VC2!\x16\0\0\0this is not xml at all";
    notXml.append (text, sizeof (text) - 1);
    // A block around any bytes, as a host may hand over.
    const auto rawBlock = [] (const std::string& bytes)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) bytes.size());
        out.write (bytes.data(), bytes.size());
        out.flush();
        return b;
    };
    // Every case must leave the parameters, the name and the reference exactly as they were.
    const struct { const char* what; juce::MemoryBlock blob; } cases[] = {
        { "empty", {} },
        { "too short", juce::MemoryBlock (good.getData(), 8) },
        { "bad magic", badMagic },
        { "length 0", withLength (0) },
        { "huge length", withLength (0xfffffff0u) },
        { "truncated XML", truncated },
        { "foreign root", blobOf (R"(<OtherState instanceName="Intruder"><PARAM id="band.gain" value="1"/></OtherState>)") },
        { "not XML", notXml },
        // The framework's parser can read past the end of text that is not
        // UTF-8 (here Latin-1), and loops for ever on the instruction.
        { "not UTF-8", rawBlock ("<VelorinState instanceName=\"Caf\xe9xx\"><PARAM id=\"band.gain\" value=\"1\"/></VelorinState>") },
        { "an instruction before text", rawBlock ("<?xml version=\"1.0\"?><VelorinState instanceName=\"X\"><?x?>text</VelorinState>") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (valuesOf (p), before);
        EXPECT_EQ (p.getInstanceName(), "Keep me");
        EXPECT_EQ (p.getReferenceSnapshot(), "Snap");
    }
    // A null pointer with a non-zero size must be ignored too, not read.
    p.setStateInformation (nullptr, 100);

    // A length beyond the data is read as far as the data goes.
    restore (p, withLength ((uint32_t) good.getSize() * 4));
    EXPECT_EQ (valuesOf (p), before);
}

TEST (InstanceNames, DefaultNameTable)
{
    // Blank names, and Velorin alone or followed by spaces and a number, count as default, with
    // spaces around the name ignored. A lower-case prefix, letters, trailing text or a minus sign
    // do not.
    const struct { const char* name; bool isDefault; } cases[] = {
        { "", true },          { "   ", true },        { "Velorin", true },    { "Velorin 7", true },
        { "Velorin 12", true }, { "Velorin  7", true }, { " Velorin 3 ", true },
        { "velorin 7", false }, { "Velorin x", false }, { "Velorin 7x", false }, { "Velorinx", false },
        { "Bass", false },      { "Velorin -1", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isDefaultInstanceName (c.name), c.isDefault) << '"' << c.name << '"';
}

TEST (InstanceNames, TrackNameReplacesOnlyADefaultName)
{
    juce::AudioProcessor::TrackProperties kick;
    // Leading and trailing spaces are trimmed from the track name.
    kick.name = "  Kick ";

    VelorinAudioProcessor p;
    p.updateTrackProperties (kick);
    // updateTrackProperties posts the rename to the message thread, so the name stays the default
    // until messages run.
    EXPECT_TRUE (isDefaultInstanceName (p.getInstanceName())); // posted, not yet applied
    ASSERT_TRUE (pumpUntil ([&] { return p.getInstanceName() == "Kick"; }));

    // A second instance on a track of the same name gets the suffix.
    VelorinAudioProcessor other;
    other.updateTrackProperties (kick);
    ASSERT_TRUE (pumpUntil ([&] { return other.getInstanceName() == "Kick 2"; }));

    // Once the user named it, the host's names are ignored.
    p.setInstanceName ("Drum bus");
    juce::AudioProcessor::TrackProperties snare;
    snare.name = "Snare";
    p.updateTrackProperties (snare);
    juce::AudioProcessor::TrackProperties blank;
    blank.name = "   ";
    // other holds Kick 2, which is not a default name, so this track name does not apply either.
    other.updateTrackProperties (blank);
    // Gives any posted renames time to run before checking that none took effect.
    pumpMessages (100);
    EXPECT_EQ (p.getInstanceName(), "Drum bus");
    EXPECT_EQ (other.getInstanceName(), "Kick 2");
}

TEST (InstanceNames, ProcessorGoneBeforeThePostedNameArrives)
{
    auto p = std::make_unique<VelorinAudioProcessor>();
    juce::AudioProcessor::TrackProperties props;
    props.name = "Orphan";
    p->updateTrackProperties (props);
    // Deleted while the rename is still queued.
    p.reset();
    pumpMessages (100); // must not touch the deleted processor
    // slotNamed takes the held lock as an argument; -1 means no slot carries that name, so the
    // queued rename never registered.
    const InstanceRegistry::Lock lock (InstanceRegistry::instance());
    EXPECT_EQ (InstanceRegistry::instance().slotNamed (lock, "Orphan"), -1);
}

TEST (References, SelectionTable)
{
    VelorinAudioProcessor self, peer;
    peer.setInstanceName ("Peer");
    self.setInstanceName ("Self");

    // Spaces are trimmed and the peer is found by name in the registry, which yields its slot.
    self.setReferencePeer ("  Peer ");
    EXPECT_EQ (self.getReferencePeer(), "Peer");
    EXPECT_EQ (self.getPeerSlot(), peer.getRegistrySlot());

    self.setReferenceSnapshot ("Snap"); // a snapshot clears the peer
    EXPECT_EQ (self.getReferencePeer(), "");
    EXPECT_EQ (self.getPeerSlot(), -1);
    EXPECT_EQ (self.getReferenceSnapshot(), "Snap");

    self.setReferencePeer ("Peer"); // and a peer clears the snapshot
    EXPECT_EQ (self.getReferenceSnapshot(), "");
    EXPECT_EQ (treeProperty (self, "refSnapshot"), "");

    self.setReferencePeer ("   "); // blanks clear the peer
    EXPECT_EQ (self.getReferencePeer(), "");
    EXPECT_EQ (self.getPeerSlot(), -1);

    // A processor's own name never resolves, leaving no peer slot.
    self.setReferencePeer ("Self"); // never itself
    EXPECT_EQ (self.getPeerSlot(), -1);

    self.setReferencePeer ("peer"); // names are exact
    EXPECT_EQ (self.getPeerSlot(), -1);
}

// A set loads with no editor open: whichever instance loads first, the
// restored peer reference starts working once both are there.
TEST (References, RestoredPeerReferenceResolvesWithoutAnEditor)
{
    for (bool peerFirst : { true, false })
    {
        SCOPED_TRACE (peerFirst ? "peer loads first" : "peer loads later");
        // Stored state that names a peer before any processor called Source may exist.
        const auto state = blobOf (R"(<VelorinState instanceName="Listener" refPeer="Source"/>)");
        std::unique_ptr<VelorinAudioProcessor> source, listener;
        auto loadSource = [&]
        {
            source = std::make_unique<VelorinAudioProcessor>();
            source->setInstanceName ("Source");
        };
        if (peerFirst)
            loadSource();
        listener = std::make_unique<VelorinAudioProcessor>();
        restore (*listener, state);
        if (! peerFirst)
        {
            // With no Source yet, the reference is kept but unresolved.
            EXPECT_EQ (listener->getPeerSlot(), -1);
            loadSource();
        }
        // Resolution may wait on the message loop, so it is polled rather than read at once.
        EXPECT_TRUE (pumpUntil ([&] { return listener->getPeerSlot() == source->getRegistrySlot(); }));

        // The peer leaves and a stranger takes its slot: the reference goes quiet.
        const int slot = source->getRegistrySlot();
        source.reset();
        VelorinAudioProcessor stranger;
        // The freed slot goes to the next processor, so a peer known only by its slot would now
        // point at the stranger.
        ASSERT_EQ (stranger.getRegistrySlot(), slot);
        // The listener must drop the slot because the name in it no longer matches.
        EXPECT_TRUE (pumpUntil ([&] { return listener->getPeerSlot() == -1; }));
    }
}

// Hosts without a run loop save from a worker while the message thread
// renames; the sanitizer build checks this for races.
TEST (SavedState, SavingOnAWorkerWhileRenaming)
{
    VelorinAudioProcessor p;
    std::atomic<bool> stop { false };
    // Saves and parses in a loop on another thread; each block must parse as XML, whatever rename
    // is in progress.
    std::thread saver ([&]
    {
        while (! stop.load())
        {
            const auto state = stateOf (p);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            ASSERT_NE (xml, nullptr);
        }
    });
    // 300 renames, with the references set and cleared on different cycles, run while the saver is
    // working.
    for (int i = 0; i < 300; ++i)
    {
        p.setInstanceName ("Name " + juce::String (i));
        p.setReferencePeer (i % 2 ? "Somebody" : "");
        p.setReferenceSnapshot (i % 3 ? "" : "Snap");
    }
    stop = true;
    saver.join();
    // After the saver stops, the tree holds the last name set.
    EXPECT_EQ (treeProperty (p, "instanceName"), "Name 299");
}
