#include "PendingPutBacks.h"

#include "BridgeDrain.h"

namespace
{
class ProcessKeeper final : public juce::DeletedAtShutdown
{
public:
    // Created on the message thread, after the drain: the framework deletes
    // its shutdown objects newest first, so the drain is still there for the
    // bridge the keeper lets go.
    static PutBackKeeper& get()
    {
        if (instance == nullptr)
        {
            BridgeDrain::start();
            instance = new ProcessKeeper();
        }
        return instance->keeper;
    }

    static PutBackKeeper* ifMade() { return instance != nullptr ? &instance->keeper : nullptr; }

    ~ProcessKeeper() override { instance = nullptr; }

private:
    ProcessKeeper() = default;

    static inline ProcessKeeper* instance = nullptr;
    PutBackKeeper keeper { PutBackKeeper::Timing {} };
};
} // namespace

namespace PendingPutBacks
{
int send (LiveBridge& bridge, PutBack putBack, Sender sender)
{
    return ProcessKeeper::get().send (bridge, std::move (putBack), std::move (sender));
}

bool sendAgain (int number)
{
    auto* keeper = ProcessKeeper::ifMade();
    return keeper != nullptr && keeper->sendAgain (number);
}

void drop (int number)
{
    if (auto* keeper = ProcessKeeper::ifMade())
        keeper->drop (number);
}

juce::String waitingOn (const juce::String& track, const juce::String& trackId)
{
    auto* keeper = ProcessKeeper::ifMade();
    return keeper != nullptr ? keeper->waitingOn (track, trackId) : juce::String();
}

int unanswered()
{
    auto* keeper = ProcessKeeper::ifMade();
    return keeper != nullptr ? keeper->unanswered() : 0;
}
} // namespace PendingPutBacks
