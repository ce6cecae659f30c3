// The "velorinLive" function with the real bridge, against a real loopback
// listener in the place of the script, with the message loop pumped on the
// test's thread: each action's reply, the port and install settings, the test
// chain, commands passed through, pings joining one hello, and a closed
// editor that hears nothing more.
#include "AnsweringLive.h"
#include "FakeClock.h"
#include "IdleExperiment.h"
#include "LiveFunction.h"
#include "PumpUntil.h"
#include "SharedBridge.h"
#include "TempLinkFolders.h"
#include "TrackMatch.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// Parses the text with JUCE's JSON parser, so each case can be written as a JSON literal in the
// test.
juce::var json (const std::string& text)
{
    return juce::JSON::parse (juce::String (text));
}

// Renders on one line, so replies compare as strings against one-line expectations written the
// same way, such as {"track_index": 2}.
std::string asJson (const juce::var& v)
{
    return juce::JSON::toString (v, true).toStdString();
}

// Property names in the object's own order, or an empty list for anything that is not an object;
// comparing against a fixed list therefore checks both which keys a reply has and their order.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

// The keys of a status reply in their expected order; the install reply checks for these followed
// by installOk and installError.
const juce::StringArray statusKeys { "connected", "status", "liveVersion", "remoteVersion", "lastError", "port",
                                     "bundledVersion", "installedVersion", "installed", "scriptDir",
                                     "defaultScriptDir", "platform" };

// The error expected when nothing listens on the port, built from the port so it matches whichever
// unused port the test picked.
std::string notAnswering (int port)
{
    return "Live is not answering on port " + std::to_string (port)
         + ". Is Live open with VelorinLive selected as a Control Surface?";
}

// Members are built in declaration order: the temp folders, then the listener standing in for the
// script, the bridge over those folders, and the clock and open flag before the requester,
// TrackMatch and LiveFunction that take them. Reordering them would hand a part something not yet
// built.
class LiveFunctionTest : public testing::Test
{
protected:
    // Resetting the flag before the members go means a result still in flight when the test ends
    // sees a closed editor rather than parts being torn down.
    ~LiveFunctionTest() override
    {
        // As the editor does: closed first, then its parts go.
        open.reset();
    }

    /// Calls the function; the reply once it has come (pumping the loop), or
    /// nothing when none came within boundMs.
    std::optional<juce::var> call (const std::string& argument, int boundMs = 20000)
    {
        // Held by a shared pointer and captured by value, so a reply that arrives after call() has
        // returned still writes into live storage.
        auto reply = std::make_shared<std::optional<juce::var>>();
        live.call (json (argument), [reply] (juce::var r)
        {
            // A second completion for one call is a failure of its own, apart from whatever the
            // reply says.
            EXPECT_FALSE (reply->has_value()) << "completed twice";
            *reply = r;
        });
        // The reply is delivered on the message loop, so the loop is pumped on this thread until
        // the reply is there or boundMs has passed.
        pumpUntil ([&] { return reply->has_value(); }, boundMs);
        // An empty optional here means no reply came within the bound, which is what tests of a
        // closed editor look for.
        return *reply;
    }

    // On a missing reply this records a failure and returns a void var, so the caller's later
    // lookups read empty values instead of stopping the test.
    juce::var answered (const std::string& argument)
    {
        const auto reply = call (argument);
        EXPECT_TRUE (reply.has_value()) << argument;
        return reply.value_or (juce::var());
    }

    TempLinkFolders home;
    AnsweringLive script;
    // The bridge keeps its settings in the temp folders, so the settings file each test reads
    // starts absent and no real settings are touched.
    std::shared_ptr<LiveBridge> bridge = getSharedBridge (home.folders());
    FakeClock clock;
    std::shared_ptr<bool> open = std::make_shared<bool> (true);
    // Results the bridge has handed back, whether or not the editor was open.
    std::shared_ptr<int> delivered = std::make_shared<int> (0);
    // Wraps the bridge's request so every result passes through the delivered counter; a null
    // callback is tolerated and only counted.
    LiveCalls::Requester requester = [b = bridge.get(), d = delivered] (const juce::String& type, const juce::var& params,
                                                                         LiveBridge::Callback callback, int timeoutMs)
    {
        b->request (type, params, [d, callback] (const LiveBridge::Result& r)
        {
            ++*d;
            if (callback)
                callback (r);
        }, timeoutMs);
    };
    // TrackMatch shares the requester, clock and open flag with LiveFunction, so a findTrack
    // action's requests are counted and closing is seen the same way.
    TrackMatch trackMatch { requester, clock, open };
    IdleExperiment experiment;
    LiveFunction live { *bridge, requester, open, trackMatch, experiment };
};
} // namespace

