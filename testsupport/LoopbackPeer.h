// A stand-in for the control-surface script's listener: a real TCP listener on
// 127.0.0.1 (a free port) whose behaviour per connection is a function the
// test gives. Each accepted connection runs that function on its own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class LoopbackPeer
{
public:
    class Connection
    {
    public:
        /// The next request (one whole JSON object, as sent), or nothing once
        /// the bridge has closed its end or the peer is stopping.
        std::optional<std::string> readRequest();

        /// Waits until at least `count` bytes not yet taken by readRequest have
        /// arrived, leaving the rest of the request unread in the kernel.
        bool readBytes (size_t count);

        /// Writes every byte; false when the connection is gone or the peer stops.
        bool send (std::string_view bytes);

        /// Closes this end, as Live does when the script goes away.
        void close();

        /// True once the bridge has closed its end (waits at most timeoutMs).
        bool waitUntilClosedByBridge (int timeoutMs);

        /// Sleeps, but returns early when the peer stops. False when stopping.
        bool pause (int ms);

    private:
        friend class LoopbackPeer;
        Connection (LoopbackPeer& o, int f) : owner (o), fd (f) {}
        bool receiveMore();

        /// Where the count of brackets in `pending` stopped: each byte received
        /// is looked at once, however many receives a request takes.
        struct Framing
        {
            size_t scanned = 0;
            int depth = 0;
            char quote = 0; ///< the one that opened the string we are in, else 0
            bool escaped = false;
        };

        /// The length of the whole request at the front of `pending`, once it
        /// has arrived; 0 until then.
        size_t requestEnd();

        LoopbackPeer& owner;
        int fd;
        std::string pending;
        Framing framing;
    };

    using Behaviour = std::function<void (Connection&)>;

    /// receiveBufferBytes > 0 shrinks the kernel's receive buffer of accepted
    /// connections, so that a peer that does not read stops the writer early.
    explicit LoopbackPeer (Behaviour behaviour, int receiveBufferBytes = 0);
    ~LoopbackPeer();

    int port() const { return boundPort; }
    int connections() const { return accepted.load(); }

    /// Every request received so far, in order, over all connections.
    std::vector<std::string> requests() const;

    /// Every byte received so far, in order, over all connections.
    std::string receivedBytes() const;

    /// Waits at most timeoutMs until `count` requests have arrived.
    bool waitForRequests (size_t count, int timeoutMs) const;

    /// A loopback port that nothing listens on (it was free a moment ago).
    static int unusedPort();

    LoopbackPeer (const LoopbackPeer&) = delete;
    LoopbackPeer& operator= (const LoopbackPeer&) = delete;

private:
    void acceptLoop();

    Behaviour behaviour;
    int receiveBuffer;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> accepted { 0 };

    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::vector<std::string> received;
    std::string bytes;
    std::vector<std::unique_ptr<Connection>> connectionList;
    std::vector<std::thread> workers;
    std::thread acceptor;
};
