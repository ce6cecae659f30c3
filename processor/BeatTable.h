// Per beat of the bar, the history positions of its latest occurrences, so the
// editor can anchor wave displays to the beat. Written by the audio thread,
// read by the message thread without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class BeatTable
{
public:
    static constexpr int maxBeats = 16;
    static constexpr int marksPerBeat = 8;

    /// What the host reported for the current block.
    struct Block
    {
        double bpm = 0.0;
        double ppq = 0.0;        ///< position at the block's first sample, in quarter notes
        double barStart = 0.0;   ///< position of the last bar start, in quarter notes
        int sigNum = 4;
        int sigDen = 4;
        double sampleRate = 0.0;
        int64_t samples = 0;     ///< block length
        uint64_t historyPosition = 0; ///< ring frame of the block's first sample
        uint64_t modulus = 1;    ///< marks are kept modulo this many frames
    };

    BeatTable() { clear(); }

    /// Audio thread. Marks every beat whose exact position falls within half a
    /// sample of one of the block's samples, at that sample. Consecutive blocks
    /// share no such window, so each beat is marked exactly once.
    void markBeats (const Block&) noexcept;

    void clear() noexcept;

    /// The newest entry of `beat` is mark (beat, index (beat)); -1 marks an empty entry.
    int64_t mark (int beat, int entry) const noexcept { return marks[(size_t) beat][(size_t) entry].load (std::memory_order_relaxed); }
    int index (int beat) const noexcept { return newest[(size_t) beat].load (std::memory_order_relaxed); }

private:
    void store (int beat, uint64_t position) noexcept;

    std::array<std::array<std::atomic<int64_t>, marksPerBeat>, maxBeats> marks;
    std::array<std::atomic<int>, maxBeats> newest;
};