TEST_F (LiveFunctionTest, ActionsAnsweredAtOnce)
{
    // The experiment actions are all expected to answer with this idle status, checked first
    // against its full literal form.
    const auto idle = asJson (IdleExperiment::idleStatus());
    EXPECT_EQ (idle, asJson (json (R"({"phase": "idle", "ok": false, "kind": "", "hz": 0.0, "before": 0.0, "after": 0.0,
        "delta": 0.0, "beforeBands": [0.0, 0.0, 0.0], "afterBands": [0.0, 0.0, 0.0], "detail": "", "error": ""})")));

    // Action names are matched exactly: an absent action reads as empty and "Status" with a
    // capital fails, each answered at once with a plain string.
    const struct
    {
        const char* argument;
        std::string reply;
    } cases[] = {
        { "{}", "\"Unknown action: \"" },
        { R"({"action": "Status"})", "\"Unknown action: Status\"" },
        { R"({"action": "find track"})", "\"Unknown action: find track\"" },
        { R"({"action": "experimentStatus"})", idle },
        { R"({"action": "experiment", "kind": "polarity", "hz": 60})", idle },
        { R"({"action": "experimentResolve", "keep": true})", idle },
    };
    // Each case must be answered by the pump loop alone; no case needs Live.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        const auto reply = call (c.argument);
        ASSERT_TRUE (reply.has_value());
        EXPECT_EQ (asJson (*reply), c.reply);
    }

    // With the bridge not pointed at the listener, status reports disconnected along with the
    // bundled script's version.
    const auto status = answered (R"({"action": "status"})");
    EXPECT_EQ (keysOf (status), statusKeys);
    EXPECT_EQ (status["status"].toString(), "disconnected");
    EXPECT_EQ (status["bundledVersion"].toString(), "0.2.0");
    // None of the actions above sent anything to the listener.
    EXPECT_TRUE (script.types().isEmpty());
}

