/*
 * Runs a TCP server on the loopback interface for tests. It binds a port the system picks, accepts
 * connections on one thread, and hands each connection to the given behaviour on a worker thread
 * of its own. Each connection reads bytes into a pending buffer and cuts complete
 * bracket-delimited requests from it. It records every request and every received byte in the
 * owner under its mutex, and signals a condition variable so a test can wait for a count of
 * requests. All waiting is done in short polls that check the stopping flag, which is how the
 * destructor ends the accept thread and the workers before closing sockets.
 */
#include "LoopbackPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Length of each poll; it bounds how long a wait takes to notice stopping.
constexpr int pollMs = 20;

sockaddr_in loopback (int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<uint16_t> (port));
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return address;
}

int boundPortOf (int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof (address);
    getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
    return ntohs (address.sin_port);
}

// Waits for `events` on fd in short polls; false when the peer stops first.
bool waitFor (int fd, short events, const std::atomic<bool>& stopping, int timeoutMs = -1)
{
    // A negative timeout means no deadline, so only stopping ends the wait. poll also reports
    // hang-ups and errors as ready, so callers learn of a closed socket from the recv or send that
    // follows.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! stopping)
    {
        pollfd p { fd, events, 0 };

        if (poll (&p, 1, pollMs) > 0)
            return true;

        if (timeoutMs >= 0 && std::chrono::steady_clock::now() > end)
            return false;
    }

    return false;
}
} // namespace

LoopbackPeer::LoopbackPeer (Behaviour b, int receiveBufferBytes)
    : behaviour (std::move (b)), receiveBuffer (receiveBufferBytes)
{
    listener = ::socket (AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    // Allows binding again while sockets from an earlier run still linger.
    setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    // Set before listen() so that accepted sockets start with it.
    if (receiveBuffer > 0)
        setsockopt (listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof (receiveBuffer));

    // Port 0 lets the system choose a free port, which is read back just after.
    auto address = loopback (0);
    bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    listen (listener, 8);
    boundPort = boundPortOf (listener);
    acceptor = std::thread ([this] { acceptLoop(); });
}

LoopbackPeer::~LoopbackPeer()
{
    // The order matters. Stopping and joining the accept thread first means no new workers appear.
    // Shutting the sockets down wakes workers blocked in poll or recv. Only after they are joined
    // are the descriptors closed, since workers might still use them.
    stopping = true;
    acceptor.join();
    ::close (listener);

    {
        const std::lock_guard<std::mutex> guard (lock);

        for (auto& c : connectionList)
            if (c->fd >= 0)
                ::shutdown (c->fd, SHUT_RDWR);
    }

    for (auto& w : workers)
        w.join();

    for (auto& c : connectionList)
        if (c->fd >= 0)
            ::close (c->fd);
}

void LoopbackPeer::acceptLoop()
{
    while (waitFor (listener, POLLIN, stopping))
    {
        const int fd = ::accept (listener, nullptr, nullptr);

        if (fd < 0)
            continue;

        ++accepted;
        const std::lock_guard<std::mutex> guard (lock);
        // Connections live behind unique_ptr, so the raw pointer handed to the worker stays valid
        // as the list grows; both lists are appended under the lock.
        connectionList.push_back (std::unique_ptr<Connection> (new Connection (*this, fd)));
        auto* connection = connectionList.back().get();
        workers.emplace_back ([this, connection] { behaviour (*connection); });
    }
}

std::vector<std::string> LoopbackPeer::requests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received;
}

std::string LoopbackPeer::receivedBytes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return bytes;
}

bool LoopbackPeer::waitForRequests (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // Returns false if fewer than count requests arrived within the timeout; readRequest signals
    // after each one.
    return arrived.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return received.size() >= count; });
}

int LoopbackPeer::unusedPort()
{
    // Binds to port 0 and closes at once, returning a port that had just been free, for tests that
    // need one with no listener.
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    auto address = loopback (0);
    bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    const int port = boundPortOf (fd);
    ::close (fd);
    return port;
}

