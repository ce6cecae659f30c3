// The process's one Live bridge, which its windows share.
#pragma once

#include "LiveBridge.h"

#include <memory>

/// The process's bridge: the first caller creates it with `folders`, every
/// caller shares it, and the process-wide slot keeps only a weak reference.
/// Each editor calls this once and keeps the result. The last holder's
/// release hands the bridge to BridgeDrain: what was asked of Live before the
/// last window closed (an experiment's put-back) still goes out.
std::shared_ptr<LiveBridge> getSharedBridge (const LiveBridge::Folders& folders);
