#include "BeatTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// Beyond this a position no longer names one sample, and the conversions to
// integers below would be undefined.
constexpr double maxBeatIndex = 1.0e12;

bool usable (double v, double limit) { return std::isfinite (v) && std::abs (v) < limit; }
} // namespace

void BeatTable::clear() noexcept
{
    for (auto& beat : marks)
        for (auto& m : beat)
            m.store (-1, std::memory_order_relaxed);
    for (auto& n : newest)
        n.store (0, std::memory_order_relaxed);
}

void BeatTable::markBeats (const Block& b) noexcept
{
    if (b.samples <= 0 || b.modulus == 0 || ! (b.bpm > 0.0) || ! std::isfinite (b.bpm)
        || ! std::isfinite (b.sampleRate))
        return;

    const double qn = b.bpm / 60.0 / std::max (b.sampleRate, 1.0); // quarter notes per sample
    const double beatLength = 4.0 / std::max (1, b.sigDen);
    const int beatsPerBar = std::max (1, b.sigNum);

    if (! (qn > 0.0) || ! std::isfinite (qn) || ! usable (b.ppq / beatLength, maxBeatIndex)
        || ! usable (b.barStart / beatLength, maxBeatIndex))
        return;

    // A beat at exact sample offset x belongs to the sample floor (x + 0.5); the
    // block owns the offsets [-0.5, n - 0.5).
    const double start = b.ppq - 0.5 * qn;
    const double end = b.ppq + ((double) b.samples - 0.5) * qn;
    if (! usable (start / beatLength, maxBeatIndex) || ! usable (end / beatLength, maxBeatIndex))
        return;

    auto k = (int64_t) std::ceil (start / beatLength - 1e-6);
    const int64_t bound = (int64_t) (b.ppq / beatLength) + 64;

    for (; (double) k * beatLength < end && k < bound; ++k)
    {
        const double exact = ((double) k * beatLength - b.ppq) / qn;
        // With a vanishing tempo a grid point just outside the block lies
        // further away than any integer can say.
        if (! (exact > -1.0 && exact < (double) b.samples))
            continue;
        const auto offset = (int64_t) std::floor (exact + 0.5);
        if (offset < 0 || offset >= b.samples)
            continue;

        const double beatInBar = std::round (((double) k * beatLength - b.barStart) / beatLength);
        if (! usable (beatInBar, 2147483647.0))
            continue;
        int beat = (int) ((int64_t) beatInBar % beatsPerBar);
        if (beat < 0)
            beat += beatsPerBar;
        if (beat < maxBeats)
            store (beat, (b.historyPosition + (uint64_t) offset) % b.modulus);
    }
}

void BeatTable::store (int beat, uint64_t position) noexcept
{
    auto& n = newest[(size_t) beat];
    const int i = (n.load (std::memory_order_relaxed) + 1) % marksPerBeat;
    marks[(size_t) beat][(size_t) i].store ((int64_t) position, std::memory_order_relaxed);
    n.store (i, std::memory_order_relaxed);
}
