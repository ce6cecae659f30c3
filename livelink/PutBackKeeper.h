// A keeper of put-backs: every request that undoes a change made in the
// producer's set (a band put back, a device the experiment added taken off
// again) is held from the moment it is sent until Live has answered it for
// good, whichever window is open or closed. While the window that sent one is
// open, that window hears each answer and decides what comes next; a
// put-back it could not settle stays kept, so that a new run on the same
// track (in any window) sees it waiting. Once its window has closed, what
// Live did not confirm (no answer came, or the script never ran it) is sent
// again on the process's bridge, backing off, until Live answers it or it has
// waited giveUpAfterMs since the keeper took it over. The bridge's log says
// when one was kept, what became of it (the settings Live could not write back
// included), and when one was given up or refused. A put-back that checks before
// it writes is safe to send twice. Nothing here ever waits for Live. The
// process has one (PendingPutBacks). Message thread, but where a function
// says otherwise.
#pragma once

#include "LiveBridge.h"

#include <juce_events/juce_events.h>

#include <memory>

class PutBackKeeper final : private juce::Timer
{
public:
    struct PutBack
    {
        juce::String type;
        juce::var params;
        int timeoutMs = 0;
        juce::String what;  ///< names it in the bridge log and in refusals, e.g. "band 8 on Bass"
        juce::String track; ///< the name of the Live track it writes on
        /// The identity the script gave that track, which a rename leaves as
        /// it is; empty when the script gave none.
        juce::String trackId = {};
    };

    /// The window that sent a put-back: while `open` lives, Live's answers go
    /// to `answered` on the message thread, and the keeper sends nothing
    /// again by itself.
    struct Sender
    {
        std::weak_ptr<const bool> open;
        LiveBridge::Callback answered;
    };

    struct Timing
    {
        /// The first wait before a kept put-back goes again; it doubles up to maxRetryMs.
        int firstRetryMs = 1000;
        int maxRetryMs = 30000;
        /// A put-back Live has not taken within this time of the keeper
        /// taking it over (its window closed, or it had none) is given up:
        /// by then the producer has long seen the set as it stands. The time
        /// a window held it does not count: the keeper sent nothing meanwhile.
        int giveUpAfterMs = 10 * 60 * 1000;
    };

    explicit PutBackKeeper (Timing);
    /// Sends once more, with nobody to hear the answer, what waits for its
    /// next try (the bridge hands it to the script unattended if it goes
    /// first), then lets go of the process's bridge.
    ~PutBackKeeper() override;

    /// Sends `putBack` on `bridge` and keeps it until Live has answered it
    /// for good; answers the number it is kept under.
    int send (LiveBridge& bridge, PutBack putBack, Sender sender = {});

    /// Its open sender sends kept put-back `number` again, now, on the
    /// process's bridge; false when it is no longer kept.
    bool sendAgain (int number);

    /// The producer keeps the change that put-back `number` would undo: it is dropped.
    void drop (int number);

    /// What a put-back kept or on its way on the Live track called `track`,
    /// whose identity is `trackId`, puts back ("band 8 on Bass"); empty when
    /// none is. The identity decides where the put-back and the question both
    /// have one (the producer may have renamed the track since), else the
    /// name. One that waits for its next try, with no window holding it,
    /// goes at once.
    juce::String waitingOn (const juce::String& track, const juce::String& trackId = {});

    /// How many put-backs are on their way, or kept with no window to send them again.
    int unanswered();

private:
    struct Entry;
    struct Kept;

    void dispatch (LiveBridge&, const std::shared_ptr<Entry>&);
    static void answered (const std::weak_ptr<Kept>&, const std::shared_ptr<Entry>&, const LiveBridge::Result&);
    static std::shared_ptr<LiveBridge> processBridge (Kept&);
    void timerCallback() override;

    std::shared_ptr<Kept> kept;
    int lastNumber = 0;

    JUCE_DECLARE_NON_COPYABLE (PutBackKeeper)
};
