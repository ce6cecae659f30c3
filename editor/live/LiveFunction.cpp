/*
 * Dispatches the page's "velorinLive" calls by their "action" key. Some actions answer at once
 * from the bridge's status. Others queue Live requests and answer from their callbacks. The
 * find-track and experiment actions go to TrackMatch and LiveExperiment, which complete the call
 * themselves. Every bridge callback here is wrapped in whileAlive, so a reply that arrives after
 * the editor closed completes nothing.
 */
#include "LiveFunction.h"

#include "BridgeSettings.h"
#include "NativeCall.h"

#include <cmath>

namespace
{
using Result = LiveBridge::Result;
} // namespace

LiveFunction::LiveFunction (LiveBridge& l, LiveCalls::Requester r, LiveCalls::AliveToken a, TrackMatch& t,
                            LiveExperiment& e)
    : link (l), requester (std::move (r)), alive (std::move (a)), trackMatch (t), experiment (e)
{
}

void LiveFunction::call (const juce::var& argument, LiveCalls::Completion completion)
{
    // A missing or non-string action reads as an empty string and falls through to the
    // unknown-action reply.
    const auto action = argument["action"].toString();

    // status, install, setPort, experimentStatus and unknown actions complete at once; ping, test,
    // command, findTrack and the experiment's start and resolve complete later from their own
    // callbacks. A missing "hz" or "keep" reads as 0 or false.
    if (action == "status")
        completion (link.getStatus().toVar());
    else if (action == "ping")
        ping (std::move (completion));
    else if (action == "install")
        completion (install (argument));
    else if (action == "setPort")
        completion (setPort (argument));
    else if (action == "test")
        test (std::move (completion));
    else if (action == "findTrack")
        trackMatch.start (std::move (completion));
    else if (action == "experiment")
        experiment.start (argument["kind"].toString(), static_cast<double> (argument["hz"]), std::move (completion));
    else if (action == "experimentResolve")
        experiment.resolve (static_cast<bool> (argument["keep"]), std::move (completion));
    else if (action == "experimentStatus")
        completion (experiment.status());
    else if (action == "command")
        command (argument, std::move (completion));
    else
        completion ("Unknown action: " + action);
}

void LiveFunction::ping (LiveCalls::Completion completion)
{
    // Every ping is queued, but only the first of a batch sends a hello: with two pings waiting,
    // one hello answers both.
    pingsWaiting.push_back (std::move (completion));
    if (pingsWaiting.size() > 1)
        return;

    // Whatever the hello's outcome, the reply is the status after it.
    requester ("hello", {}, LiveCalls::whileAlive (alive, [this] (const Result&)
               {
                   // The batch is moved out before any call, so a completion that pings again
                   // starts a fresh batch with its own hello instead of joining this one.
                   auto waiting = std::move (pingsWaiting);
                   pingsWaiting.clear();
                   // One status, read after the hello has settled, is shared by every waiting
                   // call.
                   const auto status = link.getStatus().toVar();
                   for (auto& done : waiting)
                       done (status);
               }),
               helloTimeoutMs);
}

juce::var LiveFunction::install (const juce::var& argument)
{
    juce::String error;
    bool ok = true;

    // The folder changes only when "dir" is given; if that fails, the install is skipped and its
    // error is reported.
    if (NativeCall::isPresent (argument, "dir"))
        ok = link.setScriptFolder (argument["dir"].toString().trim(), error);

    if (ok)
        ok = link.installScript (error);

    // The install's outcome is added to the ordinary status object, with an empty installError on
    // success.
    auto reply = link.getStatus().toVar();
    reply.getDynamicObject()->setProperty ("installOk", ok);
    reply.getDynamicObject()->setProperty ("installError", ok ? juce::String() : error);
    return reply;
}

juce::var LiveFunction::setPort (const juce::var& argument)
{
    // "nan" or "inf" for a port leaves the port as it was.
    if (std::isfinite (static_cast<double> (argument["port"])))
        link.setPort (BridgeSettings::portFrom (argument["port"]));
    // Reaches the new port only when no connection is open: an open one is
    // kept until it drops.
    requester ("ping", {}, nullptr, pingTimeoutMs);
    // Read at once, so the status shows the port setting but not the ping's outcome.
    return link.getStatus().toVar();
}

void LiveFunction::test (LiveCalls::Completion completion)
{
    // hello, then get_session_info, then get_tracks; the first that fails
    // answers with its own outcome.
    requester ("hello", {}, LiveCalls::whileAlive (alive, [this, completion] (const Result& hello)
    {
        if (! hello.ok)
            return completion (LiveCalls::commandReply (hello));

        requester ("get_session_info", {}, LiveCalls::whileAlive (alive, [this, completion, hello] (const Result& session)
        {
            if (! session.ok)
                return completion (LiveCalls::commandReply (session));

            // Each step's lambda copies the earlier results, so the last one can put all three
            // into the reply.
            requester ("get_tracks", {}, LiveCalls::whileAlive (alive, [completion, hello, session] (const Result& tracks)
            {
                if (! tracks.ok)
                    return completion (LiveCalls::commandReply (tracks));

                auto reply = std::make_unique<juce::DynamicObject>();
                reply->setProperty ("ok", true);
                // The round trip reported is the hello's alone, not the total of the three
                // requests.
                reply->setProperty ("rttMs", hello.rttMs);
                reply->setProperty ("error", juce::String());
                reply->setProperty ("hello", hello.result);
                reply->setProperty ("session", session.result);
                reply->setProperty ("tracks", tracks.result);
                completion (juce::var (reply.release()));
            }), commandTimeoutMs);
        }), commandTimeoutMs);
    }), helloTimeoutMs);
}

void LiveFunction::command (const juce::var& argument, LiveCalls::Completion completion)
{
    // Type and params are passed through unchecked; the reply is the Result as commandReply shapes
    // it.
    requester (argument["type"].toString(), argument["params"],
               LiveCalls::whileAlive (alive, [completion] (const Result& r) { completion (LiveCalls::commandReply (r)); }),
               commandTimeoutMs);
}
