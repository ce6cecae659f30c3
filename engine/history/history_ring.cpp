/*
 * Writes stereo blocks into the ring through one shared loop and copies out the newest frames.
 * Each append variant gives appendFrames a function that returns the left and right samples of
 * frame i. appendFrames stores them with relaxed atomics and publishes the new position with
 * release, which position() pairs with an acquire load.
 */
#include "history_ring.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velorin {

// wrap and every position step mask with kFrames - 1, which names the right slot only when kFrames
// is a power of two.
static_assert((HistoryRing::kFrames & (HistoryRing::kFrames - 1)) == 0, "positions wrap with a mask");
static_assert(std::atomic<float>::is_always_lock_free, "readers must never block the audio thread");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "readers must never block the audio thread");

// make_unique value-initialises, and a value-initialised atomic<float> holds 0.
HistoryRing::HistoryRing() : samples_(std::make_unique<std::atomic<float>[]>(2 * kFrames)) {}

template <typename Frame> void HistoryRing::appendFrames(uint64_t frames, Frame frame)
{
    // Relaxed is enough here: the appending thread reads back the position it stored itself.
    uint64_t at = position_.load(std::memory_order_relaxed);
    for (uint64_t i = 0; i < frames; ++i) {
        const auto [l, r] = frame(i);
        samples_[2 * at].store(l, std::memory_order_relaxed);
        samples_[2 * at + 1].store(r, std::memory_order_relaxed);
        at = (at + 1) & kMask;
    }
    // Release: a reader that sees the new position also sees the samples.
    position_.store(at, std::memory_order_release);
}

void HistoryRing::append(const float* left, const float* right, uint64_t frames)
{
    appendFrames(frames, [=](uint64_t i) { return std::pair{left[i], right[i]}; });
}

void HistoryRing::appendFinite(const float* left, const float* right, uint64_t frames)
{
    appendFrames(frames, [=](uint64_t i) {
        return std::pair{std::isfinite(left[i]) ? left[i] : 0.0f, std::isfinite(right[i]) ? right[i] : 0.0f};
    });
}

void HistoryRing::appendSilence(uint64_t frames)
{
    appendFrames(frames, [](uint64_t) { return std::pair{0.0f, 0.0f}; });
}

uint64_t HistoryRing::copyNewest(float* destination, uint64_t frames) const
{
    const uint64_t count = std::min(frames, kFrames);
    // Unsigned wrap-around keeps this right when position is below count: position 3 and count 5
    // give (3 - 5) & kMask = kFrames - 2.
    uint64_t frame = (position() - count) & kMask;
    for (uint64_t i = 0; i < count; ++i) {
        destination[2 * i] = samples_[2 * frame].load(std::memory_order_relaxed);
        destination[2 * i + 1] = samples_[2 * frame + 1].load(std::memory_order_relaxed);
        frame = (frame + 1) & kMask;
    }
    return count;
}

} // namespace velorin
