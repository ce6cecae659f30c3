#include "ScriptHandOff.h"

#include <cerrno>
#include <sys/socket.h>

namespace
{
int millisecondsSince (juce::uint32 startMs)
{
    return static_cast<int> (juce::Time::getMillisecondCounter() - startMs);
}

// Writes all of `text`, watching the time; false when it did not go out whole.
bool writeWhole (juce::StreamingSocket& socket, const juce::String& text, int limitMs, juce::uint32 startMs)
{
    const auto utf8 = text.toUTF8();
    const auto* bytes = utf8.getAddress();
    const auto size = utf8.sizeInBytes() - 1;

    for (size_t sent = 0; sent < size;)
    {
        // MSG_NOSIGNAL: a script that went away gives an error, not a SIGPIPE.
        const auto n = ::send (socket.getRawSocketHandle(), bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            sent += static_cast<size_t> (n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        const auto remaining = limitMs - millisecondsSince (startMs);
        if (remaining < 1 || socket.waitUntilReady (false, remaining) <= 0)
            return false;
    }
    return true;
}
} // namespace

namespace ScriptHandOff
{
int write (int port, const juce::StringArray& envelopes, int limitMs)
{
    if (envelopes.isEmpty())
        return 0;

    const auto startMs = juce::Time::getMillisecondCounter();
    juce::StreamingSocket socket;
    if (! socket.connect ("127.0.0.1", port, limitMs))
        return 0;

    int whole = 0;
    for (const auto& envelope : envelopes)
    {
        if (! writeWhole (socket, envelope, limitMs, startMs))
            break;
        ++whole;
    }
    // The script writes nothing back, so closing sends what is written and
    // then the end of the stream, after which the script closes its side.
    socket.close();
    return whole;
}
} // namespace ScriptHandOff
