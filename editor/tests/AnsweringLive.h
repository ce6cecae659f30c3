// A real loopback listener in the place of the control-surface script: each
// request is answered with the reply text that the test's function gives for
// its type and params. An empty text holds the request (and the ones behind
// it, as the script answers in order) until the function gives a reply. The
// function runs on the peer's threads under a lock that answerWith() takes too,
// so a test swaps in a new function (with new values copied in) at any time.
#pragma once

#include "LoopbackPeer.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

class AnsweringLive
{
public:
    using Answer = std::function<std::string (const juce::String& type, const juce::var& params)>;

    explicit AnsweringLive (Answer first = {}) : answer (std::move (first)) {}

    void answerWith (Answer next)
    {
        const std::lock_guard<std::mutex> l (lock);
        answer = std::move (next);
    }

    int port() const { return peer.port(); }

    /// The types of the requests received so far, in order.
    juce::StringArray types() const
    {
        juce::StringArray list;
        for (const auto& request : peer.requests())
            list.add (parse (request).getProperty ("type", {}).toString());
        return list;
    }

    LoopbackPeer& loopback() { return peer; }

    static std::string success (const std::string& resultJson) { return R"({"status": "success", "result": )" + resultJson + "}"; }
    static std::string failure (const std::string& message) { return R"({"status": "error", "message": ")" + message + "\"}"; }

private:
    static juce::var parse (const std::string& request) { return juce::JSON::parse (juce::String::fromUTF8 (request.data(), (int) request.size())); }

    std::string replyTo (const juce::var& request)
    {
        const std::lock_guard<std::mutex> l (lock);
        return answer ? answer (request.getProperty ("type", {}).toString(), request.getProperty ("params", {})) : std::string();
    }

    std::mutex lock;
    Answer answer;
    // Last, so that its threads stop before the function they call goes.
    LoopbackPeer peer { [this] (LoopbackPeer::Connection& c)
    {
        while (auto request = c.readRequest())
        {
            const auto parsed = parse (*request);
            std::string reply;
            while ((reply = replyTo (parsed)).empty())
                if (! c.pause (2))
                    return;
            if (! c.send (reply))
                return;
        }
    } };
};
