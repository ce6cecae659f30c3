// Two editors' shares of one real Live bridge, against a real loopback peer
// that answers only when the test lets it: closing one editor keeps the bridge
// and the other's calls, drops the closed editor's late replies, and the last
// close lets what was queued reach Live without reaching either editor.
#include "BridgeShare.h"
#include "LoopbackPeer.h"
#include "PumpUntil.h"
#include "SharedBridge.h"
#include "TempLinkFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace
{
using Result = LiveBridge::Result;

juce::String typeOf (const std::string& request)
{
    return juce::JSON::parse (juce::String (request)).getProperty ("type", {}).toString();
}
} // namespace

TEST (BridgeShare, EditorsShareOneBridgeAndAClosedEditorHearsNothingMore)
{
    TempLinkFolders home;
    std::atomic<bool> answering { false };
    LoopbackPeer peer ([&answering] (LoopbackPeer::Connection& c)
    {
        while (auto request = c.readRequest())
        {
            while (! answering)
                if (! c.pause (5))
                    return;
            if (! c.send (R"({"status": "success", "result": ")" + typeOf (*request).toStdString() + "\"}"))
                return;
        }
    });

    auto editorA = std::make_unique<BridgeShare> (getSharedBridge (home.folders()));
    auto editorB = std::make_unique<BridgeShare> (getSharedBridge (home.folders()));
    ASSERT_EQ (&editorA->bridge(), &editorB->bridge());
    editorA->bridge().setPort (peer.port());

    std::vector<juce::String> heardByA, heardByB;
    const auto ask = [] (BridgeShare& editor, std::vector<juce::String>& heard, const char* type)
    {
        editor.request (type, {}, [&heard, type] (const Result& r)
                        { heard.push_back (juce::String (type) + (r.ok ? " ok " + r.result.toString() : " " + r.error)); },
                        6000);
    };

    // a1 is with Live when editor A closes; B's calls wait behind it.
    ask (*editorA, heardByA, "a1");
    ask (*editorB, heardByB, "b1");
    ask (*editorB, heardByB, "b2");
    ASSERT_TRUE (peer.waitForRequests (1, 10000));
    editorA.reset();

    answering = true;
    ASSERT_TRUE (pumpUntil ([&] { return heardByB.size() == 2; }));
    // Replies are posted in order, so a1's has been handled (and dropped) by now.
    EXPECT_TRUE (heardByA.empty());
    EXPECT_EQ (heardByB, (std::vector<juce::String> { "b1 ok b1", "b2 ok b2" }));
    ASSERT_EQ (peer.requests().size(), 3u);
    EXPECT_EQ (typeOf (peer.requests()[0]), "a1");

    // The last close: b3 is with Live, b4 and a request of the bridge's own
    // still queued.
    answering = false;
    ask (*editorB, heardByB, "b3");
    ASSERT_TRUE (peer.waitForRequests (4, 10000));
    ask (*editorB, heardByB, "b4");
    std::optional<Result> unguarded;
    editorB->bridge().request ("raw", {}, [&unguarded] (const Result& r) { unguarded = r; }, 6000);

    std::weak_ptr<LiveBridge> bridge = editorB->shared();
    editorB.reset();
    EXPECT_TRUE (bridge.expired());
    EXPECT_FALSE (unguarded.has_value());

    // What was asked still goes to Live once it answers (within the drain's
    // bound), and none of it reaches the closed editor.
    answering = true;
    ASSERT_TRUE (pumpUntil ([&] { return unguarded.has_value(); }));
    EXPECT_TRUE (unguarded->ok) << unguarded->error;
    ASSERT_EQ (peer.requests().size(), 6u);
    EXPECT_EQ (typeOf (peer.requests()[4]), "b4");
    // The bridge's own request was the last one queued: by now every answer
    // has been posted, and this runs after them.
    bool drained = false;
    juce::MessageManager::callAsync ([&drained] { drained = true; });
    ASSERT_TRUE (pumpUntil ([&drained] { return drained; }));
    EXPECT_EQ (heardByB.size(), 2u);
}
