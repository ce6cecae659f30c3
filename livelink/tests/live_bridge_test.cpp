// The bridge against real loopback peers written here, with the message loop
// pumped on the test's thread (which is JUCE's message thread).
#include "BridgeDrain.h"
#include "LiveBridge.h"
#include "LoopbackPeer.h"
#include "PumpUntil.h"
#include "SharedBridge.h"
#include "TempLinkFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <thread>

namespace
{
using Result = LiveBridge::Result;
using Connection = LoopbackPeer::Connection;

const std::string noAnswer = "Live did not answer in time and may still carry the request out: look in Live before trying again.";
const std::string peerClosed = "Live closed the connection.";
const std::string notAnObject = "Live sent something that is not a reply object.";
const std::string liveError = "Live reported an error.";
const std::string okReply = R"({"status": "success", "result": "again"})";
const std::string nestedTooDeeply = "Live sent a reply nested deeper than 512 levels; the connection was closed.";
const std::string unreadable = "Live sent a reply that is not JSON text; the connection was closed.";

std::string repeated (const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

std::string notAnswering (int port)
{
    return "Live is not answering on port " + std::to_string (port)
         + ". Is Live open with VelorinLive selected as a Control Surface?";
}

// Queues one request and pumps the message loop until its callback has run.
Result ask (LiveBridge& bridge, const juce::String& type, const juce::var& params, int timeoutMs)
{
    auto got = std::make_shared<std::optional<Result>>();
    bridge.request (type, params, [got] (const Result& r) { *got = r; }, timeoutMs);
    EXPECT_TRUE (pumpUntil ([&] { return got->has_value(); })) << "no result for " << type;
    return got->value_or (Result {});
}

std::string asJson (const juce::var& v)
{
    return v.isVoid() ? std::string() : juce::JSON::toString (v, true).toStdString();
}

std::string canonical (const std::string& json)
{
    return json.empty() ? json : asJson (juce::JSON::fromString (juce::String (json)));
}

std::string lastLogLine (const LiveBridge& bridge)
{
    const auto log = bridge.getLog();
    return log.isEmpty() ? std::string() : log[log.size() - 1].toStdString();
}

// "HH:MM:SS " and then the text.
bool isLogLine (const std::string& line, const std::string& text)
{
    static const std::regex stamp ("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ");
    return std::regex_search (line, stamp) && line.substr (9) == text;
}

std::string failedLine (const juce::String& type, const Result& r)
{
    return type.toStdString() + " failed after " + std::to_string (r.rttMs) + " ms: " + r.error.toStdString();
}

// Answers the n-th request of the whole peer with replies[n]; later ones with okReply.
LoopbackPeer::Behaviour answerInOrder (std::vector<std::string> replies, int delayMs = 0)
{
    auto next = std::make_shared<std::atomic<size_t>> (0);
    return [replies, delayMs, next] (Connection& c)
    {
        while (auto request = c.readRequest())
        {
            // As the script: no answer to a request handed over unattended.
            if (request->find ("\"unattended\": true") != std::string::npos)
                continue;
            const auto n = (*next)++;

            if (delayMs > 0 && ! c.pause (delayMs))
                return;

            if (! c.send (n < replies.size() ? replies[n] : okReply))
                return;
        }
    };
}

juce::var object (const char* json)
{
    return juce::JSON::parse (juce::String::fromUTF8 (json));
}

struct TestFolders : ::testing::Test
{
    TempLinkFolders home;
};

//==============================================================================
enum class PeerKind
{
    reply,   // sends the pieces, 60 ms apart
    garbage, // sends text that never completes a reply until the bridge hangs up
    silent,  // reads the request and never answers
    closes,  // reads the request and closes the connection
    nobody   // no listener on the port
};

struct PeerCase
{
    const char* name;
    PeerKind kind;
    std::vector<std::string> pieces;
    int timeoutMs;
    bool ok;
    std::string error;  // "@port" stands for the "not answering" text of the port
    std::string result; // JSON text; empty for void
    // Bounds that tell what ended the request (a reply, the connect attempt,
    // the time-out) with room for a loaded machine.
    int rttMin, rttMax;
    bool keepsConnection;
};

LoopbackPeer::Behaviour behaviourFor (const PeerCase& row)
{
    auto first = std::make_shared<std::atomic<bool>> (true);
    return [row, first] (Connection& c)
    {
        while (c.readRequest())
        {
            if (! first->exchange (false))
            {
                if (! c.send (okReply))
                    return;
                continue;
            }

            switch (row.kind)
            {
                case PeerKind::reply:
                    for (size_t i = 0; i < row.pieces.size(); ++i)
                        if ((i > 0 && ! c.pause (60)) || ! c.send (row.pieces[i]))
                            return;
                    break;

                case PeerKind::garbage:
                    while (c.send ("not a reply ") && c.pause (50)) {}
                    return;

                case PeerKind::silent:
                    c.waitUntilClosedByBridge (20000);
                    return;

                case PeerKind::closes:
                    c.close();
                    return;

                case PeerKind::nobody:
                    return;
            }
        }
    };
}

using BridgeAgainstPeers = TestFolders;

TEST_F (BridgeAgainstPeers, EachPeerBehaviourEndsInItsResultLogLineAndLinkState)
{
    const std::vector<PeerCase> cases = {
        { "a whole reply", PeerKind::reply, { R"({"status": "success", "result": {"tracks": [1, 2]}})" },
          10000, true, "", R"({"tracks": [1, 2]})", 0, 5000, true },
        { "three pieces with trailing white space", PeerKind::reply,
          { R"({"status": "succ)", R"(ess", "result": [1, )", "2]}  \r\n" },
          10000, true, "", "[1, 2]", 120, 5000, true },
        { "} inside a string at a piece edge", PeerKind::reply,
          { R"({"status": "success", "result": "a})", R"(b"})" },
          10000, true, "", R"("a}b")", 60, 5000, true },
        { "a complete reply that is no object", PeerKind::reply, { "[1, 2] {}" },
          10000, false, notAnObject, "", 0, 5000, true },
        { "error status with a message", PeerKind::reply, { R"({"status": "error", "message": "No track 7"})" },
          10000, false, "No track 7", "", 0, 5000, true },
        { "error status without a message", PeerKind::reply, { R"({"status": "error"})" },
          10000, false, liveError, "", 0, 5000, true },
        { "error status with an empty message", PeerKind::reply, { R"({"status": "error", "message": ""})" },
          10000, false, liveError, "", 0, 5000, true },
        { "no status", PeerKind::reply, { R"({"result": 1})" },
          10000, false, liveError, "", 0, 5000, true },
        { "success without a result", PeerKind::reply, { R"({"status": "success"})" },
          10000, true, "", "", 0, 5000, true },
        { "nesting at the bound", PeerKind::reply,
          { R"({"status": "success", "result": )" + repeated ("[", 511) + repeated ("]", 511) + "}" },
          10000, true, "", repeated ("[", 511) + repeated ("]", 511), 0, 5000, true },
        // Parsed as it stands, this one would overflow the worker's stack.
        { "nesting 100,000 deep", PeerKind::reply,
          { repeated (R"({"a":)", 100000) + "1" + repeated ("}", 100000) },
          10000, false, nestedTooDeeply, "", 0, 5000, false },
        // The framework's parser also reads texts in single quotes, where a
        // double quote starts no text.
        { "nesting behind a double quote in a single-quoted text", PeerKind::reply,
          { R"({"status": "success", "result": ['"', )" + repeated ("[", 100000) + repeated ("]", 100000) + "]}" },
          10000, false, nestedTooDeeply, "", 0, 5000, false },
        // The framework reads the stray byte 0xA2 as '"': the nesting sits
        // outside its strings but inside those of a count of bytes.
        { "nesting between stray bytes", PeerKind::reply,
          { R"({"status": "success", "result": [")" "\xa2" ", " + repeated ("[", 100000) + repeated ("]", 100000)
            + R"(, ")" "\xa2" R"("]})" },
          10000, false, unreadable, "", 0, 5000, false },
        // The framework's parser takes the '}' after the minus as a digit and
        // reads on into the nesting behind the end of a count of brackets.
        { "a minus without a digit", PeerKind::reply,
          { R"({"status": "success", "result": -}, "more": )" + repeated ("[", 100000) + repeated ("]", 100000) + "}" },
          10000, false, unreadable, "", 0, 5000, false },
        { "brackets inside single-quoted texts do not count", PeerKind::reply,
          { R"({"status": "success", "result": [')" + repeated ("[", 1000) + "']}" },
          10000, true, "", "[\"" + repeated ("[", 1000) + "\"]", 0, 5000, true },
        { "brackets inside strings do not count", PeerKind::reply,
          { R"({"status": "success", "result": ")" + repeated ("{[\\\"", 1000) + "\"}" },
          10000, true, "", std::string ("\"") + repeated ("{[\\\"", 1000) + "\"", 0, 5000, true },
        { "garbage until the time-out", PeerKind::garbage, {}, 800, false, noAnswer, "", 800, 2800, false },
        { "silence until the time-out", PeerKind::silent, {}, 800, false, noAnswer, "", 800, 2800, false },
        { "the peer closes", PeerKind::closes, {}, 10000, false, peerClosed, "", 0, 5000, false },
        { "nobody listening", PeerKind::nobody, {}, 10000, false, "@port", "", 0, 5000, false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        std::unique_ptr<LoopbackPeer> peer;

        if (row.kind != PeerKind::nobody)
            peer = std::make_unique<LoopbackPeer> (behaviourFor (row));

        const int port = peer != nullptr ? peer->port() : LoopbackPeer::unusedPort();
        const auto error = row.error == "@port" ? notAnswering (port) : row.error;

        LiveBridge bridge { home.folders() };
        bridge.setPort (port);
        const auto r = ask (bridge, "get_tracks", {}, row.timeoutMs);

        EXPECT_EQ (r.ok, row.ok);
        EXPECT_EQ (r.error.toStdString(), error);
        EXPECT_EQ (asJson (r.result), canonical (row.result));
        EXPECT_GE (r.rttMs, row.rttMin);
        EXPECT_LE (r.rttMs, row.rttMax);
        // Only the script's own error reply says that Live was left alone.
        const bool scriptSaidNo = row.kind == PeerKind::reply && row.pieces[0].find (R"("status": "error")") != std::string::npos;
        EXPECT_EQ (r.refused, scriptSaidNo);

        size_t replyBytes = 0;
        for (auto& piece : row.pieces)
            replyBytes += piece.size();

        const auto expectedLine = row.ok ? "get_tracks ok in " + std::to_string (r.rttMs) + " ms ("
                                               + std::to_string (replyBytes) + " bytes)"
                                         : failedLine ("get_tracks", r);
        EXPECT_TRUE (isLogLine (lastLogLine (bridge), expectedLine)) << lastLogLine (bridge);

        const auto status = bridge.getStatus();
        EXPECT_EQ (status.lastError.toStdString(), error);
        EXPECT_EQ (status.status, row.keepsConnection ? "connected" : "disconnected");

        if (peer == nullptr)
            continue;

        // The next request goes over the same connection when it was kept,
        // over a new one when it was dropped (a time-out, a closed peer).
        const auto next = ask (bridge, "get_tracks", {}, 2000);
        EXPECT_TRUE (next.ok) << next.error;
        EXPECT_EQ (asJson (next.result), R"("again")");
        EXPECT_EQ (peer->connections(), row.keepsConnection ? 1 : 2);
        EXPECT_TRUE (bridge.getStatus().lastError.isEmpty());
    }
}

TEST_F (BridgeAgainstPeers, SendsEachRequestAsOneSingleLineObjectWithNothingAfterIt)
{
    const struct
    {
        const char* type;
        juce::var params;
        const char* wire;
    } cases[] = {
        { "get_clip", object (R"({"track_index": 2, "name": "Bass \"1\"", "gain": 0.1})"),
          R"({"type": "get_clip", "params": {"track_index": 2, "name": "Bass \"1\"", "gain": 0.1}})" },
        { "rename", object (R"({"name": "Café ♪"})"), R"({"type": "rename", "params": {"name": "Café ♪"}})" },
        { "ping", juce::var(), R"({"type": "ping", "params": {}})" },
        { "ping", juce::var (42), R"({"type": "ping", "params": {}})" },
        { "ping", object ("[1, 2]"), R"({"type": "ping", "params": {}})" },
        { "", juce::var(), R"({"type": "", "params": {}})" },
    };

    LoopbackPeer peer (answerInOrder ({}));
    LiveBridge bridge { home.folders() };
    bridge.setPort (peer.port());
    std::string expectedStream;

    for (const auto& c : cases)
    {
        EXPECT_TRUE (ask (bridge, juce::String::fromUTF8 (c.type), c.params, 2000).ok);
        expectedStream += c.wire;
    }

    EXPECT_EQ (peer.receivedBytes(), expectedStream);
}

