#include "SharedBridge.h"

#include "BridgeDrain.h"

std::shared_ptr<LiveBridge> getSharedBridge (const LiveBridge::Folders& folders)
{
    static juce::SpinLock slotLock;
    static std::weak_ptr<LiveBridge> slot;

    // Creation happens under the lock, so two first callers cannot make two.
    const juce::SpinLock::ScopedLockType sl (slotLock);

    if (auto bridge = slot.lock())
        return bridge;

    // The drain first, so that it outlives what the framework's shutdown
    // deletes before it; after a shutdown, the framework has started again.
    BridgeDrain::start();
    std::shared_ptr<LiveBridge> bridge (new LiveBridge (folders),
                                        [] (LiveBridge* last) { BridgeDrain::release (std::unique_ptr<LiveBridge> (last)); });
    slot = bridge;
    return bridge;
}
