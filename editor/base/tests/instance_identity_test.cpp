// The identity functions with real processors in one process: numbers,
// names, colours, the peer list, renames and references. Instance numbers are
// never reused in a process, so the tests read each instance's number from
// its own "self" and compare the rest with it.
#include "CallAtOnce.h"
#include "DoNothing.h"
#include "EditorCore.h"
#include "FakeClock.h"
#include "InstanceRegistry.h"
#include "SharedBridge.h"
#include "TempFolder.h"
#include "TempLinkFolders.h"
#include "VelorinAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The registry's colours by instance number, as the page gets them.
const char* const palette[] = { "#FF9A3C", "#4FD1C5", "#D247BF", "#7C9BFF", "#5AD36B", "#F2D24F",
                                "#FF5C5C", "#C9A54A", "#9BE7FF", "#B98CFF", "#8CE99A", "#FFB3C1" };

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return juce::var (o.get());
}

/// One processor with an open editor's core, as an open editor has it.
struct Instance
{
    FakeClock clock;
    std::unique_ptr<VelorinAudioProcessor> processor = std::make_unique<VelorinAudioProcessor>();
    TempFolder temp;
    TempLinkFolders linkFolders;
    EditorCore core { { *processor, clock, temp.root(), getSharedBridge (linkFolders.folders()), DoNothing::emit(),
                        DoNothing::neverShowing, DoNothing::noPicture } };
    EditorTrace& trace = core.trace;
    InstanceIdentity& identity = core.identity;
    NativeFunctions& functions = core.functions;

    /// Calls a native function the way the web view does.
    juce::var call (const char* name, const juce::Array<juce::var>& arguments = {})
    {
        return callAtOnce (functions, name, arguments);
    }

    int number() { return (int) call ("velorinGetPeers")["self"]["id"]; }
    juce::String name() { return call ("velorinGetPeers")["self"]["name"].toString(); }
};

juce::String json (const juce::var& v)
{
    return juce::JSON::toString (v, true);
}

juce::String entryJson (int number, const juce::String& name)
{
    return "{\"id\": " + juce::String (number) + ", \"name\": \"" + name + "\", \"colour\": \""
         + palette[(number - 1) % 12] + "\"}";
}

juce::Array<int> peerNumbers (const juce::var& reply)
{
    juce::Array<int> numbers;
    if (const auto* peers = reply["peers"].getArray())
        for (const auto& peer : *peers)
            numbers.add ((int) peer["id"]);
    return numbers;
}
} // namespace

TEST (Identity, InfoNamesTheProductAndTheWrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    Instance a;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    EXPECT_EQ (json (a.call ("velorinGetInfo")),
               R"({"name": "Velorin", "company": "Ombrafex", "version": "0.1.0", "format": "VST3", "host": "Unknown"})");
}

TEST (Identity, ASingleInstanceHasNoPeers)
{
    Instance a;
    const int n = a.number();
    ASSERT_GT (n, 0);

    EXPECT_EQ (json (a.call ("velorinGetPeers")),
               "{\"peers\": [], \"refPeer\": \"\", \"self\": " + entryJson (n, "Velorin " + juce::String (n)) + "}");
    // The spectrum event's copy leaves "self" out.
    EXPECT_EQ (json (a.identity.makePeersObject (false)), R"({"peers": [], "refPeer": ""})");
}

TEST (Identity, InstancesListEachOtherAscendingAndFollowTheRegistry)
{
    Instance a, b, c;
    const int na = a.number(), nb = b.number(), nc = c.number();
    ASSERT_EQ (nb, na + 1);
    ASSERT_EQ (nc, na + 2);

    EXPECT_EQ (json (a.call ("velorinGetPeers")["peers"]),
               "[" + entryJson (nb, "Velorin " + juce::String (nb)) + ", " + entryJson (nc, "Velorin " + juce::String (nc)) + "]");
    EXPECT_EQ (peerNumbers (b.call ("velorinGetPeers")), (juce::Array<int> { na, nc }));
    EXPECT_EQ (peerNumbers (c.call ("velorinGetPeers")), (juce::Array<int> { na, nb }));

    // The timer's refresh picks up a closed instance and a newcomer, which
    // takes the freed slot but lists by its (higher) number.
    b.processor.reset();
    a.identity.refreshPeers();
    EXPECT_EQ (peerNumbers (a.identity.makePeersObject (false)), (juce::Array<int> { nc }));

    Instance d;
    const int nd = d.number();
    a.identity.refreshPeers();
    EXPECT_EQ (peerNumbers (a.identity.makePeersObject (true)), (juce::Array<int> { nc, nd }));
}

