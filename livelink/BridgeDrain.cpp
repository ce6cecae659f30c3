#include "BridgeDrain.h"

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
class Drain;

// The one drain, from its first use to the framework's shutdown. A bridge let
// go after that, before the framework starts again, is destroyed where it is
// let go (and hands off there).
std::mutex instanceMutex;
Drain* instance = nullptr;
bool shutDown = false;

class Drain final : public juce::DeletedAtShutdown
{
public:
    Drain() = default;

    // At the framework's shutdown, on the message thread: every bridge still
    // draining hands off now; none is waited for.
    ~Drain() override
    {
        {
            const std::lock_guard instanceLock (instanceMutex);
            instance = nullptr;
            shutDown = true;
        }
        std::vector<std::shared_ptr<LiveBridge>> left;
        std::thread last;
        {
            const std::lock_guard lock (mutex);
            for (auto& d : bridges)
                left.push_back (d.bridge);
            bridges.clear();
            last = std::move (worker);
        }
        // Each one idle now, the worker lets go of the one it waits on and ends.
        for (auto& bridge : left)
            bridge->handOff();
        left.clear();
        if (last.joinable())
            last.join();
    }

    void add (std::unique_ptr<LiveBridge> bridge)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) BridgeDrain::limitMs;
        std::unique_lock lock (mutex);
        bridges.push_back ({ std::shared_ptr<LiveBridge> (std::move (bridge)), deadline });

        while (! working && worker.joinable())
            joinFinishedWorker (lock);

        if (! working)
        {
            working = true;
            worker = std::thread ([this] { drain(); });
        }
    }

private:
    struct Draining
    {
        std::shared_ptr<LiveBridge> bridge;
        juce::uint32 deadline;
    };

    void drain()
    {
        for (;;)
        {
            Draining next;
            {
                std::lock_guard lock (mutex);
                if (bridges.empty())
                {
                    working = false;
                    return;
                }
                next = bridges.front();
            }

            // Deadlines are absolute: a bridge that waited behind another
            // one gets no more time than its own.
            const auto remaining = static_cast<int> (next.deadline - juce::Time::getMillisecondCounter());
            if (remaining > 0)
                next.bridge->waitUntilIdle (remaining);
            {
                std::lock_guard lock (mutex);
                if (! bridges.empty() && bridges.front().bridge == next.bridge)
                    bridges.pop_front();
            }
            // The last holder: what must still reach Live is handed off here.
            next.bridge.reset();
        }
    }

    // A worker that said it is done only has its return left.
    void joinFinishedWorker (std::unique_lock<std::mutex>& lock)
    {
        if (working || ! worker.joinable())
            return;
        auto finished = std::move (worker);
        lock.unlock();
        finished.join();
        lock.lock();
    }

    std::mutex mutex;
    std::deque<Draining> bridges;
    bool working = false;
    std::thread worker;
};

// Called with instanceMutex held.
Drain* drain()
{
    if (instance == nullptr && ! shutDown)
        instance = new Drain();
    return instance;
}
} // namespace

namespace BridgeDrain
{
void release (std::unique_ptr<LiveBridge> bridge)
{
    if (bridge == nullptr)
        return;

    if (bridge->isBusy())
    {
        // Held so that the framework's shutdown cannot delete the drain meanwhile.
        const std::lock_guard instanceLock (instanceMutex);
        if (auto* d = drain())
            return d->add (std::move (bridge));
    }
    bridge.reset();
}

void start()
{
    const std::lock_guard instanceLock (instanceMutex);
    shutDown = false;
    drain();
}
} // namespace BridgeDrain
