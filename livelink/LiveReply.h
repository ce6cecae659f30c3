// What the bridge makes of the bytes the script sent back, apart from the
// socket: when they hold a whole reply, and what that reply says.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

struct LiveReply
{
    enum class Framing
    {
        needMore,        ///< no whole object yet: read on
        nestedTooDeeply, ///< deeper than the limit: never parsed
        unreadable,      ///< never parsed: not UTF-8, or not JSON where the framework's parser would nest unseen
        complete         ///< parsed
    };

    /// Looks at everything received so far; `parsed` is set when complete.
    /// The framework's parser recurses once per level, so nesting beyond
    /// `depthLimit` is refused before it parses.
    static Framing frame (const std::string& received, int depthLimit, juce::var& parsed);

    struct Outcome
    {
        bool ok = false;    ///< status "success"
        juce::var result;   ///< the reply's "result" when ok
        juce::String error; ///< a sentence for the user when not ok
        bool refused = false; ///< status "error": the script answered that it did not do it
    };

    /// A parsed reply's meaning: {"status": "success", "result": any} or an
    /// error with the reply's "message" (a sentence of our own when it has none).
    static Outcome interpret (const juce::var& parsed);
};
