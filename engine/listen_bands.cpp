/*
 * Splits each stereo frame into bands with a chain of crossovers and sums back only the bands the
 * mask keeps. Each split runs two sections on a four-lane vector, giving the low half on lanes 0
 * and 1 and the rest on lanes 2 and 3, and the rest feeds the next split. Bands that skipped later
 * splits then pass all-pass sections at those splits' corners before the sum. design must run
 * before process, and clear and repair walk the same sections.
 */
#include "listen_bands.h"

#include "biquad_design.h"

namespace velorin {
namespace {

// Turns two mask bits into lane masks: bit `first` drives lanes 0 and 1, bit `second` drives lanes
// 2 and 3. For example, mask 0b10 with (0, 1) gives {0, 0, -1, -1}.
LaneBits bitLanes(uint32_t mask, int first, int second)
{
    const int32_t a = (mask >> first) & 1u ? -1 : 0;
    const int32_t b = (mask >> second) & 1u ? -1 : 0;
    return LaneBits{a, a, b, b};
}

} // namespace

// Visits every section in one fixed order, shared by clear and repair so neither can skip a
// section.
template <typename Visit> void ListenBands::forEachSection(Visit visit)
{
    for (auto& split : splits_)
        for (SectionLanes& s : split)
            visit(s);
    for (SectionLanes& s : alignLow_)
        visit(s);
    for (SectionLanes& s : alignHigh_)
        visit(s);
}

void ListenBands::design(float sampleRate)
{
    BiquadCoeffs allPass[kSplits];
    for (int k = 0; k < kSplits; ++k) {
        const BiquadCoeffs low = designLowPass(kSplitHz[k], kButterworthQ, sampleRate);
        const BiquadCoeffs high = designHighPass(kSplitHz[k], kButterworthQ, sampleRate);
        splits_[k][0].setLanes(low, high);
        splits_[k][1].setLanes(low, high);
        // An all-pass at each split's corner, so bands that never pass through that split can
        // still be given its phase.
        allPass[k] = designAllPass(kSplitHz[k], kButterworthQ, sampleRate);
    }
    // Band 0 needs splits 1..5, band 1 needs 2..5 and then idles.
    for (int step = 0; step < 5; ++step)
        alignLow_[step].setLanes(allPass[step + 1], step + 2 < kSplits ? allPass[step + 2] : BiquadCoeffs{});
    // Band 2 needs 3, 4, 5; band 3 needs 4, 5; band 4 needs 5.
    alignHigh_[0].setLanes(allPass[3], allPass[4]);
    alignHigh_[1].setLanes(allPass[4], allPass[5]);
    // Both lanes use the last all-pass: band 2 takes its final step on lanes 0 and 1 while band 4
    // takes its only one on lanes 2 and 3.
    alignHigh_[2].setLanes(allPass[5], allPass[5]);
}

void ListenBands::clear()
{
    forEachSection([](SectionLanes& s) { s.clear(); });
}

void ListenBands::repair()
{
    forEachSection([](SectionLanes& s) { s.repair(); });
}

void ListenBands::process(float* left, float* right, std::size_t frames, uint32_t mask)
{
    const LaneBits keepLow = bitLanes(mask, 0, 1);      // bands 0, 1
    // In this vector, lanes 0 and 1 hold band 2 before its last step, so they are always masked
    // off.
    const LaneBits keepBand3 = LaneBits{0, 0, -1, -1} & bitLanes(mask, 3, 3);
    const LaneBits keepHigh = bitLanes(mask, 2, 4);     // bands 2, 4
    // Bit 6 keeps lanes 2 and 3 of the last split, the remainder above it.
    const LaneBits keepTop = bitLanes(mask, 5, 6);      // band 5 and what is above it

    for (std::size_t i = 0; i < frames; ++i) {
        Lanes bands[kSplits];
        // Each channel is duplicated so one run of a split yields both of its halves.
        Lanes v = {left[i], right[i], left[i], right[i]};
        for (int k = 0; k < kSplits; ++k) {
            v = splits_[k][1].run(splits_[k][0].run(v));
            bands[k] = v; // lanes 0, 1: band k; lanes 2, 3: the rest above split k
            // The high half is copied into all four lanes so the next split divides it again.
            v = __builtin_shufflevector(v, v, 2, 3, 2, 3);
        }

        Lanes low = __builtin_shufflevector(bands[0], bands[1], 0, 1, 4, 5);
        for (SectionLanes& s : alignLow_)
            low = s.run(low);

        Lanes high = __builtin_shufflevector(bands[2], bands[3], 0, 1, 4, 5);
        high = alignHigh_[1].run(alignHigh_[0].run(high));
        const Lanes band3 = high;
        // Band 4 replaces band 3 on lanes 2 and 3 for the shared final step.
        high = alignHigh_[2].run(__builtin_shufflevector(high, bands[4], 0, 1, 4, 5));

        const Lanes sum = keepLanes(low, keepLow) + keepLanes(band3, keepBand3) + keepLanes(high, keepHigh)
                          + keepLanes(bands[5], keepTop);
        // Folds the lane pairs back into channels. For mask 0b101 only band 0 and band 2 reach the
        // output.
        left[i] = sum[0] + sum[2];
        right[i] = sum[1] + sum[3];
    }
}

} // namespace velorin
