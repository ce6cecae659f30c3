// A stereo history of the newest frames, written by the audio thread and read
// by any other thread without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace velorin {

class HistoryRing {
public:
    // About 11 s at 48 kHz. A power of two, so positions wrap with a mask.
    static constexpr uint64_t kFrames = 524288;

    // Allocates the whole ring once, all samples 0, position 0.
    HistoryRing();

    HistoryRing(const HistoryRing&) = delete;
    HistoryRing& operator=(const HistoryRing&) = delete;

    // The frame index that the next written frame will occupy.
    uint64_t position() const { return position_.load(std::memory_order_acquire); }

    // Audio thread: appends one block, then publishes the new position.
    void append(const float* left, const float* right, uint64_t frames);

    // Any thread: copies the newest min(frames, kFrames) frames, oldest first,
    // as interleaved pairs. Returns the number of frames copied. Frames written
    // during the copy may show up in it; no sample is ever torn.
    uint64_t copyNewest(float* destination, uint64_t frames) const;

private:
    static constexpr uint64_t kMask = kFrames - 1;

    // Interleaved left, right. Each sample is its own atomic so that a reader
    // gets whole 32-bit values while the audio thread writes.
    std::unique_ptr<std::atomic<float>[]> samples_;
    std::atomic<uint64_t> position_{0};
};

} // namespace velorin
