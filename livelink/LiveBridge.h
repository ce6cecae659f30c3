// The native side's only road to Ableton Live: one worker thread per process
// carries requests, one at a time and first in first out, over a loopback TCP
// connection to the control-surface script inside Live, and hands each result
// back to the message thread.
//
// Wire: each message is the UTF-8 text of one JSON object, with no delimiter
// and no length prefix. Requests are {"type": name, "params": object}; replies
// are {"status": "success", "result": any} or {"status": "error",
// "message": text}. One reply per request, in order; never more than one
// request outstanding on the connection.
#pragma once

#include "LinkStatus.h"
#include "TimestampedLog.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class LiveBridge final : private juce::Thread
{
public:
    /// The outcome of one request; every request ends in exactly one.
    struct Result
    {
        bool ok = false;     ///< the script answered with status "success"
        juce::var result;    ///< the reply's "result"; void when absent or on failure
        juce::String error;  ///< a sentence for the user; empty on success
        int rttMs = 0;       ///< from the worker taking the request to its end; 0 if it never ran
        /// The script answered with an error, so Live was left as it was. A
        /// failure without an answer (a time-out, a lost connection) may
        /// still have been carried out.
        bool refused = false;
        /// The bridge went before the request's turn and handed it to the
        /// script unattended (see handOff): Live carries it out when its main
        /// thread comes, and no answer will tell.
        bool handedOff = false;

        /// Live did not take the request for certain and asking again is
        /// safe for a request that checks before it changes anything: no
        /// answer came (a time-out, a lost or closed connection), or the
        /// script answered that it never ran it (Live's main thread did not
        /// take it in time, or the script stopped first).
        bool worthRetrying() const;
    };

    using Callback = std::function<void (const Result&)>;

    struct Request
    {
        juce::String type;
        juce::var params;   ///< sent when it is an object, else {} is sent
        Callback callback;  ///< may be empty: the request is still carried out and logged
        int timeoutMs = 0;  ///< from the worker taking it to a complete reply, connecting included
        /// Must reach Live even when the bridge goes before its turn (a
        /// put-back): see handOff.
        bool mustReachLive = false;
    };

    enum LinkState : int
    {
        disconnected = 0,
        connecting = 1,
        connected = 2
    };

    /// The script answers a request longer than this (in characters) several
    /// times over, which would shift every later reply on the connection onto
    /// the wrong request; such a request is refused before any I/O.
    static constexpr int maxRequestChars = 1024 * 1024;
    /// A peer that keeps sending cannot make the worker hold more than this.
    static constexpr size_t maxReplyBytes = 64 * 1024 * 1024;
    /// Deeper replies are refused before parsing: the parser recurses once per
    /// level and would overflow the worker's stack. The script's replies are
    /// a few levels deep.
    static constexpr int maxReplyDepth = 512;
    static constexpr int maxLogLines = 300;
    static constexpr int connectTimeoutMs = 1500;
    /// How long the script waits for Live's main thread to take a command
    /// (its COMMAND_TIMEOUT_S). One not taken by then is refused and
    /// never runs; one taken runs to its end and is answered after it.
    static constexpr int scriptWaitMs = 8000;
    /// What a command taken just before the script's wait ends is given to
    /// run on Live's main thread and answer.
    static constexpr int commandRunMs = 5000;
    /// The time-out of every command that runs on Live's main thread:
    /// connecting, the script's wait, then the command's own run. The bridge
    /// never gives up while the script may still start the command, so a
    /// failure means Live did not carry it out and will not; only a command
    /// that Live took and runs for longer than commandRunMs outlasts it.
    static constexpr int liveCommandTimeoutMs = connectTimeoutMs + scriptWaitMs + commandRunMs;
    /// The longest wait between two looks at the stop request during a transaction.
    static constexpr int sliceMs = 500;
    /// The longest handOff holds its caller connecting to the script and
    /// writing to it, on loopback, where it takes well under a millisecond.
    static constexpr int handOffLimitMs = 40;

    /// The per-user folders the link works in.
    struct Folders
    {
        juce::File productData; ///< holds the settings file, "live-bridge.json"
        juce::File documents;   ///< holds Live's default Remote Scripts folder
    };

    /// Reads the settings file, then starts the worker at low priority. No
    /// connection is opened before the first request.
    explicit LiveBridge (const Folders&);

    /// handOff(), then the bridge is gone.
    ~LiveBridge() override;

    /// Queues a request; never blocks on I/O and cannot fail. Any thread. The
    /// callback runs on the message thread, in the order requests finished.
    /// mustReachLive: see handOff.
    void request (const juce::String& type, const juce::var& params, Callback callback, int timeoutMs,
                  bool mustReachLive = false);

    /// Ends the bridge's work now, waiting for Live in nothing: inside Live the
    /// caller may be Live's own main thread, which every command the script
    /// runs needs. The worker stops at once (a request in flight fails with
    /// "Bridge closed" through the message thread; the script has it and runs
    /// it all the same). The queue up to its last request that must reach
    /// Live, in order, is written to the script on a new connection, marked
    /// unattended: the script runs it when Live's main thread comes and
    /// answers nothing; each such request ends with handedOff. What the
    /// script did not take within handOffLimitMs, and every request after
    /// the last that must reach Live, fails with "Bridge closed". Every
    /// ending here is given on the calling thread: callbacks must check that
    /// their owner still lives. Any thread; again later, it ends only what was
    /// queued since.
    void handOff();

    /// Waits until no request is queued or in flight, at most timeoutMs.
    /// True when the bridge went idle. Any thread but the message thread
    /// (a callback posted there is not needed for it to go idle).
    bool waitUntilIdle (int timeoutMs);

    /// True while a request is queued or in flight.
    bool isBusy() const noexcept { return unfinished.load() > 0; }

    /// The bridge log, oldest line first: "HH:MM:SS " and the text.
    juce::StringArray getLog() const;

    /// Adds a line of the caller's to the bridge log. Any thread.
    void addToLog (const juce::String& line) { log (line); }

    /// The folders this bridge was made with.
    const Folders& getFolders() const noexcept { return folders; }

    /// Built anew on each call; reads the installed script from disk.
    LinkStatus getStatus() const;

    int getPort() const;

    /// Clamps to 1024..65535 and saves the settings. An open connection is kept;
    /// the next connection goes to the new port. Message thread.
    void setPort (int newPort);

    /// Chooses the Remote Scripts folder: empty text for Live's default one,
    /// else a full path. Saves the settings. A relative path, or a name that is
    /// not text, is refused with a sentence in `error` and changes nothing.
    /// Message thread.
    bool setScriptFolder (const juce::String& path, juce::String& error);

    /// The Remote Scripts folder in use.
    juce::File scriptDir() const;

    /// See ScriptInstaller::installedVersion; reads the disk.
    juce::String installedVersion() const;

    /// Installs the embedded script into scriptDir(). Message thread.
    bool installScript (juce::String& error) const;

    /// <documents>/Ableton/User Library/Remote Scripts
    juce::File defaultScriptDir() const;
    /// <product data>/live-bridge.json
    juce::File settingsFile() const;

    /// Writes the port and folder; failures leave only the values in memory.
    void saveSettings() const;

private:
    void run() override;

    // The steps of one request on the worker: send it, read the reply, make
    // it a Result. send and readReply give an error text, empty on success.
    // `written`: the whole request went out to the script.
    Result transact (const Request&, bool& written);
    juce::String send (const juce::String& envelope, int timeoutMs, juce::uint32 startMs);
    juce::String readReply (int timeoutMs, juce::uint32 startMs, std::string& reply, juce::var& parsed);
    Result interpret (const Request&, const juce::var& parsed, size_t replyBytes, juce::uint32 startMs);
    juce::String ensureConnected();
    void disconnect();
    void interruptTransaction();
    void endUnsent (std::deque<Request> left);
    void fail (const Request&, Result&, const juce::String& text, juce::uint32 startMs);
    void log (const juce::String& line);

    const Folders folders;

    juce::CriticalSection queueLock;
    std::deque<Request> pendingRequests;
    juce::WaitableEvent wakeEvent;
    // Requests queued or in flight, and the signal that the count fell to 0.
    std::atomic<int> unfinished { 0 };
    juce::WaitableEvent wentIdle;

    // Set and reset by the worker (and handOff once the worker has ended),
    // under socketLock, which interruptTransaction takes to reach it.
    std::unique_ptr<juce::StreamingSocket> socket;
    std::mutex socketLock;
    // One handOff at a time: the drain's thread and the framework's shutdown may both end a bridge.
    std::mutex handOffLock;
    std::atomic<int> linkState { disconnected };

    mutable juce::CriticalSection statusLock; // never held during I/O, never with queueLock
    juce::String lastError;
    TimestampedLog logLines { maxLogLines };
    juce::String liveVersion;
    juce::String remoteVersion;
    int port;
    juce::File customScriptDir;

    JUCE_DECLARE_NON_COPYABLE (LiveBridge)
};
