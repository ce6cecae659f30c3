// The real bridge against the real VelorinLive script, loaded by the stand-in
// of Live in a child process, over loopback. The message loop is pumped on the
// test's thread (JUCE's message thread), where the bridge posts its results.
// Each test gets a fresh host with the default set (live_standin/sets.py).
#include "LiveBridge.h"
#include "PumpUntil.h"
#include "TempLinkFolders.h"
#include "StandinHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>

namespace
{
using Result = LiveBridge::Result;

// The time-outs the product gives these requests.
constexpr int helloMs = 2500;
constexpr int pingMs = 1000;
constexpr int commandMs = 6000; // get_tracks, get_session_info and the page's commands

const juce::String noAnswer = "Live did not answer in time and may still carry the request out: look in Live before trying again.";

// U+1F3B9 (musical keyboard), four bytes in UTF-8, a surrogate pair in the
// script's ASCII-only JSON.
const char* const keyboardBassUtf8 = "\xf0\x9f\x8e\xb9 Bass";

// Queues one request and pumps the message loop until its callback has run.
Result ask (LiveBridge& bridge, const juce::String& type, const juce::var& params, int timeoutMs)
{
    auto got = std::make_shared<std::optional<Result>>();
    bridge.request (type, params, [got] (const Result& r) { *got = r; }, timeoutMs);
    EXPECT_TRUE (pumpUntil ([&] { return got->has_value(); }, timeoutMs + 10000)) << "no result for " << type;
    return got->value_or (Result {});
}

juce::var json (const std::string& utf8)
{
    return juce::JSON::parse (juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())));
}

std::string asJson (const juce::var& v)
{
    return juce::JSON::toString (v, true).toStdString();
}

std::string lastLogLine (const LiveBridge& bridge)
{
    const auto log = bridge.getLog();
    return log.isEmpty() ? std::string() : log[log.size() - 1].fromFirstOccurrenceOf (" ", false, false).toStdString();
}

// Properties of each element of an array, joined: "0/Kick/midi, 1/Bass/midi";
// numbers and flags as JSON writes them.
std::string listOf (const juce::var& array, std::initializer_list<const char*> keys)
{
    juce::StringArray items;

    if (auto* elements = array.getArray())
        for (auto& element : *elements)
        {
            juce::StringArray fields;
            for (auto* key : keys)
            {
                const auto value = element.getProperty (key, "?");
                fields.add (value.isString() ? value.toString() : juce::JSON::toString (value));
            }
            items.add (fields.joinIntoString ("/"));
        }

    return items.joinIntoString (", ").toStdString();
}

class LiveEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (live.isReady()) << live.startLine();
        bridge.setPort (live.port());
    }

    // Declared in this order so that the bridge goes first, then the host
    // (told to quit, killed if it does not), then the temporary home.
    TempLinkFolders home;
    // The script waits 2 s for Live's main thread here instead of 8 s: still
    // longer than the bridge's time-out in the dialog test, shorter to wait out.
    StandinHost live { "fast", "default", 20000, "2" };
    LiveBridge bridge { home.folders() };
};

//==============================================================================
TEST_F (LiveEndToEnd, HelloNamesTheScriptItsVersionItsPortAndLivesVersion)
{
    const auto r = ask (bridge, "hello", {}, helloMs);
    ASSERT_TRUE (r.ok) << r.error;
    // The set's token is made anew with every start of the script.
    EXPECT_EQ (r.result["set_token"].toString().length(), 32);
    r.result.getDynamicObject()->removeProperty ("set_token");
    EXPECT_EQ (asJson (r.result),
               asJson (json (R"({"bridge": "VelorinLive", "version": "0.2.0", "port": )" + std::to_string (live.port())
                             + R"(, "live_version": "12.1.5"})")));

    const auto status = bridge.getStatus();
    EXPECT_EQ (status.liveVersion, "12.1.5");
    EXPECT_EQ (status.remoteVersion, "0.2.0");
    EXPECT_TRUE (status.connected);
    EXPECT_EQ (status.port, live.port());
    // The script answering is the one this build would install.
    EXPECT_EQ (status.remoteVersion, status.bundledVersion);
}

