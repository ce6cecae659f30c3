// Where the process's bridge goes when its last window closes. A window that
// closes may just have asked Live to undo what it changed; failing those
// requests would leave the producer's set changed for good. So a bridge with
// work left is kept, on a thread of the drain's own, until that work is done
// or limitMs have passed, and only then destroyed. The window (and the message
// thread) never waits for Live. The framework's shutdown of the plug-in (or of
// the program) waits for the drain, at most limitMs, before the library is
// unloaded: never a static destructor, which a host may run under its loader
// lock, where a thread being joined could wait for ever.
#pragma once

#include "LiveBridge.h"

#include <memory>

namespace BridgeDrain
{
/// The longest a closed bridge goes on sending what it was asked.
inline constexpr int limitMs = 4000;

/// Destroys `bridge` at once, here, when nothing is queued or in flight;
/// else on the drain's thread once it is idle or limitMs after this call,
/// whichever comes first (what is left then fails with "Bridge closed", on
/// that thread). Any thread.
void release (std::unique_ptr<LiveBridge> bridge);

/// Makes the drain now, so that it outlives what is made after it for the
/// framework's shutdown (which deletes those objects newest first).
void start();
} // namespace BridgeDrain
