#include "PutBackKeeper.h"

#include "SharedBridge.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

struct PutBackKeeper::Entry
{
    int number = 0;
    PutBack putBack;
    Sender sender;
    bool inFlight = true;
    int tries = 1; ///< sendings by the keeper itself, the first one included
    juce::String lastError;
    /// Since when the keeper sends it by itself: its window had closed, or it
    /// had none. The bound counts from here, not from the first sending.
    std::optional<juce::uint32> takenOverMs;
    juce::uint32 nextTryMs = 0;
    int waitMs = 0; ///< before the next try; set to the first wait when it is kept

    bool heldByWindow() const { return ! sender.open.expired(); }
};

// What the bridge's callbacks reach; they may run on the drain's thread while
// a bridge is destroyed, after the keeper has gone.
struct PutBackKeeper::Kept
{
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    std::shared_ptr<LiveBridge> retryBridge;
    std::unique_ptr<LiveBridge::Folders> folders; // set by the first put-back, on the message thread
    Timing timing;

    // Under the mutex.
    bool keeps (const std::shared_ptr<Entry>& entry) const
    {
        return std::find (entries.begin(), entries.end(), entry) != entries.end();
    }

    void remove (const std::shared_ptr<Entry>& entry)
    {
        entries.erase (std::remove (entries.begin(), entries.end(), entry), entries.end());
    }

    std::shared_ptr<Entry> find (int number) const
    {
        for (const auto& entry : entries)
            if (entry->number == number)
                return entry;
        return nullptr;
    }
};

namespace
{
juce::uint32 nowMs() { return juce::Time::getMillisecondCounter(); }

// What a put-back's answer lists as not written back ("failed": name and
// Live's error each), as the end of a log line; empty when it lists none.
juce::String unwrittenIn (const juce::var& answer)
{
    const auto* failed = answer["failed"].getArray();
    if (failed == nullptr || failed->isEmpty())
        return {};
    juce::StringArray settings;
    for (const auto& failure : *failed)
        settings.add (failure["name"].toString() + " (" + failure["error"].toString() + ")");
    return ", but could not write back " + settings.joinIntoString (", ")
           + (settings.size() == 1 ? ", which stays as the change left it" : ", which stay as the change left them");
}

juce::String spanOf (int ms)
{
    return ms >= 60000 ? juce::String (ms / 60000) + " minutes" : juce::String (ms / 1000.0, 1) + " s";
}
} // namespace

PutBackKeeper::PutBackKeeper (Timing timing) : kept (std::make_shared<Kept>())
{
    kept->timing = timing;
}

PutBackKeeper::~PutBackKeeper()
{
    stopTimer();
    std::shared_ptr<LiveBridge> bridge;
    std::vector<std::shared_ptr<Entry>> waiting;
    {
        const std::lock_guard lock (kept->mutex);
        for (auto& entry : kept->entries)
            if (! entry->inFlight)
                waiting.push_back (entry);
        kept->entries.clear();
        bridge = std::move (kept->retryBridge);
    }
    // Those waiting for their next try go once more, with nobody to hear the
    // answer: the bridge hands them to the script if it goes before their turn.
    if (! waiting.empty() && bridge == nullptr && kept->folders != nullptr)
        bridge = getSharedBridge (*kept->folders);
    for (auto& entry : waiting)
        if (bridge != nullptr)
            bridge->request (entry->putBack.type, entry->putBack.params, nullptr, entry->putBack.timeoutMs, true);
    kept.reset();
    bridge.reset(); // the last holder's release hands it to the drain
}

int PutBackKeeper::send (LiveBridge& bridge, PutBack putBack, Sender sender)
{
    if (kept->folders == nullptr)
        kept->folders = std::make_unique<LiveBridge::Folders> (bridge.getFolders());
    auto entry = std::make_shared<Entry>();
    entry->number = ++lastNumber;
    entry->putBack = std::move (putBack);
    entry->sender = std::move (sender);
    entry->waitMs = kept->timing.firstRetryMs;
    {
        const std::lock_guard lock (kept->mutex);
        kept->entries.push_back (entry);
    }
    dispatch (bridge, entry);
    if (! isTimerRunning())
        startTimer (250);
    return entry->number;
}

bool PutBackKeeper::sendAgain (int number)
{
    std::shared_ptr<Entry> entry;
    {
        const std::lock_guard lock (kept->mutex);
        entry = kept->find (number);
        if (entry == nullptr)
            return false;
        if (entry->inFlight)
            return true; // its answer goes to the sender all the same
        entry->inFlight = true;
    }
    // The window's own bridge, which its share keeps: the keeper holds
    // none while no window has closed on what it keeps.
    dispatch (*getSharedBridge (*kept->folders), entry);
    return true;
}

void PutBackKeeper::drop (int number)
{
    const std::lock_guard lock (kept->mutex);
    if (auto entry = kept->find (number))
        kept->remove (entry);
}

juce::String PutBackKeeper::waitingOn (const juce::String& track, const juce::String& trackId)
{
    const std::lock_guard lock (kept->mutex);
    for (auto& entry : kept->entries)
    {
        const auto& on = entry->putBack;
        const bool byIdentity = on.trackId.isNotEmpty() && trackId.isNotEmpty();
        if (byIdentity ? on.trackId != trackId : on.track != track)
            continue;
        if (! entry->inFlight && ! entry->heldByWindow())
            entry->nextTryMs = nowMs();
        return entry->putBack.what;
    }
    return {};
}

