// The scope readouts of the history rings: a window of frames as raw pairs,
// or as min/max envelopes when the window has more frames than the
// destination has pairs. Any thread; reads the rings without a lock.
#pragma once

#include "history_ring.h"

#include <cstdint>

namespace velorin {

// The longest window a readout shows: half a ring, so that a readout never
// reaches the frames the audio thread is overwriting.
inline constexpr uint64_t kMaxScopeFrames = HistoryRing::kFrames / 2;

// One ring's window of clamp(window, 2, kMaxScopeFrames) frames from ring
// frame `start`, into `capacity` floats. Raw (left, right) pairs when the
// window fits; else groups of ceil(window / (capacity / 4)) frames, each
// written as its (min left, min right) and (max left, max right) pairs.
// Writes nothing below 4 floats. Returns the pairs written.
uint64_t readHistoryRange(const HistoryRing& ring, float* destination, uint64_t capacity, uint64_t window,
                          uint64_t start);

// Where a triggered window of `window` frames (already clamped) starts, for
// a ring whose next frame is `position`: a little before the newest rising
// edge of |L + R| through 30 % of the recent peak that follows a quiet
// stretch, else before the newest edge found, else `position` - window.
// `requestedWindow` is the caller's window before clamping: the longest
// windows are never moved.
uint64_t triggeredStart(const HistoryRing& ring, uint64_t position, uint64_t window, uint64_t requestedWindow);

// The two readouts of the flat interface: the newest window (optionally
// triggered), or the window from a given ring frame. The reference readout,
// when asked for, covers the same frames of the reference ring. Return the
// pairs written to mainDestination; nothing below 2 points.
uint64_t scopeNewest(const HistoryRing& mainRing, const HistoryRing& refRing, float* mainDestination,
                     float* refDestination, uint64_t points, uint64_t window, bool trigger);
uint64_t scopeFrom(const HistoryRing& mainRing, const HistoryRing& refRing, float* mainDestination,
                   float* refDestination, uint64_t points, uint64_t window, uint64_t start);

} // namespace velorin