TEST_F (LiveEndToEnd, GetTracksDescribesTheSetsTracksReturnsAndMaster)
{
    const auto r = ask (bridge, "get_tracks", {}, commandMs);
    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_EQ (r.result["tracks"].size(), 5);

    EXPECT_EQ (listOf (r.result["tracks"], { "index", "name", "kind", "type" }),
               "0/Kick/track/midi, 1/Bass/track/midi, 2/Pads/track/midi, 3/Vocal/track/audio, 4/Group/track/group");
    EXPECT_EQ (listOf (r.result["returns"], { "index", "name", "kind" }), "0/A Reverb/return, 1/B Delay/return");
    EXPECT_EQ (listOf (juce::Array<juce::var> { r.result["master"] }, { "index", "name", "kind" }), "-1/Main/master");

    const auto bass = r.result["tracks"][1];
    EXPECT_EQ (listOf (bass["devices"], { "name", "velorin" }), "Operator/false, EQ Eight/false, VELORIN x64/true");
    EXPECT_EQ (bass["colour"].toString(), "#7c9bff");
    EXPECT_TRUE (static_cast<bool> (bass["armed"]));
    EXPECT_EQ (r.result["tracks"][2]["colour"].toString(), "#888888"); // Live gives Pads no colour
}

TEST_F (LiveEndToEnd, AClipNamedOutsideTheBasicMultilingualPlaneKeepsItsNameAndNotes)
{
    const auto name = juce::String::fromUTF8 (keyboardBassUtf8);
    const std::string slot = R"("track_index": 1, "clip_index": 2)";
    const std::string nameJson = R"("name": ")" + std::string (keyboardBassUtf8) + "\"";

    const auto created = ask (bridge, "create_midi_clip", json ("{" + slot + ", " + nameJson + R"(, "length": 4.0, "notes": [
        {"pitch": 45, "start": 0.0, "duration": 1.5, "velocity": 100},
        {"pitch": 52, "start": 1.5, "duration": 0.25, "velocity": 90.5, "mute": true}]})"),
                              commandMs);
    ASSERT_TRUE (created.ok) << created.error;
    // The identities of the track and the new clip differ with every surface.
    for (const auto* identity : { "track_id", "clip_id" })
    {
        EXPECT_TRUE (created.result[identity].isString()) << identity;
        created.result.getDynamicObject()->removeProperty (identity);
    }
    EXPECT_EQ (asJson (created.result), asJson (json (R"({"track": "Bass", "clip_index": 2, "clip": ")"
                                                      + std::string (keyboardBassUtf8) + R"(", "length": 4.0})")));

    const auto read = ask (bridge, "get_clip_notes", json ("{" + slot + "}"), commandMs);
    ASSERT_TRUE (read.ok) << read.error;
    EXPECT_EQ (read.result["clip"].toString(), name);
    EXPECT_EQ (asJson (read.result["notes"]), asJson (json (R"([
        {"pitch": 45, "start": 0.0, "duration": 1.5, "velocity": 100, "mute": false},
        {"pitch": 52, "start": 1.5, "duration": 0.25, "velocity": 90, "mute": true}])")));

    // The name also comes back inside an error sentence.
    const auto again = ask (bridge, "create_midi_clip", json ("{" + slot + "}"), commandMs);
    EXPECT_FALSE (again.ok);
    EXPECT_EQ (again.error, "Slot 2 on Bass already holds '" + name + "'");
}

