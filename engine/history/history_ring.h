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

    // Any frame index, however large or "negative" (unsigned wrap-around),
    // names the ring frame it is congruent to.
    static constexpr uint64_t wrap(uint64_t frame) { return frame & kMask; }

    // Allocates the whole ring once, all samples 0, position 0.
    HistoryRing();

    HistoryRing(const HistoryRing&) = delete;
    HistoryRing& operator=(const HistoryRing&) = delete;

    // The frame index that the next written frame will occupy.
    uint64_t position() const { return position_.load(std::memory_order_acquire); }

    // Audio thread: appends one block, then publishes the new position.
    void append(const float* left, const float* right, uint64_t frames);
    // Audio thread: the same, with every infinite or NaN sample written as 0.
    void appendFinite(const float* left, const float* right, uint64_t frames);
    // Audio thread: appends frames of silence.
    void appendSilence(uint64_t frames);

    // Any thread: one sample of a frame (taken modulo kFrames), loaded whole.
    float left(uint64_t frame) const { return samples_[2 * wrap(frame)].load(std::memory_order_relaxed); }
    float right(uint64_t frame) const { return samples_[2 * wrap(frame) + 1].load(std::memory_order_relaxed); }

    // Any thread: the samples of ring frame wrap(frame) and of the frames
    // after it up to the ring's end (kFrames - wrap(frame) of them), left and
    // right interleaved, for readers that walk many frames without a mask.
    const std::atomic<float>* framesFrom(uint64_t frame) const { return &samples_[2 * wrap(frame)]; }

    // Any thread: copies the newest min(frames, kFrames) frames, oldest first,
    // as interleaved pairs. Returns the number of frames copied. Frames written
    // during the copy may show up in it; no sample is ever torn.
    uint64_t copyNewest(float* destination, uint64_t frames) const;

private:
    static constexpr uint64_t kMask = kFrames - 1;

    template <typename Frame> void appendFrames(uint64_t frames, Frame frame);

    // Interleaved left, right. Each sample is its own atomic so that a reader
    // gets whole 32-bit values while the audio thread writes.
    std::unique_ptr<std::atomic<float>[]> samples_;
    std::atomic<uint64_t> position_{0};
};

} // namespace velorin
