/*
 * Carries queued requests to the script inside Live on one worker thread and ends each with one
 * Result. request() appends under queueLock and raises unfinished. run() takes the front request,
 * and transact connects if needed, sends in slices, reads until LiveReply::frame reports a whole
 * reply, then interprets it. Callbacks are posted to the message thread, and unfinished falls,
 * signalling wentIdle at zero. handOff stops the worker under queueLock, shuts the socket to wake
 * it and joins it; endUnsent then hands the queue's must-reach prefix to the script and fails the
 * rest. Status, port, folder and log share statusLock.
 */
#include "LiveBridge.h"

#include "BridgeSettings.h"
#include "LiveReply.h"
#include "RequestText.h"
#include "ScriptHandOff.h"
#include "ScriptInstaller.h"

#include <cerrno>
#include <optional>
#include <sys/socket.h>

namespace
{
// Sentences for failures set through fail or endUnsent, which leave refused false, so
// worthRetrying returns true for each of them.
const char* const bridgeClosed = "Bridge closed";
const char* const handedOffText = "Handed to Live as the bridge closed; Live carries it out without an answer.";
const char* const requestTooLarge = "Request too large";
const char* const sendFailed = "Could not send to Live; the connection was lost.";
const char* const noAnswer = "Live did not answer in time and may still carry the request out: look in Live before trying again.";
const char* const connectionLost = "The connection to Live was lost.";
const char* const peerClosed = "Live closed the connection.";
const char* const unreadable = "Live sent a reply that is not JSON text; the connection was closed.";

juce::String nestedTooDeeply()
{
    return "Live sent a reply nested deeper than " + juce::String (LiveBridge::maxReplyDepth)
         + " levels; the connection was closed.";
}

juce::String replyTooLarge()
{
    // Whole megabytes by integer division: 64 * 1024 * 1024 / (1024 * 1024) gives 64.
    return "Live sent a reply larger than " + juce::String (LiveBridge::maxReplyBytes / (1024 * 1024))
         + " MB; the connection was closed.";
}

juce::String notAnswering (int port)
{
    return "Live is not answering on port " + juce::String (port)
         + ". Is Live open with VelorinLive selected as a Control Surface?";
}

int millisecondsSince (juce::uint32 startMs)
{
    // Unsigned difference: correct across the counter's wrap.
    return static_cast<int> (juce::Time::getMillisecondCounter() - startMs);
}

juce::String envelopeFor (const LiveBridge::Request& request)
{
    return RequestText::envelope (request.type, request.params);
}
} // namespace

LiveBridge::LiveBridge (const Folders& foldersToUse)
    : juce::Thread ("Velorin Live bridge"),
      folders (foldersToUse)
{
    juce::String passedOver;
    // Whatever load returns is used even when passedOver is filled; the reason is only logged.
    const auto settings = BridgeSettings::load (settingsFile(), &passedOver);
    if (passedOver.isNotEmpty())
        log (settingsFile().getFullPathName() + " not read: " + passedOver);
    if (settings.scriptDirNotText)
        log (settingsFile().getFullPathName() + ": the Remote Scripts folder named there is not valid text;"
             " Live's default folder is used.");
    // Set before startThread, so the worker's first getPort already sees the loaded value.
    port = settings.port;
    customScriptDir = settings.customScriptDir;
    startThread (juce::Thread::Priority::low);
}

LiveBridge::~LiveBridge()
{
    handOff();
}

void LiveBridge::handOff()
{
    const std::lock_guard handing (handOffLock);
    {
        // Under the queue's lock: the worker looks at the stop as it takes a
        // request, so a request it took was taken before the stop.
        const juce::ScopedLock sl (queueLock);
        signalThreadShouldExit();
    }
    // shutdown wakes a worker blocked in a socket wait, and wakeEvent wakes one idling in its
    // two-second wait; both then reach a stop check.
    interruptTransaction();
    wakeEvent.signal();
    // -1 waits without limit: the worker must have ended, and put back any request it had not
    // written whole, before the queue is drained.
    stopThread (-1);

    std::deque<Request> left;
    {
        const juce::ScopedLock sl (queueLock);
        // The queue is emptied under the lock and drained outside it, so callbacks and the
        // hand-off I/O run with queueLock free; anything queued later is left for a later handOff.
        left.swap (pendingRequests);
    }
    endUnsent (std::move (left));
}

