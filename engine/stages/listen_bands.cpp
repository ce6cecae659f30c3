#include "listen_bands.h"

#include "biquad_design.h"

#include <algorithm>

namespace velorin {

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
        allPass[k] = designAllPass(kSplitHz[k], kButterworthQ, sampleRate);
    }
    // Band 0 needs splits 1..5, band 1 needs 2..5 and then idles.
    for (int step = 0; step < 5; ++step)
        alignLow_[step].setLanes(allPass[step + 1], step + 2 < kSplits ? allPass[step + 2] : BiquadCoeffs{});
    // Band 2 needs 3, 4, 5; band 3 needs 4, 5; band 4 needs 5.
    alignHigh_[0].setLanes(allPass[3], allPass[4]);
    alignHigh_[1].setLanes(allPass[4], allPass[5]);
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
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(kStretch, frames - done);
        Stretch stretch;
        for (std::size_t i = 0; i < n; ++i)
            stretch.rest[i] = Lanes{left[done + i], right[done + i], left[done + i], right[done + i]};
#if VELORIN_HAS_WIDE_LANES
        if (wide_) {
            firstSplitsWide(stretch, n);
            middleSplitsWide(stretch, n);
            lastSplitsAndSumWide(stretch, left + done, right + done, n, mask);
            done += n;
            continue;
        }
#endif
        runSplits<0, 2>(stretch, n);
        runSplits<2, 2>(stretch, n);
        runSplits<4, 2>(stretch, n);
        alignLowBands(stretch, n);
        alignAndSum(stretch, left + done, right + done, n, mask);
        done += n;
    }
}

// Splits First .. First + Count - 1, from the rest in rest. Leaves each split's
// output in bands[split] and the rest above the last in rest.
template <int First, int Count> void ListenBands::runSplits(Stretch& stretch, std::size_t frames)
{
    // Copied in and out, so that the states stay in registers over the stretch.
    SectionLanes s[Count][2];
    for (int k = 0; k < Count; ++k)
        s[k][0] = splits_[First + k][0], s[k][1] = splits_[First + k][1];
    for (std::size_t i = 0; i < frames; ++i) {
        Lanes v = stretch.rest[i];
        for (int k = 0; k < Count; ++k) {
            v = s[k][1].run(s[k][0].run(v));
            stretch.bands[i][First + k] = v; // lanes 0, 1: band k; lanes 2, 3: the rest above split k
            v = __builtin_shufflevector(v, v, 2, 3, 2, 3);
        }
        stretch.rest[i] = v;
    }
    for (int k = 0; k < Count; ++k)
        splits_[First + k][0] = s[k][0], splits_[First + k][1] = s[k][1];
}

// Bands 0 and 1 through their all-pass steps, into rest.
void ListenBands::alignLowBands(Stretch& stretch, std::size_t frames)
{
    SectionLanes s[5];
    for (int k = 0; k < 5; ++k)
        s[k] = alignLow_[k];
    for (std::size_t i = 0; i < frames; ++i) {
        Lanes low = __builtin_shufflevector(stretch.bands[i][0], stretch.bands[i][1], 0, 1, 4, 5);
        for (SectionLanes& section : s)
            low = section.run(low);
        stretch.rest[i] = low; // the air band, above the last split, stays in bands[5]
    }
    for (int k = 0; k < 5; ++k)
        alignLow_[k] = s[k];
}

ListenBands::Sum::Sum(uint32_t mask)
{
    const auto bitLanes = [mask](int first, int second) {
        const int32_t a = (mask >> first) & 1u ? -1 : 0;
        const int32_t b = (mask >> second) & 1u ? -1 : 0;
        return LaneBits{a, a, b, b};
    };
    keepLow = bitLanes(0, 1); // bands 0, 1
    keepBand3 = LaneBits{0, 0, -1, -1} & bitLanes(3, 3);
    keepHigh = bitLanes(2, 4); // bands 2, 4
    keepTop = bitLanes(5, 6);  // band 5 and what is above it
}

// Bands 2, 3 and 4 through their all-pass steps, then the sum.
void ListenBands::alignAndSum(Stretch& stretch, float* left, float* right, std::size_t frames, uint32_t mask)
{
    const Sum sum(mask);

    SectionLanes s[3];
    for (int k = 0; k < 3; ++k)
        s[k] = alignHigh_[k];
    for (std::size_t i = 0; i < frames; ++i) {
        const Lanes* bands = stretch.bands[i];
        Lanes high = __builtin_shufflevector(bands[2], bands[3], 0, 1, 4, 5);
        high = s[1].run(s[0].run(high));
        const Lanes band3 = high;
        high = s[2].run(__builtin_shufflevector(high, bands[4], 0, 1, 4, 5));

        sum.write(stretch.rest[i], band3, high, bands[5], left[i], right[i]);
    }
    for (int k = 0; k < 3; ++k)
        alignHigh_[k] = s[k];
}

} // namespace velorin