// A value that Live gave (a parameter's own number, saved to be put back)
// must reach it again as the very same double: every digit it needs is sent.
TEST_F (BridgeAgainstPeers, SendsEveryNumberWithTheDigitsItNeedsToComeBackExactly)
{
    std::vector<double> values { 0.92124232632665526, 0.37745254588650351, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0 * 1e-7,
                                 123456.78901234567, -0.0001234567890123456, 5e-324, 1.7976931348623157e308, 440.0, -4.0 };
    juce::Random random (7);
    for (int i = 0; i < 200; ++i)
        values.push_back (random.nextDouble() * std::pow (10.0, random.nextInt ({ -8, 9 })));

    LoopbackPeer peer (answerInOrder ({}));
    LiveBridge bridge { home.folders() };
    bridge.setPort (peer.port());
    for (const double value : values)
    {
        auto params = std::make_unique<juce::DynamicObject>();
        params->setProperty ("value", value);
        ASSERT_TRUE (ask (bridge, "set_device_parameter", juce::var (params.release()), 2000).ok);
    }

    const auto requests = peer.requests();
    ASSERT_EQ (requests.size(), values.size());
    const std::regex number (R"("value": ([^}]*)\})");
    for (size_t i = 0; i < values.size(); ++i)
    {
        std::smatch found;
        ASSERT_TRUE (std::regex_search (requests[i], found, number)) << requests[i];
        EXPECT_EQ (std::strtod (found[1].str().c_str(), nullptr), values[i]) << found[1].str();
        // Live's replies come back through the framework's reader: it must read
        // such text exactly too (the smallest subnormal aside, which it reads as 0).
        if (values[i] != 5e-324)
        {
            EXPECT_EQ ((double) juce::JSON::parse ("[" + juce::String (found[1].str()) + "]")[0], values[i]) << found[1].str();
        }
    }
}