void LiveBridge::endUnsent (std::deque<Request> left)
{
    if (left.empty())
        return;

    // What comes before the last request that must reach Live goes too: it may
    // be the very change that request undoes.
    size_t toHand = 0;
    // Example: flags false, true, false, true, false give toHand 4; the first four are handed and
    // the fifth fails with "Bridge closed".
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i].mustReachLive)
            toHand = i + 1;

    juce::StringArray envelopes;
    juce::StringArray types;
    for (size_t i = 0; i < toHand; ++i)
    {
        envelopes.add (RequestText::envelope (left[i].type, left[i].params, true));
        types.add (left[i].type);
    }
    // The count returned is taken as how many leading envelopes reached the script. With toHand 0
    // the list is empty and nothing is logged.
    const auto handed = (size_t) ScriptHandOff::write (getPort(), envelopes, handOffLimitMs);
    if (toHand > 0)
        log (handed == toHand ? "Handed to Live unattended as the bridge closed: " + types.joinIntoString (", ")
                              : "Could hand only " + juce::String ((int) handed) + " of " + juce::String ((int) toHand)
                                    + " request(s) to Live as the bridge closed: " + types.joinIntoString (", "));

    // Each drained request ends here on the calling thread, not through callAsync. Indexes below
    // handed get handedOff; all others get "Bridge closed".
    for (size_t i = 0; i < left.size(); ++i)
    {
        Result ending;
        ending.handedOff = i < handed;
        ending.error = ending.handedOff ? handedOffText : bridgeClosed;
        if (left[i].callback)
            left[i].callback (ending);
    }

    // Each drained request was counted by request(), so all are subtracted at once and
    // waitUntilIdle can return.
    if ((unfinished -= (int) left.size()) == 0)
        wentIdle.signal();
}

// Wakes a worker that waits for the script, at once: the stop is looked at
// between slices, and a caller that must not wait for Live waits for no slice.
void LiveBridge::interruptTransaction()
{
    // Held so that the worker cannot replace or reset the socket while its handle is shut down.
    // The handle check skips a socket not yet opened.
    const std::lock_guard lock (socketLock);
    if (socket != nullptr && socket->getRawSocketHandle() >= 0)
        ::shutdown (socket->getRawSocketHandle(), SHUT_RDWR);
}

void LiveBridge::request (const juce::String& type, const juce::var& params, Callback callback, int timeoutMs,
                          bool mustReachLive)
{
    {
        const juce::ScopedLock sl (queueLock);
        // Raised under the same lock as the push, so handOff's swap sees each request together
        // with its count.
        ++unfinished;
        pendingRequests.push_back ({ type, params, std::move (callback), timeoutMs, mustReachLive });
    }

    wakeEvent.signal();
}

bool LiveBridge::waitUntilIdle (int timeoutMs)
{
    const auto startMs = juce::Time::getMillisecondCounter();

    while (isBusy())
    {
        const auto remaining = timeoutMs - millisecondsSince (startMs);

        if (remaining < 1)
            return false;

        // Waits at most 50 ms at a time and rechecks isBusy, so a count raised again is not
        // missed. Example: timeoutMs 120 with no signal waits 50, 50, then about 20.
        wentIdle.wait (juce::jmin (remaining, 50));
    }

    return true;
}

void LiveBridge::run()
{
    for (;;)
    {
        std::optional<Request> next;
        {
            // The stop is signalled under this lock too: once it has come, no
            // request is taken, and the destructor fails every one left, in order.
            const juce::ScopedLock sl (queueLock);

            if (threadShouldExit())
                break;

            if (! pendingRequests.empty())
            {
                next = std::move (pendingRequests.front());
                pendingRequests.pop_front();
            }
        }

        if (! next)
        {
            // With nothing queued, sleeps until request or handOff signals, or for 2 s, then looks
            // at the stop again.
            wakeEvent.wait (2000);
            continue;
        }

        bool written = false;
        auto result = transact (*next, written);

        // Stopped before it was written whole (the script drops a request cut
        // short): it is the queue's again, so that handOff sees it first in line.
        if (! written && threadShouldExit())
        {
            const juce::ScopedLock sl (queueLock);
            pendingRequests.push_front (std::move (*next));
            break;
        }

        if (next->callback)
            juce::MessageManager::callAsync ([callback = std::move (next->callback), result]
                                             { callback (result); });

        // Counted down only after posting, so when waitUntilIdle returns true, every finished
        // request's callback is already queued.
        if (--unfinished == 0)
            wentIdle.signal();
    }

    // endUnsent reaches the script through ScriptHandOff::write with only the port, not through
    // this socket.
    disconnect();
}