int PutBackKeeper::unanswered()
{
    const std::lock_guard lock (kept->mutex);
    return (int) std::count_if (kept->entries.begin(), kept->entries.end(),
                                [] (const auto& entry) { return entry->inFlight || ! entry->heldByWindow(); });
}


void PutBackKeeper::dispatch (LiveBridge& bridge, const std::shared_ptr<Entry>& entry)
{
    bridge.request (entry->putBack.type, entry->putBack.params,
                    [weak = std::weak_ptr<Kept> (kept), entry] (const LiveBridge::Result& r) { answered (weak, entry, r); },
                    entry->putBack.timeoutMs, true);
}

// Any thread: a bridge being destroyed fails what it still has on the
// thread that destroys it, never while a window that sent it is open.
void PutBackKeeper::answered (const std::weak_ptr<Kept>& weak, const std::shared_ptr<Entry>& entry, const LiveBridge::Result& result)
{
    const auto kept = weak.lock();
    if (kept == nullptr)
        return;

    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    const auto open = entry->sender.open.lock();
    const bool toWindow = open != nullptr && entry->sender.answered != nullptr && onMessageThread;
    // Handed to the script as the bridge closed: it runs there, and sending it
    // again would run it twice.
    const bool settled = result.handedOff || ! result.worthRetrying();
    {
        const std::lock_guard lock (kept->mutex);
        if (! kept->keeps (entry))
            return; // dropped: the producer kept the change
        entry->inFlight = false;
        if (settled)
        {
            kept->remove (entry);
        }
        else
        {
            entry->lastError = result.error;
            entry->nextTryMs = nowMs() + (juce::uint32) entry->waitMs;
            entry->waitMs = juce::jmin (entry->waitMs * 2, kept->timing.maxRetryMs);
        }
    }

    if (toWindow)
        return entry->sender.answered (result);

    // With no window to tell, the bridge's log says what became of it.
    const auto unwritten = result.ok ? unwrittenIn (result.result) : juce::String();
    if (! settled || (result.ok && entry->tries == 1 && unwritten.isEmpty()))
        return;
    auto log = onMessageThread ? processBridge (*kept) : nullptr;
    if (log == nullptr)
    {
        const std::lock_guard lock (kept->mutex);
        log = kept->retryBridge;
    }
    if (log != nullptr)
        log->addToLog (result.ok          ? "Live took the put-back of " + entry->putBack.what
                                                + (entry->tries > 1 ? ", sent again" : "") + unwritten
                       : result.handedOff ? "Handed the put-back of " + entry->putBack.what
                                                + " to Live as the bridge closed; no answer will come"
                                          : "Live refused the put-back of " + entry->putBack.what
                                                + (entry->tries > 1 ? ", sent again: " : ": ") + result.error);
}

// The process's bridge, kept while anything is kept. Message thread.
std::shared_ptr<LiveBridge> PutBackKeeper::processBridge (Kept& kept)
{
    std::shared_ptr<LiveBridge> bridge;
    {
        const std::lock_guard lock (kept.mutex);
        bridge = kept.retryBridge;
    }
    if (bridge == nullptr)
    {
        bridge = getSharedBridge (*kept.folders);
        const std::lock_guard lock (kept.mutex);
        kept.retryBridge = bridge;
    }
    return bridge;
}

void PutBackKeeper::timerCallback()
{
    std::vector<std::shared_ptr<Entry>> due;
    std::vector<std::shared_ptr<Entry>> givenUp;
    std::shared_ptr<LiveBridge> finished;
    {
        const std::lock_guard lock (kept->mutex);
        if (kept->entries.empty())
        {
            stopTimer();
            finished = std::move (kept->retryBridge);
        }
        const auto now = nowMs();
        for (auto& entry : kept->entries)
        {
            if (entry->inFlight || entry->heldByWindow())
                continue;
            if (! entry->takenOverMs)
                entry->takenOverMs = now;
            if (now - *entry->takenOverMs >= (juce::uint32) kept->timing.giveUpAfterMs)
                givenUp.push_back (entry);
            else if ((int) (now - entry->nextTryMs) >= 0)
                due.push_back (entry);
        }
        for (auto& entry : givenUp)
            kept->remove (entry);
        for (auto& entry : due)
        {
            entry->inFlight = true;
            ++entry->tries;
        }
    }
    finished.reset();
    if (due.empty() && givenUp.empty())
        return;

    const auto bridge = processBridge (*kept);
    for (auto& entry : givenUp)
        bridge->addToLog ("Gave up the put-back of " + entry->putBack.what + ", which Live did not take in "
                          + spanOf (kept->timing.giveUpAfterMs) + " (" + entry->lastError + ")");
    for (auto& entry : due)
    {
        if (entry->tries == 2)
            bridge->addToLog ("Kept the put-back of " + entry->putBack.what + ", which Live did not confirm ("
                              + entry->lastError + "); sending it again until Live answers");
        dispatch (*bridge, entry);
    }
}

