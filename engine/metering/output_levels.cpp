/*
 * Sums each host block's squares, cross product, peaks and clipped frames, four frames at a time,
 * then folds them into smoothed mean squares, a decaying peak and a clip count that saturates
 * instead of wrapping. rms() and correlation() read only that smoothed state.
 */
#include "output_levels.h"

#include "finite_figures.h"
#include "section_lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velorin {
namespace {

// Totals for one stretch: squares and product are sums, not means.
struct BlockSums {
    float squares[2] = {0.0f, 0.0f};
    float product = 0.0f;
    float peak[2] = {0.0f, 0.0f};
    uint64_t clippedFrames = 0;
};

float laneSum(Lanes v)
{
    // Summed in pairs.
    return (v[0] + v[1]) + (v[2] + v[3]);
}

float laneMax(Lanes v)
{
    return std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
}

// Four frames per step, in four partial sums per figure.
BlockSums sumBlock(const float* left, const float* right, std::size_t frames)
{
    Lanes squaresL{}, squaresR{}, products{}, peakL{}, peakR{};
    LaneBits clipped{};
    std::size_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const Lanes l = loadLanes(left + i);
        const Lanes r = loadLanes(right + i);
        squaresL += l * l;
        squaresR += r * r;
        products += l * r;
        const Lanes ml = absLanes(l);
        const Lanes mr = absLanes(r);
        peakL = ml > peakL ? ml : peakL;
        peakR = mr > peakR ? mr : peakR;
        // A true comparison lane holds all bits set, so subtracting it adds one per clipped frame
        // in that lane; a frame counts once even when both channels clip.
        clipped -= (ml >= 1.0f) | (mr >= 1.0f); // a true lane is -1
    }
    BlockSums s;
    s.squares[0] = laneSum(squaresL);
    s.squares[1] = laneSum(squaresR);
    s.product = laneSum(products);
    s.peak[0] = laneMax(peakL);
    s.peak[1] = laneMax(peakR);
    s.clippedFrames = static_cast<uint64_t>(clipped[0]) + static_cast<uint64_t>(clipped[1]) +
                      static_cast<uint64_t>(clipped[2]) + static_cast<uint64_t>(clipped[3]);
    // The remaining frames when the count is not a multiple of four.
    for (; i < frames; ++i) {
        const float l = left[i], r = right[i];
        s.squares[0] += l * l;
        s.squares[1] += r * r;
        s.product += l * r;
        s.peak[0] = std::max(s.peak[0], std::fabs(l));
        s.peak[1] = std::max(s.peak[1], std::fabs(r));
        s.clippedFrames += std::fabs(l) >= 1.0f || std::fabs(r) >= 1.0f;
    }
    return s;
}

} // namespace

void OutputLevels::process(const float* left, const float* right, std::size_t frames, float sampleRate)
{
    // Per-lane counts stay far below 2^31 for any block the host can hand over
    // in a stretch this long.
    constexpr std::size_t kStretch = std::size_t{1} << 24;
    BlockSums total;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(kStretch, frames - done);
        const BlockSums s = sumBlock(left + done, right + done, n);
        for (int c = 0; c < 2; ++c) {
            total.squares[c] += s.squares[c];
            total.peak[c] = std::max(total.peak[c], s.peak[c]);
        }
        total.product += s.product;
        total.clippedFrames += s.clippedFrames;
        done += n;
    }

    const float n = static_cast<float>(frames);
    // The weight given to this block: 480 frames at 48 kHz give 480 / 14400 = 0.033, and a block
    // of 0.3 s or longer gives 1.
    const float c = std::min(n / (0.3f * sampleRate), 1.0f);
    // Peak falloff with a 1 s time constant: 480 frames at 48 kHz scale the held peak by
    // exp(-0.01), about 0.990.
    const float decay = std::exp(-n / sampleRate);
    for (int ch = 0; ch < 2; ++ch) {
        smooth(meanSquare[ch], total.squares[ch], n, c);
        peak[ch] = std::max(total.peak[ch], peak[ch] * decay);
    }
    smooth(product, total.product, n, c);
    // The headroom left below the 32-bit maximum, so the count stops there rather than wrapping.
    const uint64_t room = std::numeric_limits<uint32_t>::max() - clips;
    clips += static_cast<uint32_t>(std::min(total.clippedFrames, room));
}

float OutputLevels::rms(int channel) const
{
    return std::sqrt(meanSquare[channel]);
}

float OutputLevels::correlation() const
{
    const float scale = std::sqrt(meanSquare[0] * meanSquare[1]);
    // Near silence reads 0 instead of dividing by almost nothing; the clamp stops rounding from
    // pushing past ±1.
    return scale > 1e-12f ? std::clamp(product / scale, -1.0f, 1.0f) : 0.0f;
}

} // namespace velorin