juce::String LiveBridge::ensureConnected()
{
    if (socket != nullptr && socket->isConnected())
        return {};

    // Atomic, so getStatus on another thread reads "connecting" while connect blocks for up to
    // connectTimeoutMs.
    linkState = connecting;
    {
        const std::lock_guard lock (socketLock);
        // A fresh socket per attempt, made under socketLock so that interruptTransaction never
        // reaches one being freed.
        socket = std::make_unique<juce::StreamingSocket>();
    }

    // connect runs outside socketLock, so a handOff during it is not held on the lock.
    if (socket->connect ("127.0.0.1", getPort(), connectTimeoutMs))
    {
        linkState = connected;
        return {};
    }

    disconnect();
    return notAnswering (getPort());
}

void LiveBridge::disconnect()
{
    const std::lock_guard lock (socketLock);
    if (socket != nullptr)
        socket->close();

    socket.reset();
    linkState = disconnected;
}

LiveBridge::Result LiveBridge::transact (const Request& request, bool& written)
{
    Result result;
    const auto startMs = juce::Time::getMillisecondCounter();
    const auto envelope = envelopeFor (request);

    // Measured in characters, not bytes. A request refused here never connects, and written stays
    // false.
    if (envelope.length() > maxRequestChars)
    {
        fail (request, result, requestTooLarge, startMs);
        return result;
    }

    if (const auto error = ensureConnected(); error.isNotEmpty())
    {
        fail (request, result, error, startMs);
        return result;
    }

    // A stop that came while connecting: nothing is written here, so that the
    // request goes back to the queue and is handed off whole, never both.
    if (threadShouldExit())
        return result;

    std::string reply;
    juce::var parsed;
    auto error = send (envelope, request.timeoutMs, startMs);
    // Set as soon as the send succeeds, before the reply is read: a stop during readReply then
    // fails the request instead of putting it back.
    written = error.isEmpty();

    if (error.isEmpty())
        error = readReply (request.timeoutMs, startMs, reply, parsed);

    if (error.isNotEmpty())
    {
        // Where the next reply would start is unknown: a new connection it is.
        disconnect();
        fail (request, result, error, startMs);
        return result;
    }

    // The reply's byte count is only logged; interpret reads the parsed value.
    return interpret (request, parsed, reply.size(), startMs);
}