TEST_F (BridgeAgainstPeers, TwoOwnersShareOneQueueAnsweredFirstInFirstOut)
{
    // The first reply is slow; the later requests wait longer than their own
    // time-outs in the queue, which does not count against them.
    LoopbackPeer peer ([] (Connection& c)
    {
        while (auto request = c.readRequest())
        {
            const auto type = juce::JSON::parse (juce::String (*request)).getProperty ("type", {}).toString();

            if (! c.pause (type == "a1" ? 400 : 20)
                || ! c.send (R"({"status": "success", "result": ")" + type.toStdString() + "\"}"))
                return;
        }
    });

    auto editorA = getSharedBridge (home.folders());
    auto editorB = getSharedBridge (home.folders());
    ASSERT_EQ (editorA, editorB);
    editorA->setPort (peer.port());

    std::vector<std::string> finished;
    const auto queue = [&] (LiveBridge& bridge, const char* type, int timeoutMs)
    {
        bridge.request (type, {}, [&finished, type] (const Result& r)
                        {
                            EXPECT_TRUE (r.ok) << type << ": " << r.error;
                            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
                            finished.push_back (type);
                        },
                        timeoutMs);
    };

    queue (*editorA, "a1", 2000);
    queue (*editorB, "b1", 300);
    queue (*editorA, "a2", 300);
    queue (*editorB, "b2", 300);
    ASSERT_TRUE (pumpUntil ([&] { return finished.size() == 4; }));

    const std::vector<std::string> order { "a1", "b1", "a2", "b2" };
    EXPECT_EQ (finished, order);
    ASSERT_EQ (peer.requests().size(), 4u);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_NE (peer.requests()[i].find ("\"" + order[i] + "\""), std::string::npos);
    EXPECT_EQ (peer.connections(), 1);

    // The slot keeps no bridge alive; the next first owner gets a new one,
    // which reads the port that setPort saved.
    std::weak_ptr<LiveBridge> slot = editorA;
    editorA.reset();
    EXPECT_FALSE (slot.expired());
    editorB.reset();
    EXPECT_TRUE (slot.expired());
    EXPECT_EQ (getSharedBridge (home.folders())->getPort(), peer.port());
}

