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

    /// The per-user folders the link works in.
    struct Folders
    {
        juce::File productData; ///< holds the settings file, "live-bridge.json"
        juce::File documents;   ///< holds Live's default Remote Scripts folder
    };

    /// Reads the settings file, then starts the worker at low priority. No
    /// connection is opened before the first request.
    explicit LiveBridge (const Folders&);

    /// Stops the worker and waits for it (it ends by itself within one slice
    /// or one connect attempt); a request in flight fails with "Bridge closed"
    /// through the message thread. Then every request still queued (and one
    /// the worker had taken but not started) fails with "Bridge closed" at
    /// once, in queue order, on the calling thread: callbacks must check that
    /// their owner still lives.
    ~LiveBridge() override;

    /// Queues a request; never blocks on I/O and cannot fail. Any thread. The
    /// callback runs on the message thread, in the order requests finished.
    void request (const juce::String& type, const juce::var& params, Callback callback, int timeoutMs);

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
    Result transact (const Request&);
    juce::String send (const juce::String& envelope, int timeoutMs, juce::uint32 startMs);
    juce::String readReply (int timeoutMs, juce::uint32 startMs, std::string& reply, juce::var& parsed);
    Result interpret (const Request&, const juce::var& parsed, size_t replyBytes, juce::uint32 startMs);
    juce::String ensureConnected();
    void disconnect();
    void fail (const Request&, Result&, const juce::String& text, juce::uint32 startMs);
    void log (const juce::String& line);

    const Folders folders;

    juce::CriticalSection queueLock;
    std::deque<Request> pendingRequests;
    juce::WaitableEvent wakeEvent;
    // Requests queued or in flight, and the signal that the count fell to 0.
    std::atomic<int> unfinished { 0 };
    juce::WaitableEvent wentIdle;

    // Worker thread only (and the destructor once the worker has ended).
    std::unique_ptr<juce::StreamingSocket> socket;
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