// Brackets are counted outside strings (escapes honoured; in double or single
// quotes), as the bridge frames its replies, but carried on from where the
// last receive stopped: rescanning everything after each receive made a
// request of some megabytes cost time in the square of its size.
size_t LoopbackPeer::Connection::requestEnd()
{
    auto& f = framing;

    // Scanning state persists in framing between calls, so each byte is examined once. The method
    // returns the length of the first complete request and resets the state, or 0 while the
    // outermost bracket is still open, and bytes before the first bracket belong to the request.
    // Example: for {"a":"}"} the brace in quotes is skipped, depth returns to 0 at the last
    // character, and 9 is returned.
    for (; f.scanned < pending.size(); ++f.scanned)
    {
        const auto c = pending[f.scanned];

        if (f.quote != 0)
        {
            if (f.escaped)
                f.escaped = false;
            else if (c == '\\')
                f.escaped = true;
            else if (c == f.quote)
                f.quote = 0;
        }
        else if (c == '"' || c == '\'')
            f.quote = c;
        else if (c == '{' || c == '[')
            ++f.depth;
        else if ((c == '}' || c == ']') && --f.depth == 0)
        {
            const auto end = f.scanned + 1;
            f = {};
            return end;
        }
    }

    return 0;
}

std::optional<std::string> LoopbackPeer::Connection::readRequest()
{
    for (;;)
    {
        if (const auto end = requestEnd(); end > 0)
        {
            auto request = pending.substr (0, end);
            // The request's bytes leave pending and what follows stays for the next call, whose
            // scan restarts at 0 because framing was reset.
            pending.erase (0, end);
            {
                const std::lock_guard<std::mutex> guard (owner.lock);
                owner.received.push_back (request);
            }
            // Notified after the lock is released, so waiters wake to a free mutex.
            owner.arrived.notify_all();
            return request;
        }

        // Returns nullopt once the peer closes, an error occurs or the owner stops.
        if (! receiveMore())
            return std::nullopt;
    }
}

bool LoopbackPeer::Connection::readBytes (size_t count)
{
    // Only fills pending until it holds at least count bytes, and consumes none of them.
    while (pending.size() < count)
        if (! receiveMore())
            return false;

    return true;
}

bool LoopbackPeer::Connection::receiveMore()
{
    if (! waitFor (fd, POLLIN, owner.stopping))
        return false;

    char buffer[65536];
    const auto n = ::recv (fd, buffer, sizeof (buffer), 0);

    // 0 means the other side closed and a negative value means an error; both end reading.
    if (n <= 0)
        return false;

    // pending belongs to this connection's worker alone and needs no lock, but the shared byte log
    // does.
    pending.append (buffer, static_cast<size_t> (n));
    const std::lock_guard<std::mutex> guard (owner.lock);
    owner.bytes.append (buffer, static_cast<size_t> (n));
    return true;
}

bool LoopbackPeer::Connection::send (std::string_view data)
{
    while (! data.empty())
    {
        if (! waitFor (fd, POLLOUT, owner.stopping))
            return false;

        // Non-blocking, so a full buffer yields EAGAIN and another wait instead of blocking past a
        // stop; MSG_NOSIGNAL turns a closed peer into an error return rather than SIGPIPE.
        const auto n = ::send (fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);

        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;

        if (n <= 0)
            return false;

        // A partial send advances past what was written.
        data.remove_prefix (static_cast<size_t> (n));
    }

    return true;
}

void LoopbackPeer::Connection::close()
{
    // Held under the owner's lock so the destructor's shutdown pass never sees a descriptor while
    // it is being closed; fd -1 makes the destructor skip it.
    const std::lock_guard<std::mutex> guard (owner.lock);

    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

bool LoopbackPeer::Connection::waitUntilClosedByBridge (int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (std::chrono::steady_clock::now() < end)
    {
        // Drains and discards incoming data until recv reports end of stream or a hard error,
        // which is the bridge closing. It returns false on timeout or stop.
        if (! waitFor (fd, POLLIN, owner.stopping, timeoutMs))
            return false;

        char buffer[65536];
        const auto n = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);

        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return true;
    }

    return false;
}

bool LoopbackPeer::Connection::pause (int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);

    while (std::chrono::steady_clock::now() < end)
    {
        if (owner.stopping)
            return false;

        // Sleeps at most 5 ms at a time so a stop is noticed promptly.
        std::this_thread::sleep_for (std::chrono::milliseconds (std::min (ms, 5)));
    }

    return ! owner.stopping;
}
