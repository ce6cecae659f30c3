// Where the process's bridge goes when its last window closes. A window that
// closes may just have asked Live to undo what it changed; failing those
// requests would leave the producer's set changed for good. So a bridge with
// work left is kept, on a thread of the drain's own, until that work is done
// or limitMs have passed; then what must still reach Live is handed to the
// script unattended (LiveBridge::handOff) and the bridge is destroyed. The
// window (and the message thread) never waits for Live.
//
// The framework's shutdown of the plug-in (or of the program) deletes the
// drain on the message thread, which inside Live is Live's main thread: no
// command can run in Live while it is held. So it waits for nothing: every
// bridge still draining hands off at once, and the drain's thread, woken,
// ends. It holds the message thread only for the writes to the script on
// loopback (LiveBridge::handOffLimitMs per bridge). Never a static
// destructor: a host may run those under its loader lock. The framework may
// start again in the same process (a host that adds an instance later), and
// the drain with it.
#pragma once

#include "LiveBridge.h"

#include <memory>

namespace BridgeDrain
{
/// The longest a closed bridge goes on sending what it was asked before it hands off.
inline constexpr int limitMs = 4000;

/// Destroys `bridge` at once, here, when nothing is queued or in flight, or
/// when the framework has shut down; else on the drain's thread once it is
/// idle or limitMs after this call, whichever comes first. Any thread.
void release (std::unique_ptr<LiveBridge> bridge);

/// Makes the drain now, so that it outlives what is made after it for the
/// framework's shutdown (which deletes those objects newest first); after a
/// shutdown, the framework has started again. Message thread.
void start();
} // namespace BridgeDrain