// The last window's release: what it asked of Live (an experiment's put-back)
// still goes out, on the drain's thread, while the releasing thread goes on.
// At the drain's bound, what must reach Live is handed to the script
// unattended, with what is queued before it; the rest fails.
TEST_F (BridgeAgainstPeers, TheLastReleaseLetsWhatWasAskedGoOutWithoutWaitingForLive)
{
    const struct
    {
        const char* what;
        int answerAfterMs;
        bool lastMustReachLive;
        size_t reachingLive;
        std::vector<std::string> endings; // of the three requests
    } cases[] = {
        { "Live answers within the bound", 200, true, 3, { "ok", "ok", "ok" } },
        { "Live holds the first one past the bound", 60000, false, 1, { "Bridge closed", "Bridge closed", "Bridge closed" } },
        { "Live holds the first one past the bound, the last must reach Live", 60000, true, 3,
          { "Bridge closed", "handed off", "handed off" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LoopbackPeer peer (answerInOrder ({}, c.answerAfterMs));

        std::mutex endingsLock; // the failures at the end arrive on the drain's thread
        std::vector<std::string> endings;
        auto bridge = getSharedBridge (home.folders());
        bridge->setPort (peer.port());
        for (int i = 0; i < 3; ++i)
            bridge->request ("put_back", {}, [&] (const Result& r)
                             {
                                 const std::lock_guard lock (endingsLock);
                                 endings.push_back (r.ok ? "ok" : r.handedOff ? "handed off" : r.error.toStdString());
                             }, 30000, c.lastMustReachLive && i == 2);
        ASSERT_TRUE (peer.waitForRequests (1, 5000));

        const auto start = juce::Time::getMillisecondCounter();
        bridge.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u) << "the release waited for Live";

        // Each one answered, or ended as the drain destroyed the bridge at its bound.
        ASSERT_TRUE (pumpUntil ([&]
        {
            const std::lock_guard lock (endingsLock);
            return endings.size() == 3;
        }));
        EXPECT_LE (juce::Time::getMillisecondCounter() - start, (juce::uint32) BridgeDrain::limitMs + 2000);
        {
            // The one in flight ends on the message thread, after the others.
            const std::lock_guard lock (endingsLock);
            std::sort (endings.begin(), endings.end());
            auto expected = c.endings;
            std::sort (expected.begin(), expected.end());
            EXPECT_EQ (endings, expected);
        }
        EXPECT_TRUE (peer.waitForRequests (c.reachingLive, 5000));
        EXPECT_EQ (peer.requests().size(), c.reachingLive);
    }
}

// A host may quit right after it closed the window: the framework's shutdown
// of the plug-in waits for nothing from Live (inside Live it holds Live's main
// thread); what must reach Live is handed to the script unattended.
TEST_F (BridgeAgainstPeers, AHostThatQuitsRightAfterTheLastReleaseStillSendsWhatWasAsked)
{
    for (const auto answerAfterMs : { 200, 60000 })
    {
        SCOPED_TRACE (answerAfterMs);
        LoopbackPeer peer (answerInOrder ({}, answerAfterMs));

        juce::ChildProcess host;
        ASSERT_TRUE (host.start (juce::StringArray { VELORIN_BRIDGE_QUIT_HELPER, juce::String (peer.port()),
                                                     home.root().getFullPathName(), "3" }));
        const auto said = host.readAllProcessOutput();
        ASSERT_TRUE (host.waitForProcessToFinish (10000)) << "the host hung as it quit";
        EXPECT_EQ (host.getExitCode(), 0u);
        EXPECT_TRUE (said.startsWith ("held ")) << said;
        EXPECT_LT (said.fromFirstOccurrenceOf ("held ", false, false).getIntValue(), BridgeDrain::limitMs);
        EXPECT_TRUE (peer.waitForRequests (3, 5000));
        EXPECT_EQ (peer.requests().size(), 3u);
    }
}

// The framework may start again in the same process (a host that removed
// every instance adds one): the drain comes back with it, so a release lets
// what was asked go out and be answered, as before the first shutdown.
TEST_F (BridgeAgainstPeers, AfterTheFrameworkStartedAgainTheDrainWorksAgain)
{
    LoopbackPeer peer (answerInOrder ({}, 50));
    juce::ChildProcess host;
    ASSERT_TRUE (host.start (juce::StringArray { VELORIN_BRIDGE_QUIT_HELPER, juce::String (peer.port()),
                                                 home.root().getFullPathName(), "3", "again" }));
    const auto said = host.readAllProcessOutput();
    ASSERT_TRUE (host.waitForProcessToFinish (20000)) << "the host hung as it quit";
    EXPECT_EQ (host.getExitCode(), 0u);
    EXPECT_TRUE (said.startsWith ("answered 3\n")) << said;
    // The first lifetime's request may or may not have gone out before its
    // shutdown; the three asked after it all have.
    const auto requests = peer.requests();
    EXPECT_EQ (std::count_if (requests.begin(), requests.end(),
                              [] (const std::string& r) { return r.find ("\"ask_") != std::string::npos; }),
               3);
}

// A library unloaded without the framework's shutdown runs only its static
// destructors, which on the product's platform hold the loader's lock: none
// of them may wait for the drain, so the process ends at once although Live
// never answers.
TEST_F (BridgeAgainstPeers, StaticDestructorsNeverWaitForTheDrain)
{
    LoopbackPeer peer (answerInOrder ({}, 60000));
    juce::ChildProcess host;
    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (host.start (juce::StringArray { VELORIN_BRIDGE_QUIT_HELPER, juce::String (peer.port()),
                                                 home.root().getFullPathName(), "3", "unloaded-without-shutdown" }));
    ASSERT_TRUE (host.waitForProcessToFinish (BridgeDrain::limitMs + 10000)) << "the host hung as it quit";
    EXPECT_EQ (host.getExitCode(), 0u);
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) BridgeDrain::limitMs)
        << "a static destructor waited for the drain";
}