TEST_F (LiveFunctionTest, SetPortClampsSavesAndPingsTheNewPort)
{
    // A missing port lands at 1024, 80 is raised to 1024, 70000 is lowered to 65535, and the
    // string "12345" is read as a number; the settings file is saved each time.
    const struct
    {
        std::string argument;
        int port;
    } cases[] = {
        { R"({"action": "setPort"})", 1024 },
        { R"({"action": "setPort", "port": 80})", 1024 },
        { R"({"action": "setPort", "port": 70000})", 65535 },
        { R"({"action": "setPort", "port": "12345"})", 12345 },
        { R"({"action": "setPort", "port": 9000})", 9000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        const auto reply = answered (c.argument);
        EXPECT_EQ (keysOf (reply), statusKeys);
        EXPECT_EQ ((int) reply["port"], c.port);
        EXPECT_EQ ((int) juce::JSON::parse (bridge->settingsFile())["port"], c.port);
    }

    // Answers every request with a pong, so the ping that setPort sends to the listener's port is
    // answered.
    script.answerWith ([] (const juce::String&, const juce::var&) { return AnsweringLive::success ("{\"pong\": true}"); });
    answered (R"({"action": "setPort", "port": )" + std::to_string (script.port()) + "}");
    // Waits on the listener's own thread for the request, since it may arrive after the reply to
    // setPort.
    ASSERT_TRUE (script.loopback().waitForRequests (1, 10000));
    // Each ping reads the port when the bridge gets to it, so the earlier
    // ones may reach this port too; only pings do.
    auto types = script.types();
    // Case-sensitive removal of duplicates; what remains must be the single type "ping".
    types.removeDuplicates (false);
    EXPECT_EQ (types.joinIntoString (" "), "ping");
}

TEST_F (LiveFunctionTest, InstallWritesTheScriptIntoTheChosenFolderAndRefusesARelativeOne)
{
    const auto settings = bridge->settingsFile();
    // A folder with a blank in its name, under the test's temp root.
    const auto folder = home.root().getChildFile ("My Scripts").getChildFile ("Remote Scripts");

    // Without "dir" the folder stays and nothing is saved.
    auto reply = answered (R"({"action": "install"})");
    EXPECT_TRUE ((bool) reply["installOk"]);
    EXPECT_EQ (reply["installError"].toString(), "");
    EXPECT_EQ (reply["scriptDir"].toString(), reply["defaultScriptDir"].toString());
    // An install without "dir" must leave the settings file uncreated.
    EXPECT_FALSE (settings.exists());

    // The path is padded with blanks on both sides; the reply's scriptDir shows them trimmed.
    reply = answered (R"({"action": "install", "dir": "  )" + folder.getFullPathName().toStdString() + R"(  "})");
    // The install reply is the status keys followed by installOk and installError.
    EXPECT_EQ (keysOf (reply), [] { auto k = statusKeys; k.addArray ({ "installOk", "installError" }); return k; }());
    EXPECT_TRUE ((bool) reply["installOk"]);
    EXPECT_EQ (reply["installError"].toString(), "");
    EXPECT_EQ (reply["scriptDir"].toString(), folder.getFullPathName());
    EXPECT_EQ (reply["installedVersion"].toString(), "0.2.0");
    EXPECT_TRUE ((bool) reply["installed"]);
    EXPECT_TRUE (folder.getChildFile ("VelorinLive/__init__.py").existsAsFile());
    EXPECT_EQ (juce::JSON::parse (settings)["scriptDir"].toString(), folder.getFullPathName());

    // A relative path is refused, and the folder chosen before stays in place.
    reply = answered (R"({"action": "install", "dir": "Remote Scripts"})");
    EXPECT_FALSE ((bool) reply["installOk"]);
    EXPECT_EQ (reply["installError"].toString(), "The Remote Scripts folder must be a full path: \"Remote Scripts\" is not one.");
    EXPECT_EQ (reply["scriptDir"].toString(), folder.getFullPathName());

    // Only blanks: back to Live's default folder.
    reply = answered (R"({"action": "install", "dir": "   "})");
    EXPECT_TRUE ((bool) reply["installOk"]);
    EXPECT_EQ (reply["scriptDir"].toString(), reply["defaultScriptDir"].toString());
    // Blanks save an empty scriptDir, which the reply resolves to the default folder.
    EXPECT_EQ (juce::JSON::parse (settings)["scriptDir"].toString(), "");
}

TEST_F (LiveFunctionTest, TheTestChainAnswersWithTheFirstStepThatFails)
{
    const std::string hello = R"({"bridge": "VelorinLive", "version": "0.1.0", "live_version": "12.1.5"})";
    const std::string session = R"({"tempo": 124.0, "track_count": 2})";
    const std::string tracks = R"({"tracks": [{"index": 0, "name": "Kick"}], "returns": [], "master": {"name": "Main"}})";

    // Live closed: the hello cannot connect.
    const auto closedPort = LoopbackPeer::unusedPort();
    bridge->setPort (closedPort);
    const auto closed = answered (R"({"action": "test"})");
    EXPECT_FALSE ((bool) closed["ok"]);
    EXPECT_EQ (closed["error"].toString().toStdString(), notAnswering (closedPort));
    EXPECT_TRUE (closed["result"].isVoid());

    bridge->setPort (script.port());
    const char* steps[] = { "hello", "get_session_info", "get_tracks" };
    // Each pass fails one further step; the lambda copies failing, so the handler keeps its own
    // step after the loop moves on.
    for (const auto* failing : steps)
    {
        SCOPED_TRACE (failing);
        script.answerWith ([=] (const juce::String& type, const juce::var&)
        {
            if (type == failing)
                return AnsweringLive::failure (type.toStdString() + " refused");
            // Steps before the failing one succeed with their own payloads, so the chain runs up
            // to the failure.
            return AnsweringLive::success (type == "hello" ? hello : type == "get_session_info" ? session : tracks);
        });
        const auto reply = answered (R"({"action": "test"})");
        EXPECT_EQ (keysOf (reply), juce::StringArray ({ "ok", "rttMs", "error", "result" }));
        EXPECT_FALSE ((bool) reply["ok"]);
        EXPECT_EQ (reply["error"].toString(), juce::String (failing) + " refused");
        EXPECT_TRUE (reply["result"].isVoid());
        EXPECT_GE ((int) reply["rttMs"], 0);
    }
    // The chain stops at the first failure: failing the first, second and third step sends 1, 2
    // and 3 requests, six in all, always in the order hello, get_session_info, get_tracks.
    EXPECT_EQ (script.types().joinIntoString (" "),
               "hello hello get_session_info hello get_session_info get_tracks");

    script.answerWith ([=] (const juce::String& type, const juce::var&)
                       { return AnsweringLive::success (type == "hello" ? hello : type == "get_session_info" ? session : tracks); });
    const auto reply = answered (R"({"action": "test"})");
    // On success, the three results appear under hello, session and tracks in place of a single
    // result.
    EXPECT_EQ (keysOf (reply), juce::StringArray ({ "ok", "rttMs", "error", "hello", "session", "tracks" }));
    EXPECT_TRUE ((bool) reply["ok"]);
    EXPECT_EQ (reply["error"].toString(), "");
    EXPECT_EQ (asJson (reply["hello"]), asJson (json (hello)));
    EXPECT_EQ (asJson (reply["session"]), asJson (json (session)));
    EXPECT_EQ (asJson (reply["tracks"]), asJson (json (tracks)));
}

TEST_F (LiveFunctionTest, CommandPassesParamsThereAndLivesAnswersBackUnchanged)
{
    bridge->setPort (script.port());
    // Echoes the params back as the result, fails track 99, and fails an empty type the way an
    // unknown command would.
    script.answerWith ([] (const juce::String& type, const juce::var& params)
    {
        if (type == "get_track_meters" && (int) params["track_index"] == 99)
            return AnsweringLive::failure ("Track 99 does not exist");
        if (type.isEmpty())
            return AnsweringLive::failure ("Unknown command: ");
        return AnsweringLive::success (juce::JSON::toString (params, true).toStdString());
    });

    // The params object reaches Live as given and comes back unchanged as the result.
    auto reply = answered (R"({"action": "command", "type": "get_track_meters", "params": {"track_index": 2}})");
    EXPECT_TRUE ((bool) reply["ok"]);
    EXPECT_EQ (asJson (reply["result"]), R"({"track_index": 2})");

    const struct
    {
        const char* argument;
        const char* error;
    } failures[] = {
        { R"({"action": "command", "type": "get_track_meters", "params": {"track_index": 99}})", "Track 99 does not exist" },
        { R"({"action": "command"})", "Unknown command: " },
    };
    for (const auto& f : failures)
    {
        SCOPED_TRACE (f.argument);
        reply = answered (f.argument);
        EXPECT_EQ (keysOf (reply), juce::StringArray ({ "ok", "rttMs", "error", "result" }));
        EXPECT_FALSE ((bool) reply["ok"]);
        EXPECT_EQ (reply["error"].toString(), f.error);
        EXPECT_TRUE (reply["result"].isVoid());
    }
}

TEST_F (LiveFunctionTest, PingsWhileAHelloIsOutstandingJoinIt)
{
    // Live absent: the status after the failed hello tells why.
    const auto closedPort = LoopbackPeer::unusedPort();
    bridge->setPort (closedPort);
    // A ping against the closed port answers with the full status, whose lastError tells why.
    auto reply = answered (R"({"action": "ping"})");
    EXPECT_EQ (keysOf (reply), statusKeys);
    EXPECT_EQ (reply["lastError"].toString().toStdString(), notAnswering (closedPort));

    // Live holds the hello while the page keeps polling.
    bridge->setPort (script.port());
    int answeredPings = 0;
    juce::StringArray states;
    // No handler is set, so the listener holds the hello; five pings sent meanwhile must all wait
    // on that one request.
    for (int i = 0; i < 5; ++i)
        live.call (json (R"({"action": "ping"})"), [&] (juce::var r) { ++answeredPings; states.add (r["status"].toString()); });
    // Only one request reached Live, and no ping has completed while its hello is held.
    ASSERT_TRUE (script.loopback().waitForRequests (1, 10000));
    EXPECT_EQ (answeredPings, 0);

    // Answering the one hello completes all five pings, each with the connected status.
    script.answerWith ([] (const juce::String&, const juce::var&)
                       { return AnsweringLive::success (R"({"bridge": "VelorinLive", "version": "0.1.0", "live_version": "12.1.5"})"); });
    ASSERT_TRUE (pumpUntil ([&] { return answeredPings == 5; }));
    EXPECT_EQ (states.joinIntoString (" "), "connected connected connected connected connected");
    EXPECT_EQ (script.types().joinIntoString (" "), "hello");

    // Once answered, the next ping asks again.
    reply = answered (R"({"action": "ping"})");
    EXPECT_EQ (reply["liveVersion"].toString(), "12.1.5");
    EXPECT_EQ (script.types().joinIntoString (" "), "hello hello");
}

TEST_F (LiveFunctionTest, AClosedEditorCompletesNothing)
{
    bridge->setPort (script.port());
    int completions = 0;
    // Four actions, each of which sends a first request: the command's get_tracks, the test
    // chain's hello, the ping's hello, and findTrack's get_tracks through TrackMatch.
    for (const auto* argument : { R"({"action": "command", "type": "get_tracks"})", R"({"action": "test"})",
                                  R"({"action": "ping"})", R"({"action": "findTrack"})" })
        live.call (json (argument), [&completions] (juce::var) { ++completions; });
    ASSERT_TRUE (script.loopback().waitForRequests (1, 10000));

    // The editor closes while the requests are still held; answers given after this must complete
    // nothing.
    open.reset();
    script.answerWith ([] (const juce::String&, const juce::var&) { return AnsweringLive::success ("{}"); });
    // get_tracks, hello, hello and get_tracks reach Live; the test's chain
    // stops with the closed editor.
    ASSERT_TRUE (script.loopback().waitForRequests (4, 10000));
    // All four results come back from the bridge, counted by the requester wrapper, yet none
    // reaches a completion.
    ASSERT_TRUE (pumpUntil ([&] { return *delivered == 4; }));
    EXPECT_EQ (completions, 0);
    EXPECT_EQ (script.types().joinIntoString (" "), "get_tracks hello hello get_tracks");
}
