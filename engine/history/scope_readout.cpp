/*
 * Turns a HistoryRing's frames into the points a scope draws, for a window that ends at the newest
 * frame or starts at a given frame. scopeNewest reads the write position once and may move the
 * start back to a rising edge found by triggeredStart. It then reads the main ring over those
 * frames, and the reference ring too when a destination is given. scopeFrom does the same from a
 * caller's start. readHistoryRange copies frames raw when they fit, and otherwise reduces each
 * group of frames to its minimum and maximum.
 */
#include "scope_readout.h"

#include <algorithm>
#include <cmath>

namespace velorin {
namespace {

// No search reaches further back than this before the window.
constexpr uint64_t kMaxSearchFrames = 32768;
// The peak that sets the threshold is sampled every this many frames.
constexpr uint64_t kPeakStride = 8;
// Peaks at or below this count as silence, and the untriggered start is kept.
constexpr float kSilentPeak = 0.0001f;
// An edge is a rise through this fraction of the peak.
constexpr float kThresholdOfPeak = 0.3f;
// An edge with this many quiet frames before it starts a new event.
constexpr uint32_t kQuietFramesBeforeEdge = 480;

uint64_t clampWindow(uint64_t window)
{
    return std::clamp<uint64_t>(window, 2, kMaxScopeFrames);
}

// Enough pairs for a raw readout of any window; a caller's larger count would
// only overflow 2 x points.
uint64_t capacityFor(uint64_t points)
{
    return 2 * std::min(points, kMaxScopeFrames);
}

float monoMagnitude(const HistoryRing& ring, uint64_t frame)
{
    return std::fabs(ring.left(frame) + ring.right(frame));
}

} // namespace

uint64_t readHistoryRange(const HistoryRing& ring, float* destination, uint64_t capacity, uint64_t window,
                          uint64_t start)
{
    // A min/max group needs four floats, so a smaller capacity gives nothing.
    if (capacity < 4)
        return 0;
    const uint64_t pairs = capacity / 2;
    const uint64_t frames = clampWindow(window);

    if (frames <= pairs) {
        for (uint64_t i = 0; i < frames; ++i) {
            destination[2 * i] = ring.left(start + i);
            destination[2 * i + 1] = ring.right(start + i);
        }
        return frames;
    }

    // Each group fills four floats: min left, min right, max left, max right. With capacity 1000
    // and window 4000 there are 250 groups of 16 frames, and 500 pairs are returned.
    const uint64_t groups = capacity / 4;
    const uint64_t groupFrames = (frames + groups - 1) / groups;
    uint64_t written = 0;
    for (uint64_t first = 0; first < frames && 2 * written + 2 <= pairs; first += groupFrames, ++written) {
        const uint64_t end = std::min(first + groupFrames, frames);
        float minL = 3.4028235e38f, minR = 3.4028235e38f;
        float maxL = -3.4028235e38f, maxR = -3.4028235e38f;
        for (uint64_t f = start + first; f < start + end; ++f) {
            const float l = ring.left(f);
            const float r = ring.right(f);
            minL = std::min(minL, l);
            minR = std::min(minR, r);
            maxL = std::max(maxL, l);
            maxR = std::max(maxR, r);
        }
        float* pair = destination + 4 * written;
        pair[0] = minL;
        pair[1] = minR;
        pair[2] = maxL;
        pair[3] = maxR;
    }
    return 2 * written;
}

uint64_t triggeredStart(const HistoryRing& ring, uint64_t position, uint64_t window, uint64_t requestedWindow)
{
    const uint64_t start = HistoryRing::wrap(position - window);
    // A window of full length leaves no room to search back for an edge.
    if (requestedWindow >= kMaxScopeFrames)
        return start;
    // The search and the window together never span more than kMaxScopeFrames frames.
    const uint64_t search = std::min(kMaxScopeFrames - window, kMaxSearchFrames);

    // Sampled: a click shorter than the stride may set a lower threshold,
    // which only makes edges easier to find.
    float peak = 0.0f;
    for (uint64_t back = 1; back <= search + window; back += kPeakStride)
        peak = std::max(peak, monoMagnitude(ring, position - back));
    if (peak <= kSilentPeak)
        return start;

    const float threshold = kThresholdOfPeak * peak;
    // The chosen edge lands a twentieth of the window after the start.
    const uint64_t lead = window / 20;
    bool edgeSeen = false;
    uint64_t newestEdge = 0;
    uint64_t edge = 0;
    bool quietRun = false; // the frames before `edge` have all been quiet so far
    uint32_t quietFrames = 0;
    float later = monoMagnitude(ring, start);
    for (uint64_t back = 1; back <= search; ++back) {
        const float earlier = monoMagnitude(ring, start - back);
        // Walking back in time, later is the frame after earlier, so this is a rise through the
        // threshold.
        if (later >= threshold && earlier < threshold) {
            edge = start - back + 1;
            if (!edgeSeen)
                newestEdge = edge;
            edgeSeen = true;
            quietRun = true;
            quietFrames = 1;
        } else if (quietRun && earlier < threshold) {
            if (++quietFrames == kQuietFramesBeforeEdge)
                return HistoryRing::wrap(edge - lead);
        } else {
            quietRun = false;
        }
        later = earlier;
    }
    // When no edge within the search starts an event, this falls back to the newest edge, or to
    // the plain start.
    return edgeSeen ? HistoryRing::wrap(newestEdge - lead) : start;
}

uint64_t scopeNewest(const HistoryRing& mainRing, const HistoryRing& refRing, float* mainDestination,
                     float* refDestination, uint64_t points, uint64_t window, bool trigger)
{
    if (points < 2)
        return 0;
    const uint64_t frames = clampWindow(window);
    const uint64_t position = mainRing.position(); // read once: both traces cover the same frames
    const uint64_t start = trigger ? triggeredStart(mainRing, position, frames, window)
                                   : HistoryRing::wrap(position - frames);
    const uint64_t capacity = capacityFor(points);
    const uint64_t written = readHistoryRange(mainRing, mainDestination, capacity, frames, start);
    if (refDestination)
        readHistoryRange(refRing, refDestination, capacity, frames, start);
    return written;
}

uint64_t scopeFrom(const HistoryRing& mainRing, const HistoryRing& refRing, float* mainDestination,
                   float* refDestination, uint64_t points, uint64_t window, uint64_t start)
{
    if (points < 2)
        return 0;
    const uint64_t capacity = capacityFor(points);
    // The window is clamped inside readHistoryRange, not here.
    const uint64_t written = readHistoryRange(mainRing, mainDestination, capacity, window, HistoryRing::wrap(start));
    if (refDestination)
        readHistoryRange(refRing, refDestination, capacity, window, HistoryRing::wrap(start));
    return written;
}

} // namespace velorin