TEST_F (BridgeAgainstPeers, HelloSetsTheVersionsAndEveryOutcomeSetsOrClearsTheLastError)
{
    LoopbackPeer peer (answerInOrder ({
        R"({"status": "success", "result": {"live_version": "12.1.5", "version": "0.1.0"}})",
        R"({"status": "success", "result": "hello, but not an object"})",
        R"({"status": "success", "result": {"live_version": "1", "version": "2"}})",
        R"({"status": "error", "message": "No song"})",
        R"({"status": "success", "result": null})",
    }));
    LiveBridge bridge { home.folders() };
    bridge.setPort (peer.port());

    const struct
    {
        const char* type;
        const char* lastError;
    } steps[] = { { "hello", "" }, { "hello", "" }, { "ping", "" }, { "get_tracks", "No song" }, { "get_tracks", "" } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.type);
        ask (bridge, step.type, {}, 2000);
        const auto status = bridge.getStatus();
        EXPECT_EQ (status.liveVersion, "12.1.5");
        EXPECT_EQ (status.remoteVersion, "0.1.0");
        EXPECT_EQ (status.lastError, step.lastError);
        EXPECT_TRUE (status.connected);
    }
}

//==============================================================================
TEST_F (BridgeAgainstPeers, DestructionFailsTheRequestInFlightAndThenEveryQueuedOneInOrder)
{
    LoopbackPeer peer ([] (Connection& c)
    {
        if (c.readRequest())
            c.waitUntilClosedByBridge (20000);
    });

    auto bridge = std::make_unique<LiveBridge> (home.folders());
    bridge->setPort (peer.port());

    struct Ending
    {
        std::string type;
        Result result;
        std::thread::id thread;
    };
    std::vector<Ending> endings; // written by the destroying thread, then read here after join
    const auto record = [&endings] (const char* type)
    {
        return [&endings, type] (const Result& r) { endings.push_back ({ type, r, std::this_thread::get_id() }); };
    };

    bridge->request ("in_flight", {}, record ("in_flight"), 30000);
    ASSERT_TRUE (peer.waitForRequests (1, 5000));

    const char* queued[] = { "q1", "q2", "q3", "q4" };
    for (auto* type : queued)
        bridge->request (type, {}, record (type), 30000);

    std::thread::id destroyer;
    int destroyMs = -1;
    std::thread closing ([&]
    {
        destroyer = std::this_thread::get_id();
        const auto start = juce::Time::getMillisecondCounter();
        bridge.reset();
        destroyMs = static_cast<int> (juce::Time::getMillisecondCounter() - start);
    });
    closing.join();

    // The worker gives up at the end of its current 500 ms read slice, long
    // before the request's own 30 s.
    EXPECT_LE (destroyMs, 5000);

    // The queued ones ended at once on the destroying thread, before it returned.
    ASSERT_EQ (endings.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (endings[i].type, queued[i]);
        EXPECT_FALSE (endings[i].result.ok);
        EXPECT_EQ (endings[i].result.error, "Bridge closed");
        EXPECT_EQ (endings[i].result.rttMs, 0);
        EXPECT_EQ (endings[i].thread, destroyer);
    }

    // The one in flight was posted to the message thread like any result.
    ASSERT_TRUE (pumpUntil ([&] { return endings.size() == 5; }));
    EXPECT_EQ (endings[4].type, "in_flight");
    EXPECT_EQ (endings[4].result.error, "Bridge closed");
    EXPECT_EQ (endings[4].thread, std::this_thread::get_id());
}

