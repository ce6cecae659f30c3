/*
 * Splits a stereo signal into low, mid and high bands with Linkwitz-Riley sections on 4-lane
 * vectors, then sums them with per-band gains and solo masks. design fills every section's
 * coefficients, and follow calls it only on a real change. process works in 64-frame stretches:
 * splitLow runs first, then splitHighAndSum splits the upper band again, delays the low band
 * through matching all-passes and writes the sum back in place. clear and repair reach every
 * section through forEachSection.
 */
#include "crossover.h"

#include "biquad_design.h"

#include <algorithm>
#include <cmath>

namespace velorin {
namespace {

// Minimum ratio of high to low corner: a 1000 Hz low corner forces the high one to at least 1050
// Hz.
constexpr float kSpacing = 1.05f;
// Two sections at Q 0.7071, each low- or high-pass squared, give the 24 dB/oct Linkwitz-Riley
// pair.
constexpr float kLr4Q[] = {0.70710677f, 0.70710677f};
// A 4th-order Butterworth applied twice: Linkwitz-Riley 8th order.
constexpr float kLr8Q[] = {0.541196f, 1.306563f, 0.541196f, 1.306563f};

// Lane mask for keepLanes: -1 (all bits set) in lanes 0, 1 when first holds and in lanes 2, 3 when
// second holds, else 0.
LaneBits laneMask(bool first, bool second)
{
    const int32_t a = first ? -1 : 0;
    const int32_t b = second ? -1 : 0;
    return LaneBits{a, a, b, b};
}

} // namespace

CrossoverCorners spacedCorners(float low, float high, float sampleRate)
{
    const float top = 0.49f * sampleRate;
    low = std::min(std::max(low, 20.0f), top);
    const float floor = kSpacing * low;
    // Example at 4000 Hz: top is 1960 and floor is 2058, so the result is {1866.7, 1960}. At 48
    // kHz with 300 and 4160, high already lies within [315, 23520] and is kept.
    if (floor > top)
        return {std::min(low, top / kSpacing), top};
    return {low, std::clamp(high, floor, top)};
}

template <typename Visit> void Crossover::forEachSection(Visit visit)
{
    for (SectionLanes& s : lowSplit_)
        visit(s);
    for (SectionLanes& s : highSplit_)
        visit(s);
    for (SectionLanes& s : lowAlign_)
        visit(s);
}

// Each section carries low-pass in lanes 0, 1 and high-pass in lanes 2, 3 with the same Q, so one
// run splits a stereo frame both ways.
void Crossover::design(CrossoverCorners corners, bool slope48, float sampleRate)
{
    corners_ = corners;
    slope48_ = slope48;
    const float* q = slope48 ? kLr8Q : kLr4Q;
    sections_ = slope48 ? 4 : 2;
    // Low-pass^M + high-pass^M of a Linkwitz-Riley pair is the all-pass of
    // the Butterworth prototype: one section per distinct Q.
    alignSections_ = sections_ / 2;

    // Slots beyond the current order get default-constructed sections; the processing passes copy
    // only the first Sections of them.
    const SectionLanes unused;
    for (int k = 0; k < 4; ++k) {
        if (k >= sections_) {
            lowSplit_[k] = unused;
            highSplit_[k] = unused;
            continue;
        }
        lowSplit_[k].setLanes(designLowPass(corners.low, q[k], sampleRate),
                              designHighPass(corners.low, q[k], sampleRate));
        highSplit_[k].setLanes(designLowPass(corners.high, q[k], sampleRate),
                               designHighPass(corners.high, q[k], sampleRate));
    }
    // Only the first alignSections_ all-passes, at the high corner, are designed; lanes 2, 3 and
    // any slot past that get default coefficients.
    for (int k = 0; k < 2; ++k) {
        const BiquadCoeffs allPass = k < alignSections_ ? designAllPass(corners.high, q[k], sampleRate) : BiquadCoeffs{};
        lowAlign_[k].setLanes(allPass, BiquadCoeffs{});
    }
}

void Crossover::follow(CrossoverCorners corners, bool slope48, float sampleRate)
{
    // Compared with the last designed corners, so glides under 0.001 Hz per block add up until
    // they cross the threshold.
    const bool moved = std::fabs(corners.low - corners_.low) > 0.001f || std::fabs(corners.high - corners_.high) > 0.001f;
    if (!moved && slope48 == slope48_)
        return;
    if (slope48 != slope48_)
        clear();
    design(corners, slope48, sampleRate);
}

void Crossover::clear()
{
    forEachSection([](SectionLanes& s) { s.clear(); });
}

void Crossover::repair()
{
    forEachSection([](SectionLanes& s) { s.repair(); });
}

bool Crossover::neutral(const CrossoverBands& b)
{
    const auto unity = [](float gain) { return std::fabs(gain - 1.0f) < 0.0001f; };
    return !b.soloLow && !b.soloMid && !b.soloHigh && unity(b.gainLow) && unity(b.gainMid) && unity(b.gainHigh);
}

void Crossover::process(float* left, float* right, std::size_t frames, const CrossoverBands& b)
{
    // A band plays when it is soloed or when nothing is.
    const bool anySolo = b.soloLow || b.soloMid || b.soloHigh;
    const bool low = b.soloLow || !anySolo;
    const bool mid = b.soloMid || !anySolo;
    const bool high = b.soloHigh || !anySolo;
    // A silent band is masked out, not zeroed by gain. Example: soloing only mid leaves keepLow
    // all zero and keepUpper {-1, -1, 0, 0}.
    const Gains gains = {{b.gainLow, b.gainLow, 0.0f, 0.0f}, {b.gainMid, b.gainMid, b.gainHigh, b.gainHigh},
                         laneMask(low, false), laneMask(mid, high)};

    // A 150-frame block runs as stretches of 64, 64 and 22.
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(kStretch, frames - done);
        Lanes split[kStretch];
        for (std::size_t i = 0; i < n; ++i)
            split[i] = Lanes{left[done + i], right[done + i], left[done + i], right[done + i]};
        if (sections_ == 4) {
            splitLow<4>(split, n);
            splitHighAndSum<4>(split, left + done, right + done, n, gains);
        } else {
            splitLow<2>(split, n);
            splitHighAndSum<2>(split, left + done, right + done, n, gains);
        }
        done += n;
    }
}