TEST_F (LiveEndToEnd, TheScriptsErrorTextsReachTheCallerUnchangedAndKeepTheConnection)
{
    const struct
    {
        const char* type;
        const char* params;
        const char* error;
    } cases[] = {
        { "get_track_meters", R"({"track_index": 99})", "Track 99 does not exist" },
        { "get_clip_notes", R"({"track_index": 3, "clip_index": 0})", "Vocal take is an audio clip" },
        { "set_track_name", R"({"track_index": 0})", "name" }, // a required key, named as it is missing
        { "no_such_command", "{}", "Unknown command: no_such_command" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const auto r = ask (bridge, c.type, json (c.params), commandMs);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.error, c.error);
        EXPECT_TRUE (r.result.isVoid());

        const auto status = bridge.getStatus();
        EXPECT_EQ (status.lastError, c.error);
        EXPECT_EQ (status.status, "connected");
        EXPECT_EQ (lastLogLine (bridge), std::string (c.type) + " failed after " + std::to_string (r.rttMs) + " ms: " + c.error);
    }

    const auto after = ask (bridge, "get_session_info", {}, commandMs);
    ASSERT_TRUE (after.ok) << after.error;
    EXPECT_EQ (static_cast<int> (after.result["track_count"]), 5);
    EXPECT_TRUE (bridge.getStatus().lastError.isEmpty());
}

//==============================================================================
// A modal dialog in Live holds its main thread: the script still answers
// "ping" and "hello" from its connection thread; a command that needs the main
// thread outlives the bridge's time-out, which drops the connection, so the
// script's own late time-out reply has nowhere to go and cannot be taken for
// the answer to a later request. The bridge's time-out is shorter than the
// script's, as in the product (6 s against 8 s), at a scale that waits less.
TEST_F (LiveEndToEnd, WhileADialogBlocksLiveOnlyPingAndHelloAnswerAndTheLinkRecoversAfterIt)
{
    constexpr int blockedCommandMs = 1000;
    ASSERT_TRUE (ask (bridge, "get_tracks", {}, commandMs).ok);
    ASSERT_EQ (live.control ("block 3"), "ok");

    const auto ping = ask (bridge, "ping", {}, pingMs);
    EXPECT_TRUE (ping.ok) << ping.error;
    EXPECT_TRUE (static_cast<bool> (ping.result["pong"]));
    const auto hello = ask (bridge, "hello", {}, helloMs);
    EXPECT_TRUE (hello.ok) << hello.error;

    const auto blocked = ask (bridge, "get_tracks", {}, blockedCommandMs);
    EXPECT_FALSE (blocked.ok);
    EXPECT_EQ (blocked.error, noAnswer);
    EXPECT_GE (blocked.rttMs, blockedCommandMs);
    EXPECT_EQ (bridge.getStatus().status, "disconnected");
    EXPECT_EQ (bridge.getStatus().lastError, noAnswer);

    // Control lines are answered on Live's main thread: this one marks the block's end.
    ASSERT_EQ (live.control ("log", 15000).rfind ("ok ", 0), 0u);

    const auto after = ask (bridge, "get_tracks", {}, commandMs);
    ASSERT_TRUE (after.ok) << after.error;
    EXPECT_EQ (listOf (after.result["tracks"], { "name" }), "Kick, Bass, Pads, Vocal, Group");
    EXPECT_EQ (bridge.getStatus().status, "connected");
    EXPECT_TRUE (bridge.getStatus().lastError.isEmpty());
}

