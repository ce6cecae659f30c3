#include "PendingPutBacks.h"

#include "BridgeDrain.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace
{
std::atomic<int> unansweredCount { 0 };

struct Entry
{
    PendingPutBacks::PutBack putBack;
    bool inFlight = true;
    int tries = 1;
    juce::String lastError;
    juce::uint32 nextTryMs = 0;
    int waitMs = PendingPutBacks::firstRetryMs;
};

// What the bridge's callbacks reach; they may run on the drain's thread while
// a bridge is destroyed, after the keeper has gone.
struct Kept
{
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    std::shared_ptr<LiveBridge> retryBridge;
};

class Keeper final : public juce::DeletedAtShutdown,
                     private juce::Timer
{
public:
    // Created on the message thread, after the drain: the framework deletes
    // its shutdown objects newest first, so the drain is still there for the
    // bridge this lets go.
    static Keeper& get()
    {
        if (instance == nullptr)
        {
            BridgeDrain::start();
            instance = new Keeper();
        }
        return *instance;
    }

    ~Keeper() override
    {
        stopTimer();
        instance = nullptr;
        std::shared_ptr<LiveBridge> bridge;
        {
            const std::lock_guard lock (kept->mutex);
            unansweredCount -= (int) kept->entries.size();
            kept->entries.clear();
            bridge = std::move (kept->retryBridge);
        }
        kept.reset();
        bridge.reset(); // the last holder's release hands it to the drain
    }

    void send (LiveBridge& bridge, PendingPutBacks::PutBack putBack)
    {
        if (folders == nullptr)
            folders = std::make_unique<LiveBridge::Folders> (bridge.getFolders());
        auto entry = std::make_shared<Entry>();
        entry->putBack = std::move (putBack);
        {
            const std::lock_guard lock (kept->mutex);
            kept->entries.push_back (entry);
        }
        ++unansweredCount;
        dispatch (bridge, entry);
        if (! isTimerRunning())
            startTimer (250);
    }

private:
    Keeper() = default;

    void dispatch (LiveBridge& bridge, const std::shared_ptr<Entry>& entry)
    {
        bridge.request (entry->putBack.type, entry->putBack.params,
                        [weak = std::weak_ptr<Kept> (kept), entry] (const LiveBridge::Result& r) { answered (weak, entry, r); },
                        entry->putBack.timeoutMs);
    }

    // Any thread.
    static void answered (const std::weak_ptr<Kept>& weak, const std::shared_ptr<Entry>& entry, const LiveBridge::Result& result)
    {
        const auto kept = weak.lock();
        if (kept == nullptr)
            return;
        const std::lock_guard lock (kept->mutex);
        entry->inFlight = false;
        if (result.worthRetrying())
        {
            entry->lastError = result.error;
            entry->nextTryMs = juce::Time::getMillisecondCounter() + (juce::uint32) entry->waitMs;
            entry->waitMs = juce::jmin (entry->waitMs * 2, PendingPutBacks::maxRetryMs);
            return;
        }

        auto& entries = kept->entries;
        entries.erase (std::remove (entries.begin(), entries.end(), entry), entries.end());
        --unansweredCount;
        if (entry->tries > 1 && kept->retryBridge != nullptr)
            kept->retryBridge->addToLog (result.ok ? "Live took the put-back of " + entry->putBack.what + ", sent again"
                                                   : "Live refused the put-back of " + entry->putBack.what
                                                         + ", sent again: " + result.error);
    }

    void timerCallback() override
    {
        std::vector<std::shared_ptr<Entry>> due;
        std::shared_ptr<LiveBridge> finished;
        {
            const std::lock_guard lock (kept->mutex);
            if (kept->entries.empty())
            {
                stopTimer();
                finished = std::move (kept->retryBridge);
            }
            const auto now = juce::Time::getMillisecondCounter();
            for (auto& entry : kept->entries)
                if (! entry->inFlight && (int) (now - entry->nextTryMs) >= 0)
                    due.push_back (entry);
        }
        finished.reset();
        if (due.empty())
            return;

        std::shared_ptr<LiveBridge> bridge;
        {
            const std::lock_guard lock (kept->mutex);
            bridge = kept->retryBridge;
        }
        if (bridge == nullptr)
        {
            bridge = getSharedBridge (*folders);
            const std::lock_guard lock (kept->mutex);
            kept->retryBridge = bridge;
        }
        for (auto& entry : due)
        {
            {
                const std::lock_guard lock (kept->mutex);
                entry->inFlight = true;
                if (++entry->tries == 2)
                    bridge->addToLog ("Kept the put-back of " + entry->putBack.what + ", which Live did not confirm ("
                                      + entry->lastError + "); sending it again until Live answers");
            }
            dispatch (*bridge, entry);
        }
    }

    static inline Keeper* instance = nullptr;
    std::shared_ptr<Kept> kept = std::make_shared<Kept>();
    std::unique_ptr<LiveBridge::Folders> folders;
};
} // namespace

namespace PendingPutBacks
{
void send (LiveBridge& bridge, PutBack putBack)
{
    Keeper::get().send (bridge, std::move (putBack));
}

int unanswered()
{
    return unansweredCount.load();
}
} // namespace PendingPutBacks