TEST_F (BridgeAgainstPeers, TheLogKeepsTheNewest300Lines)
{
    const int port = LoopbackPeer::unusedPort();
    LiveBridge bridge { home.folders() };
    bridge.setPort (port);

    // Without callbacks: carried out and logged, nothing posted.
    for (int i = 0; i < 305; ++i)
        bridge.request ("r" + juce::String (i), {}, nullptr, 2000);

    ASSERT_TRUE (pumpUntil ([&] { return lastLogLine (bridge).find (" r304 failed") != std::string::npos; }, 30000));

    const auto log = bridge.getLog();
    ASSERT_EQ (log.size(), 300);
    const std::regex line ("^\\d\\d:\\d\\d:\\d\\d r(\\d+) failed after \\d+ ms: (.*)$");

    for (int i = 0; i < log.size(); ++i)
    {
        std::smatch m;
        const auto text = log[i].toStdString();
        ASSERT_TRUE (std::regex_match (text, m, line)) << text;
        EXPECT_EQ (m[1].str(), std::to_string (i + 5));
        EXPECT_EQ (m[2].str(), notAnswering (port));
    }
}

//==============================================================================
// The script answers a request of more than 1,048,576 characters several
// times; the bridge must refuse it before it touches the connection.
TEST_F (BridgeAgainstPeers, RequestsAreLimitedByCharactersNotBytes)
{
    const std::string prefix = R"({"type": "big", "params": {"s": ")";
    const std::string suffix = R"("}})";

    const struct
    {
        const char* name;
        const char* character; // UTF-8
        int overLimit;
        bool sent;
    } cases[] = {
        { "ASCII at the limit", "x", 0, true },
        { "ASCII one over the limit", "x", 1, false },
        { "two-byte characters at the limit", "\xc3\xa9", 0, true },
        { "four-byte characters one over the limit", "\xf0\x9f\x98\x80", 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto count = LiveBridge::maxRequestChars + c.overLimit - static_cast<int> (prefix.size() + suffix.size());
        std::string text;
        for (int i = 0; i < count; ++i)
            text += c.character;

        auto params = std::make_unique<juce::DynamicObject>();
        params->setProperty ("s", juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));

        LoopbackPeer peer (answerInOrder ({}));
        LiveBridge bridge { home.folders() };
        bridge.setPort (peer.port());
        const auto r = ask (bridge, "big", juce::var (params.release()), 20000);

        if (c.sent)
        {
            EXPECT_TRUE (r.ok) << r.error;
            ASSERT_EQ (peer.requests().size(), 1u);
            EXPECT_EQ (peer.requests()[0], prefix + text + suffix);
        }
        else
        {
            EXPECT_FALSE (r.ok);
            EXPECT_EQ (r.error, "Request too large");
            EXPECT_EQ (bridge.getStatus().lastError, "Request too large");
            EXPECT_TRUE (isLogLine (lastLogLine (bridge), failedLine ("big", r)));
            EXPECT_EQ (peer.connections(), 0);
        }

        // Whatever happened, the connection still pairs replies with requests.
        const auto after = ask (bridge, "small", {}, 2000);
        EXPECT_TRUE (after.ok);
        EXPECT_EQ (peer.requests().back(), R"({"type": "small", "params": {}})");
        EXPECT_EQ (peer.connections(), 1);
    }
}

