/*
 * Cuts the weighted signal into blocks of blockLength_ samples whatever the host's block sizes
 * are, and keeps the newest 30 block powers in a ring. On each completed block it recomputes
 * momentary and short-term loudness and their maxima, and feeds the range and integrated
 * statistics. design() must run first, since it sets the block length and clears every piece of
 * state; resetStatistics() clears only the long-term figures and leaves the ring alone.
 */
#include "loudness.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velorin {
namespace {

// Mean powers at or below this read as kNone, so silence shows -100 instead of the log of zero.
constexpr double kSilentPower = 1e-12;

float loudnessOrNone(double power)
{
    return power > kSilentPower ? static_cast<float>(loudnessOf(power)) : LoudnessMeter::kNone;
}

} // namespace

void LoudnessMeter::design(float sampleRate)
{
    kWeighting_.design(sampleRate);
    // Rounded to the nearest sample: 44100 Hz gives 4410, and 1005 Hz gives 100.5, which rounds up
    // to 101.
    blockLength_ = static_cast<uint64_t>(std::llround(0.1 * static_cast<double>(sampleRate)));
    blockFill_ = 0;
    blockEnergy_ = 0.0;
    std::fill(std::begin(blocks_), std::end(blocks_), 0.0);
    nextBlock_ = 0;
    blockCount_ = 0;
    momentary = kNone;
    shortTerm = kNone;
    resetStatistics();
}

void LoudnessMeter::resetStatistics()
{
    integrated_.clear();
    range_.clear();
    integrated = kNone;
    range = 0.0f;
    maxMomentary = kNone;
    maxShortTerm = kNone;
}

void LoudnessMeter::process(const float* left, const float* right, std::size_t frames)
{
    for (std::size_t done = 0; done < frames;) {
        // n never runs past the end of the current block, so each block's energy holds only its
        // own samples; with 441-frame calls at 48 kHz, the eleventh call splits 389 + 52.
        const std::size_t n =
            static_cast<std::size_t>(std::min<uint64_t>(blockLength_ - blockFill_, frames - done));
        blockEnergy_ += kWeighting_.process(left + done, right + done, n);
        blockFill_ += n;
        done += n;
        if (blockFill_ == blockLength_) {
            // Energy summed over both channels and all the block's frames, divided by the frame
            // count: the mean power per frame with both channels summed.
            addBlock(blockEnergy_ / static_cast<double>(blockLength_));
            blockFill_ = 0;
            blockEnergy_ = 0.0;
        }
    }
}

double LoudnessMeter::newestMean(int blocks) const
{
    // While the ring holds fewer than `blocks`, the mean covers only those present: after two
    // blocks, momentary averages two. addBlock counts its block first, so n is at least 1 there.
    const int n = std::min(blockCount_, blocks);
    double sum = 0.0;
    for (int i = 1; i <= n; ++i)
        sum += blocks_[(nextBlock_ - i + kShortTermBlocks) % kShortTermBlocks];
    return sum / n;
}

void LoudnessMeter::addBlock(double power)
{
    blocks_[nextBlock_] = power;
    nextBlock_ = (nextBlock_ + 1) % kShortTermBlocks;
    blockCount_ = std::min(blockCount_ + 1, kShortTermBlocks);

    // Kept as a power, because the integrated statistics take powers while the range takes LUFS.
    const double momentaryMean = newestMean(kMomentaryBlocks);
    momentary = loudnessOrNone(momentaryMean);
    shortTerm = loudnessOrNone(newestMean(kShortTermBlocks));
    maxMomentary = std::max(maxMomentary, momentary);
    maxShortTerm = std::max(maxShortTerm, shortTerm);

    // The range counts a short-term value only once the full 3 s window exists, and only above -70
    // LUFS.
    if (blockCount_ == kShortTermBlocks && shortTerm > kLowestLoudness) {
        range_.add(shortTerm);
        range = range_.range();
    }
    // From the fourth block on, every 100 ms adds one overlapping 400 ms window to the integrated
    // statistics.
    if (blockCount_ >= kMomentaryBlocks) {
        integrated_.add(momentaryMean);
        integrated = integrated_.loudness();
    }
}

} // namespace velorin