template <int Sections> void Crossover::splitLow(Lanes* split, std::size_t frames)
{
    // Copied in and out, so that the states stay in registers over the stretch.
    SectionLanes s[Sections];
    for (int k = 0; k < Sections; ++k)
        s[k] = lowSplit_[k];
    for (std::size_t i = 0; i < frames; ++i) {
        Lanes v = split[i];
        for (SectionLanes& section : s)
            v = section.run(v);
        split[i] = v; // lanes 0, 1: low band; 2, 3: everything above the low corner
    }
    for (int k = 0; k < Sections; ++k)
        lowSplit_[k] = s[k];
}

template <int Sections>
void Crossover::splitHighAndSum(const Lanes* split, float* left, float* right, std::size_t frames, const Gains& g)
{
#if VELORIN_HAS_WIDE_LANES
    if (wide_) {
        splitHighAndSumWide<Sections>(split, left, right, frames, g);
        return;
    }
#endif
    // One low-band all-pass per distinct Q of the high split: half its section count.
    constexpr int kAlign = Sections / 2;
    SectionLanes s[Sections], align[kAlign];
    for (int k = 0; k < Sections; ++k)
        s[k] = highSplit_[k];
    for (int k = 0; k < kAlign; ++k)
        align[k] = lowAlign_[k];
    for (std::size_t i = 0; i < frames; ++i) {
        Lanes v = split[i];
        // The upper band goes into both halves, so the high split's low-pass gives mid and its
        // high-pass gives high.
        Lanes upper = __builtin_shufflevector(v, v, 2, 3, 2, 3);
        for (SectionLanes& section : s)
            upper = section.run(upper);
        // lanes 0, 1: mid band; 2, 3: high band
        for (SectionLanes& section : align)
            v = section.run(v);

        // g.low is 0 in lanes 2, 3, which still hold the upper band after alignment, so only the
        // low band enters from v.
        const Lanes sum = keepLanes(g.low * v, g.keepLow) + keepLanes(g.upper * upper, g.keepUpper);
        // Lanes 0 and 2 both carry left channels and lanes 1 and 3 right, so each output adds two
        // bands' lanes.
        left[i] = sum[0] + sum[2];
        right[i] = sum[1] + sum[3];
    }
    for (int k = 0; k < Sections; ++k)
        highSplit_[k] = s[k];
    for (int k = 0; k < kAlign; ++k)
        lowAlign_[k] = align[k];
}

} // namespace velorin