TEST_F (BridgeAgainstPeers, AReplyThatNeverEndsIsCutOffAt64MiB)
{
    LoopbackPeer peer ([] (Connection& c)
    {
        if (! c.readRequest())
            return;
        const std::string chunk (1 << 20, 'x');
        while (c.send (chunk)) {}
    });
    LiveBridge bridge { home.folders() };
    bridge.setPort (peer.port());

    const auto r = ask (bridge, "get_tracks", {}, 60000);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "Live sent a reply larger than 64 MB; the connection was closed.");
    EXPECT_LT (r.rttMs, 60000); // the cap ended it, not the time-out
    EXPECT_EQ (bridge.getStatus().status, "disconnected");
}

//==============================================================================
// About 4 MB, close to the most the request limit allows.
juce::var largeParams()
{
    std::string text;
    for (int i = 0; i < 1'040'000; ++i)
        text += "\xf0\x9f\x98\x80";

    auto params = std::make_unique<juce::DynamicObject>();
    params->setProperty ("s", juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    return juce::var (params.release());
}

// Answers the first request as soon as its first bytes are in and leaves the
// rest unread, so the kernel's buffers are full when the next request is
// written; then reads again after `readAgainAfterMs`, or never when it is < 0.
LoopbackPeer::Behaviour fillsTheBuffersThenReadsAfter (int readAgainAfterMs)
{
    return [readAgainAfterMs] (Connection& c)
    {
        if (! c.readBytes (1) || ! c.send (okReply))
            return;

        if (readAgainAfterMs < 0 || ! c.pause (readAgainAfterMs))
        {
            while (c.pause (100)) {}
            return;
        }

        if (c.readRequest() && c.readRequest())
            c.send (okReply);
    };
}

TEST_F (BridgeAgainstPeers, ALargeRequestToAPeerThatDoesNotReadWaitsEndsOrStops)
{
    const auto params = largeParams();
    const auto firstRequestSent = [] (LiveBridge& bridge, const juce::var& p)
    {
        ASSERT_TRUE (ask (bridge, "large", p, 20000).ok);
    };

    {
        SCOPED_TRACE ("the peer reads late: every byte arrives");
        LoopbackPeer peer (fillsTheBuffersThenReadsAfter (500), 4096);
        LiveBridge bridge { home.folders() };
        bridge.setPort (peer.port());
        firstRequestSent (bridge, params);
        const auto r = ask (bridge, "large", params, 20000);
        EXPECT_TRUE (r.ok) << r.error;
        ASSERT_EQ (peer.requests().size(), 2u);
        EXPECT_EQ (peer.requests()[1], peer.requests()[0]);
        EXPECT_GT (peer.requests()[1].size(), 4'000'000u);
    }

    {
        SCOPED_TRACE ("the peer never reads: the time-out ends the write");
        LoopbackPeer peer (fillsTheBuffersThenReadsAfter (-1), 4096);
        LiveBridge bridge { home.folders() };
        bridge.setPort (peer.port());
        firstRequestSent (bridge, params);
        // Longer than one slice and the building of the request's text
        // (tens of milliseconds), so that the write waits more than once
        // before the time-out ends it.
        constexpr int timeoutMs = LiveBridge::sliceMs + 250;
        const auto r = ask (bridge, "large", params, timeoutMs);
        EXPECT_EQ (r.error.toStdString(), noAnswer);
        EXPECT_GE (r.rttMs, timeoutMs);
        EXPECT_LE (r.rttMs, timeoutMs + 2000);
        EXPECT_EQ (bridge.getStatus().status, "disconnected");
    }

    {
        SCOPED_TRACE ("the peer never reads: destruction stops the write");
        LoopbackPeer peer (fillsTheBuffersThenReadsAfter (-1), 4096);
        auto bridge = std::make_unique<LiveBridge> (home.folders());
        bridge->setPort (peer.port());
        auto first = std::make_shared<std::optional<Result>>();
        auto got = std::make_shared<std::optional<Result>>();
        bridge->request ("large", params, [first] (const Result& r) { *first = r; }, 20000);
        bridge->request ("large", params, [got] (const Result& r) { *got = r; }, 60000);
        ASSERT_TRUE (pumpUntil ([&] { return first->has_value(); }));
        ASSERT_TRUE ((*first)->ok) << (*first)->error;

        // Wherever the stop finds the worker, from the take to deep in the
        // write, the request ends at once, long before its 60 s: a request
        // not written whole is the queue's again, and ends with it.
        const auto start = juce::Time::getMillisecondCounter();
        bridge.reset();
        EXPECT_LE (juce::Time::getMillisecondCounter() - start, 5000u);
        ASSERT_TRUE (pumpUntil ([&] { return got->has_value(); }));
        EXPECT_EQ ((*got)->error, "Bridge closed");
    }
}

TEST_F (BridgeAgainstPeers, AConnectionClosedWhileIdleFailsTheNextRequestOnlyAndNeverRaisesSigpipe)
{
    std::atomic<bool> closed { false };
    auto first = std::make_shared<std::atomic<bool>> (true);
    LoopbackPeer peer ([&closed, first] (Connection& c)
    {
        const bool isFirst = first->exchange (false);
        while (c.readRequest())
        {
            if (! c.send (okReply))
                return;
            if (isFirst)
            {
                c.close();
                closed = true;
                return;
            }
        }
    });
    LiveBridge bridge { home.folders() };
    bridge.setPort (peer.port());
    ASSERT_TRUE (ask (bridge, "small", {}, 2000).ok);
    ASSERT_TRUE (pumpUntil ([&] { return closed.load(); }));

    const auto r = ask (bridge, "large", largeParams(), 5000);
    EXPECT_FALSE (r.ok);
    EXPECT_TRUE (r.error == "Live closed the connection." || r.error == "The connection to Live was lost."
                 || r.error == "Could not send to Live; the connection was lost.")
        << r.error;

    EXPECT_TRUE (ask (bridge, "small", {}, 2000).ok);
    EXPECT_EQ (peer.connections(), 2);
}
} // namespace