juce::String LiveBridge::send (const juce::String& envelope, int timeoutMs, juce::uint32 startMs)
{
    // The socket turns non-blocking after the first read, and a peer that does
    // not read fills the kernel's buffers: write in pieces, watching the time
    // and the stop request between them. MSG_NOSIGNAL: a peer that went away
    // must give an error here, not a SIGPIPE that ends the host.
    const auto utf8 = envelope.toUTF8();
    const auto* bytes = utf8.getAddress();
    // sizeInBytes counts the terminating zero, hence the minus one.
    const auto size = utf8.sizeInBytes() - 1;

    for (size_t sent = 0; sent < size;)
    {
        // MSG_DONTWAIT keeps each call from blocking even before the socket has turned
        // non-blocking.
        const auto n = ::send (socket->getRawSocketHandle(), bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (n > 0)
        {
            sent += static_cast<size_t> (n);
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (threadShouldExit())
            return bridgeClosed;

        // A return of 0 with bytes left, or any errno but would-block, counts as a lost
        // connection; would-block alone waits for room.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return sendFailed;

        const auto remaining = timeoutMs - millisecondsSince (startMs);

        if (remaining < 1)
            return noAnswer;

        if (threadShouldExit())
            return bridgeClosed;

        // Bounded by one slice or the time left, so the stop is looked at at least every sliceMs.
        // Example: 1200 ms left waits 500.
        const auto ready = socket->waitUntilReady (false, juce::jmin (remaining, sliceMs));

        if (threadShouldExit())
            return bridgeClosed;

        if (ready < 0)
            return sendFailed;
    }

    return {};
}

juce::String LiveBridge::readReply (int timeoutMs, juce::uint32 startMs, std::string& reply, juce::var& parsed)
{
    for (;;)
    {
        // Counted from startMs, so time spent connecting and sending comes out of the reply's
        // share of timeoutMs.
        const auto remaining = timeoutMs - millisecondsSince (startMs);

        if (remaining < 1)
            return noAnswer;

        if (threadShouldExit())
            return bridgeClosed;

        if (! socket->isConnected())
            return connectionLost;

        const auto ready = socket->waitUntilReady (true, juce::jmin (remaining, sliceMs));

        if (threadShouldExit())
            return bridgeClosed;

        if (ready < 0)
            return connectionLost;

        if (ready == 0)
            continue;

        char buffer[8192];
        // Non-blocking read: it returns what is there instead of waiting for 8192 bytes.
        const auto n = socket->read (buffer, static_cast<int> (sizeof (buffer)), false);

        // After readiness, a result of 0 or less means the peer closed or interruptTransaction
        // shut the socket; the stop flag tells the two apart.
        if (n <= 0)
            return threadShouldExit() ? bridgeClosed : peerClosed;

        reply.append (buffer, static_cast<size_t> (n));

        // Checked after each chunk, so the buffer holds at most maxReplyBytes plus one read of
        // 8192 bytes.
        if (reply.size() > maxReplyBytes)
            return replyTooLarge();

        // The whole buffer is framed again after each read; needMore goes back for another slice,
        // so a reply split across reads is joined.
        switch (LiveReply::frame (reply, maxReplyDepth, parsed))
        {
            case LiveReply::Framing::needMore: continue;
            case LiveReply::Framing::nestedTooDeeply: return nestedTooDeeply();
            case LiveReply::Framing::unreadable: return unreadable;
            case LiveReply::Framing::complete: return {};
        }
    }
}

LiveBridge::Result LiveBridge::interpret (const Request& request, const juce::var& parsed, size_t replyBytes,
                                          juce::uint32 startMs)
{
    Result result;
    auto outcome = LiveReply::interpret (parsed);

    if (! outcome.ok)
    {
        fail (request, result, outcome.error, startMs);
        // Set after fail, which leaves it false, so only the script's own error answer marks a
        // failure as refused.
        result.refused = outcome.refused;
        return result;
    }

    result.ok = true;
    result.result = std::move (outcome.result);
    result.rttMs = millisecondsSince (startMs);
    log (request.type + " ok in " + juce::String (result.rttMs) + " ms (" + juce::String (replyBytes) + " bytes)");

    const juce::ScopedLock sl (statusLock);

    // Only a "hello" whose result is an object updates the versions; any other reply leaves them
    // as they were.
    if (request.type == "hello" && result.result.getDynamicObject() != nullptr)
    {
        liveVersion = result.result.getProperty ("live_version", {}).toString();
        remoteVersion = result.result.getProperty ("version", {}).toString();
    }

    lastError.clear();
    return result;
}

// result.refused and handedOff are not touched; interpret sets refused after this call.
void LiveBridge::fail (const Request& request, Result& result, const juce::String& text, juce::uint32 startMs)
{
    result.ok = false;
    result.result = juce::var();
    result.error = text;
    result.rttMs = millisecondsSince (startMs);

    {
        const juce::ScopedLock sl (statusLock);
        // Kept until a later success clears it in interpret.
        lastError = text;
    }

    log (request.type + " failed after " + juce::String (result.rttMs) + " ms: " + text);
}

void LiveBridge::log (const juce::String& line)
{
    const juce::ScopedLock sl (statusLock);
    logLines.append (line);
}

juce::StringArray LiveBridge::getLog() const
{
    const juce::ScopedLock sl (statusLock);
    juce::StringArray lines;

    // Copied under statusLock, so a log call from the worker cannot change the lines mid-copy.
    for (const auto& line : logLines.lines())
        lines.add (line);

    return lines;
}

LinkStatus LiveBridge::getStatus() const
{
    LinkStatus status;
    // Read once, so connected and status always agree.
    const auto state = linkState.load();
    juce::File custom;
    {
        const juce::ScopedLock sl (statusLock);
        status.liveVersion = liveVersion;
        status.remoteVersion = remoteVersion;
        status.lastError = lastError;
        status.port = port;
        custom = customScriptDir;
    }

    status.connected = state == connected;
    status.status = state == connected ? "connected" : state == connecting ? "connecting" : "disconnected";

    // An empty File means no custom folder. It is copied under the lock and the disk is read
    // outside it.
    const auto folder = custom == juce::File() ? defaultScriptDir() : custom;
    const ScriptInstaller installer (bundledScriptPackage());
    status.installedVersion = installer.installedVersion (folder);
    // Each call reads the installed version from disk; installed only means that version text is
    // not empty.
    status.installed = status.installedVersion.isNotEmpty();
    status.bundledVersion = installer.bundledVersion();
    status.scriptDir = folder.getFullPathName();
    status.defaultScriptDir = defaultScriptDir().getFullPathName();
    status.platform = LinkStatus::currentPlatform();
    return status;
}

int LiveBridge::getPort() const
{
    const juce::ScopedLock sl (statusLock);
    return port;
}

void LiveBridge::setPort (int newPort)
{
    {
        const juce::ScopedLock sl (statusLock);
        // Out-of-range values are clamped to BridgeSettings' bounds, not refused. An open socket
        // keeps its old port until the next connect.
        port = juce::jlimit (BridgeSettings::minPort, BridgeSettings::maxPort, newPort);
    }

    // Saved after the lock is left; saveSettings takes it again to copy the values.
    saveSettings();
}

bool LiveBridge::setScriptFolder (const juce::String& path, juce::String& error)
{
    // Saved, such a name would not read back as itself.
    if (! BridgeSettings::isText (path))
    {
        error = "The Remote Scripts folder's name is not valid text.";
        return false;
    }

    const auto folder = BridgeSettings::folderFrom (path);

    // On either refusal, customScriptDir and the settings file stay as they were.
    if (! folder)
    {
        error = "The Remote Scripts folder must be a full path: \"" + path.trim() + "\" is not one.";
        return false;
    }

    {
        const juce::ScopedLock sl (statusLock);
        customScriptDir = *folder;
    }

    saveSettings();
    return true;
}

juce::File LiveBridge::scriptDir() const
{
    const juce::ScopedLock sl (statusLock);
    // juce::File() is the empty path, the mark for Live's default folder.
    return customScriptDir == juce::File() ? defaultScriptDir() : customScriptDir;
}

juce::String LiveBridge::installedVersion() const
{
    return ScriptInstaller (bundledScriptPackage()).installedVersion (scriptDir());
}

bool LiveBridge::installScript (juce::String& error) const
{
    return ScriptInstaller (bundledScriptPackage()).install (scriptDir(), error);
}

juce::File LiveBridge::defaultScriptDir() const
{
    return ScriptInstaller::defaultRemoteScriptsFolder (folders.documents);
}

juce::File LiveBridge::settingsFile() const
{
    return BridgeSettings::fileIn (folders.productData);
}

void LiveBridge::saveSettings() const
{
    BridgeSettings settings;
    {
        const juce::ScopedLock sl (statusLock);
        settings.port = port;
        settings.customScriptDir = customScriptDir;
    }

    // The values are copied under the lock and written to disk outside it.
    settings.save (settingsFile());
}

bool LiveBridge::Result::worthRetrying() const
{
    // Success is never retried, and any failure without the script's answer is. Of the script's
    // own refusals, only the three that say the command never ran are retried.
    if (ok)
        return false;
    if (! refused)
        return true;
    // The script's own answers for a command it never ran, as it words them.
    return error.startsWith ("Live did not answer in time") || error.startsWith ("VelorinLive stopped before the command")
        || error.startsWith ("Live could not take the command");
}
