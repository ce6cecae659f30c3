#include "LiveReply.h"

#include "JsonFront.h"
#include "ValidUtf8.h"

namespace
{
const char* const notAnObject = "Live sent something that is not a reply object.";
const char* const liveError = "Live reported an error.";

// Cheap test on the raw bytes before the whole buffer is decoded and parsed:
// the last byte that is not JSON white space must be '}', which never occurs
// inside a multi-byte UTF-8 sequence.
bool mayBeComplete (const std::string& bytes)
{
    for (auto i = bytes.size(); i > 0; --i)
    {
        const auto c = bytes[i - 1];

        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return c == '}';
    }

    return false;
}
} // namespace

LiveReply::Framing LiveReply::frame (const std::string& received, int depthLimit, juce::var& parsed)
{
    // JUCE's parser reads one object or array from the front and ignores
    // what follows; a reply cut inside a string fails and waits for more.
    if (! mayBeComplete (received))
        return Framing::needMore;

    // The framework decodes a stray byte as some ASCII character (0xA2 as
    // '"'), which would hide nesting from the count below. The script sends
    // ASCII only.
    if (! isValidUtf8 (received))
        return Framing::unreadable;

    const auto front = scanJsonFront (received, depthLimit);

    if (front.strayMinus)
        return Framing::unreadable;

    if (front.depth > depthLimit)
        return Framing::nestedTooDeeply;

    if (juce::JSON::parse (juce::String::fromUTF8 (received.data(), static_cast<int> (received.size())), parsed).wasOk())
        return Framing::complete;

    return Framing::needMore;
}

LiveReply::Outcome LiveReply::interpret (const juce::var& parsed)
{
    Outcome outcome;
    auto* object = parsed.getDynamicObject();

    if (object == nullptr)
    {
        outcome.error = notAnObject;
        return outcome;
    }

    if (object->getProperty ("status").toString() != "success")
    {
        // An empty message would reach the user as an empty note.
        const auto message = object->getProperty ("message").toString();
        outcome.error = message.isNotEmpty() ? message : juce::String (liveError);
        outcome.refused = object->getProperty ("status").toString() == "error";
        return outcome;
    }

    outcome.ok = true;
    outcome.result = object->getProperty ("result");
    return outcome;
}
