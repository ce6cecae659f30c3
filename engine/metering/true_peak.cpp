#include "true_peak.h"

#include "section_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velorin {
namespace {

// ITU-R BS.1770-4 Annex 2; tap k of a phase multiplies the sample k frames
// before the newest.
constexpr float kPhaseTaps[TruePeakMeter::kPhases][TruePeakMeter::kTaps] = {
    {0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f,
     0.1373291015625f, 0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f,
     0.0148925781250f, -0.0083007812500f},
    {-0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f,
     0.4650878906250f, 0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f,
     0.0330810546875f, -0.0189208984375f},
    {-0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f,
     0.7797851562500f, 0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f,
     0.0292968750000f, -0.0291748046875f},
    {-0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f,
     0.9721679687500f, 0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f,
     0.0109863281250f, 0.0017089843750f},
};

// An interpolated value that overflowed (only for samples near the float
// limit) reads as the largest float instead of sticking at infinity.
constexpr float kLargest = 3.4028235e38f;

// Larger of the two; a NaN in `candidate` is never taken.
Lanes larger(Lanes current, Lanes candidate)
{
    return candidate > current ? candidate : current;
}

} // namespace

void TruePeakMeter::design(float sampleRate)
{
    decay_ = std::exp(-1.0f / (0.2f * sampleRate));
    clear();
}

void TruePeakMeter::clear()
{
    clearPeaks();
    std::memset(samples_, 0, sizeof samples_);
}

void TruePeakMeter::clearPeaks()
{
    peak[0] = peak[1] = 0.0f;
    maxPeak = 0.0f;
}

void TruePeakMeter::process(const float* left, const float* right, std::size_t frames)
{
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(kChunk, frames - done);
        std::memcpy(&samples_[0][kHistory], left + done, n * sizeof(float));
        std::memcpy(&samples_[1][kHistory], right + done, n * sizeof(float));
        processChunk(n);
        done += n;
    }
}

void TruePeakMeter::processChunk(std::size_t frames)
{
    for (int c = 0; c < 2; ++c) {
        const float* x = samples_[c];
        // Four outputs at a time; past `frames` the lanes read stale samples
        // and their peaks are ignored.
        for (std::size_t t = 0; t < frames; t += 4) {
            const float* newest = x + kHistory + t;
            Lanes y[kPhases] = {};
            for (int k = 0; k < kTaps; ++k) {
                const Lanes tap = loadLanes(newest - k);
                for (int p = 0; p < kPhases; ++p)
                    y[p] += kPhaseTaps[p][k] * tap;
            }
            Lanes tp = absLanes(loadLanes(newest));
            for (int p = 0; p < kPhases; ++p)
                tp = larger(tp, absLanes(y[p]));
            tp = tp > kLargest ? kLargest : tp;
            std::memcpy(&chunkPeaks_[c][t], &tp, sizeof tp);
        }
    }

    float pl = peak[0], pr = peak[1], highest = maxPeak;
    const float d = decay_;
    for (std::size_t t = 0; t < frames; ++t) {
        const float l = chunkPeaks_[0][t];
        const float r = chunkPeaks_[1][t];
        pl = std::max(l, pl * d);
        pr = std::max(r, pr * d);
        highest = std::max(highest, std::max(l, r));
    }
    peak[0] = pl;
    peak[1] = pr;
    maxPeak = highest;

    for (int c = 0; c < 2; ++c)
        std::memmove(samples_[c], samples_[c] + frames, kHistory * sizeof(float));
}

} // namespace velorin