TEST (Identity, RenamesAreTrimmedMadeUniqueAndTracedAsGiven)
{
    Instance a, b, c;

    EXPECT_EQ (a.call ("velorinSetName", { object ({ { "name", "  Bass  " } }) })["self"]["name"], "Bass");
    EXPECT_EQ (b.call ("velorinSetName", { object ({ { "name", "Bass" } }) })["self"]["name"], "Bass 2");
    EXPECT_EQ (c.call ("velorinSetName", { object ({ { "name", "bass" } }) })["self"]["name"], "bass");
    EXPECT_EQ (a.trace.lines().back().substring (9), "name ->   Bass  ");

    // Renaming to one's own name keeps it; a blank name is ignored but traced.
    EXPECT_EQ (b.call ("velorinSetName", { object ({ { "name", "Bass 2" } }) })["self"]["name"], "Bass 2");
    EXPECT_EQ (b.call ("velorinSetName", { object ({ { "name", "   " } }) })["self"]["name"], "Bass 2");
    EXPECT_EQ (b.trace.lines().size(), 3u);

    // Any value's text is the name.
    EXPECT_EQ (c.call ("velorinSetName", { object ({ { "name", 42 } }) })["self"]["name"], "42");

    // The others see the new names at their next timer tick.
    a.identity.refreshPeers();
    EXPECT_EQ (a.identity.makePeersObject (false)["peers"][0]["name"], "Bass 2");
    EXPECT_EQ (a.identity.makePeersObject (false)["peers"][1]["name"], "42");
}

TEST (Identity, CallsWithoutAUsableArgumentChangeNothing)
{
    Instance a, b;
    ASSERT_EQ (a.call ("velorinSetReference", { object ({ { "peer", b.name() } }) })["refPeer"], b.name());
    const auto before = json (a.call ("velorinGetPeers"));

    const juce::Array<juce::var> unusable[] = {
        {},
        { juce::var ("Bass") },
        { juce::var (7) },
        { juce::var (juce::Array<juce::var> { object ({ { "name", "Bass" }, { "peer", "" } }) }) },
        { object ({ { "name", juce::var() }, { "peer", juce::var() }, { "snapshot", juce::var() } }) },
        { object ({ { "other", "Bass" } }) },
    };
    for (const auto& arguments : unusable)
    {
        EXPECT_EQ (json (a.call ("velorinSetName", arguments)), before);
        EXPECT_EQ (json (a.call ("velorinSetReference", arguments)), before);
    }
    EXPECT_TRUE (a.trace.lines().empty());
    EXPECT_EQ (a.processor->getPeerSlot(), InstanceRegistry::instance().slotNamed (
                                               InstanceRegistry::Lock (InstanceRegistry::instance()),
                                               b.name().toStdString()));
}

TEST (Identity, ReferencesChooseAPeerOrASnapshotNeverBoth)
{
    Instance a, b;
    const auto bName = b.name();
    const int bSlot = b.processor->getRegistrySlot();
    auto& p = *a.processor;

    // A peer by its trimmed name; the audio callback's slot follows at once.
    EXPECT_EQ (a.call ("velorinSetReference", { object ({ { "peer", "  " + bName + " " } }) })["refPeer"], bName);
    EXPECT_EQ (p.getPeerSlot(), bSlot);

    // Both keys: only the snapshot counts, and it clears the peer.
    auto reply = a.call ("velorinSetReference", { object ({ { "snapshot", "Mix A" }, { "peer", bName } }) });
    EXPECT_EQ (reply["refPeer"], "");
    EXPECT_EQ (p.getReferenceSnapshot(), "Mix A");
    EXPECT_EQ (p.getPeerSlot(), -1);

    // A peer replaces the snapshot; an empty snapshot name clears only a snapshot.
    a.call ("velorinSetReference", { object ({ { "peer", bName } }) });
    EXPECT_EQ (p.getReferenceSnapshot(), "");
    a.call ("velorinSetReference", { object ({ { "snapshot", "" } }) });
    EXPECT_EQ (p.getReferencePeer(), bName);
    EXPECT_EQ (p.getPeerSlot(), bSlot);

    // An empty peer name clears both.
    a.call ("velorinSetReference", { object ({ { "snapshot", "Mix B" } }) });
    a.call ("velorinSetReference", { object ({ { "peer", bName } }) });
    reply = a.call ("velorinSetReference", { object ({ { "peer", " " } }) });
    EXPECT_EQ (reply["refPeer"], "");
    EXPECT_EQ (p.getReferenceSnapshot(), "");
    EXPECT_EQ (p.getPeerSlot(), -1);

    // The instance itself, or a name nobody has, is stored but serves no audio.
    EXPECT_EQ (a.call ("velorinSetReference", { object ({ { "peer", a.name() } }) })["refPeer"], a.name());
    EXPECT_EQ (p.getPeerSlot(), -1);
}

TEST (Identity, ThePeerListRefreshResolvesAReferenceThatAppearsLater)
{
    Instance a;
    a.call ("velorinSetReference", { object ({ { "peer", "Later" } }) });
    ASSERT_EQ (a.processor->getPeerSlot(), -1);

    Instance later;
    later.call ("velorinSetName", { object ({ { "name", "Later" } }) });

    // No message loop runs here, so only the editor's timer step can resolve it.
    a.identity.refreshPeers();
    EXPECT_EQ (a.processor->getPeerSlot(), later.processor->getRegistrySlot());
    EXPECT_EQ (a.identity.makePeersObject (false)["refPeer"], "Later");
}