// Live restarts the control surface (the user picks it again, or Live reloads
// it): the script closes every connection and listens anew on the same port.
// The bridge keeps no watch on an idle connection, so the first request after
// the restart finds it closed; the request after that connects again.
TEST_F (LiveEndToEnd, AfterASurfaceRestartTheFirstRequestFindsTheConnectionClosedAndTheNextReconnects)
{
    ASSERT_TRUE (ask (bridge, "get_tracks", {}, commandMs).ok);
    ASSERT_EQ (live.control ("restart"), "ok " + std::to_string (live.port()));

    const auto first = ask (bridge, "get_tracks", {}, commandMs);
    EXPECT_FALSE (first.ok);
    EXPECT_TRUE (first.error == "Live closed the connection." || first.error == "The connection to Live was lost."
                 || first.error == "Could not send to Live; the connection was lost.")
        << first.error;
    EXPECT_EQ (bridge.getStatus().status, "disconnected");

    const auto second = ask (bridge, "get_tracks", {}, commandMs);
    ASSERT_TRUE (second.ok) << second.error;
    EXPECT_EQ (listOf (second.result["tracks"], { "name" }), "Kick, Bass, Pads, Vocal, Group");
    EXPECT_EQ (bridge.getStatus().status, "connected");
}
} // namespace

//==============================================================================
// Removing the last Velorin, as inside Live: the host shuts the plug-in's
// framework down on its message thread, which is Live's main thread, so the
// stand-in's main thread is held for exactly as long (its "hold"). A band was
// just changed and its put-back queued behind the change. The hold stays
// under its bound, and once Live's main thread runs again the change and then
// its put-back are carried out, with nobody left to read an answer.
TEST (LastRelease, HoldsLivesMainThreadOnlyBrieflyAndThePutBackIsCarriedOutOnceItRuns)
{
    // Connecting to the script and writing a few hundred bytes on loopback,
    // and stopping a thread that waits on a socket: well under a millisecond
    // each on an idle machine. The bound leaves room for a loaded one.
    constexpr int holdBoundMs = 50;

    TempLinkFolders home;
    StandinHost live; // the script's own wait for Live's main thread
    ASSERT_TRUE (live.isReady()) << live.startLine();
    LiveBridge bridge { home.folders() };
    bridge.setPort (live.port());

    const auto gain = [&]
    {
        const auto r = ask (bridge, "get_device_parameters", json (R"({"track_index": 1, "device_index": 1})"), commandMs);
        for (const auto& p : *r.result["parameters"].getArray())
            if (p["name"].toString() == "8 Gain A")
                return (double) p["value"];
        ADD_FAILURE() << "no 8 Gain A";
        return 0.0;
    };
    const auto before = gain();
    ASSERT_NE (before, 0.35);

    const auto requests = home.root().getChildFile ("requests.json");
    ASSERT_TRUE (requests.replaceWithText (R"([
        {"type": "set_device_parameter",
         "params": {"track_index": 1, "device_index": 1, "parameter": "8 Gain A", "value": 0.35}},
        {"type": "put_back_parameters", "mustReachLive": true,
         "params": {"track_index": 1, "device_index": 1, "track_name": "Bass", "device_name": "EQ Eight",
                    "parameters": [{"name": "8 Gain A", "value": )" + juce::String (before, 17) + R"(,
                                    "asked": {"value": 0.35}}]}}])"));

    ASSERT_EQ (live.control ("hold"), "ok");
    juce::ChildProcess host;
    ASSERT_TRUE (host.start (juce::StringArray { VELORIN_BRIDGE_QUIT_HELPER, juce::String (live.port()),
                                                 home.root().getFullPathName(), "0", requests.getFullPathName() }));
    const auto said = host.readAllProcessOutput();
    const bool finished = host.waitForProcessToFinish (20000);
    ASSERT_EQ (live.control ("release"), "ok");
    ASSERT_TRUE (finished) << "the host hung as it quit";
    ASSERT_TRUE (said.startsWith ("held ")) << said;
    const auto held = said.fromFirstOccurrenceOf ("held ", false, false).getIntValue();
    std::cout << "the framework's shutdown held the message thread " << held << " ms\n";
    EXPECT_LT (held, holdBoundMs);

    ASSERT_TRUE (pumpUntil ([&]
    {
        return juce::String (live.control ("log")).contains ("VelorinLive: unattended put_back_parameters done");
    }, 20000)) << live.control ("log");
    EXPECT_EQ (gain(), before);
}
