/*
 * Keeps a stereo history as interleaved atomic floats plus a frame position. append writes each
 * sample with relaxed stores and then publishes the advanced position with a release store;
 * copyNewest reads that position with acquire and walks forward from the frame it derives.
 * Positions stay in [0, kFrames) by masking.
 */
#include "history_ring.h"

#include <algorithm>

namespace velorin {

static_assert((HistoryRing::kFrames & (HistoryRing::kFrames - 1)) == 0, "positions wrap with a mask");
static_assert(std::atomic<float>::is_always_lock_free, "readers must never block the audio thread");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "readers must never block the audio thread");

// make_unique value-initialises, and a value-initialised atomic<float> holds 0.
HistoryRing::HistoryRing() : samples_(std::make_unique<std::atomic<float>[]>(2 * kFrames)) {}

void HistoryRing::append(const float* left, const float* right, uint64_t frames)
{
    // Relaxed is enough here because position_ is stored only by append, so this reads its own
    // last store.
    uint64_t frame = position_.load(std::memory_order_relaxed);
    for (uint64_t i = 0; i < frames; ++i) {
        samples_[2 * frame].store(left[i], std::memory_order_relaxed);
        samples_[2 * frame + 1].store(right[i], std::memory_order_relaxed);
        // Wraps at the ring end: 524287 + 1 masks to 0.
        frame = (frame + 1) & kMask;
    }
    // Release: a reader that sees the new position also sees the samples.
    position_.store(frame, std::memory_order_release);
}

uint64_t HistoryRing::copyNewest(float* destination, uint64_t frames) const
{
    // Never copies more than one full ring. A request of 0 frames copies nothing and returns 0.
    const uint64_t count = std::min(frames, kFrames);
    // The unsigned subtraction may go below zero, and masking still lands on the right frame
    // because kFrames is a power of two: position 10, count 20 gives 524278.
    uint64_t frame = (position() - count) & kMask;
    for (uint64_t i = 0; i < count; ++i) {
        destination[2 * i] = samples_[2 * frame].load(std::memory_order_relaxed);
        destination[2 * i + 1] = samples_[2 * frame + 1].load(std::memory_order_relaxed);
        frame = (frame + 1) & kMask;
    }
    return count;
}

} // namespace velorin
