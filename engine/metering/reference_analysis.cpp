/*
 * Compares the processed output with a reference by feeding each side's mono sum through the same
 * filter lanes: a 150 Hz low-pass and band-passes at 40, 70 and 120 Hz, each two identical
 * sections in series. Per block, it sums squares and cross products of the full-band and filtered
 * signals. It then smooths them into per-path powers, over 300 ms for the full band and 600 ms for
 * the low end. reset must run before process, because it designs the filters for the rate. The
 * public getters only read the smoothed pairs and the decaying reference peak.
 */
#include "reference_analysis.h"

#include "biquad_design.h"
#include "finite_figures.h"

#include <algorithm>
#include <cmath>

namespace velorin {
namespace {

constexpr float kLowHz = 150.0f;
constexpr float kBandQ = 1.4f;

// Normalises the cross product by the geometric mean of the two powers and clamps to -1..1. For
// example, a product of 0.1 with powers 0.2 and 0.05 gives 0.1 / sqrt(0.01) = 1. The result is 0
// when either power is about zero, so a silent side never divides by zero.
float correlationOf(float product, float a, float b)
{
    const float scale = std::sqrt(a * b);
    return scale > 1e-12f ? std::clamp(product / scale, -1.0f, 1.0f) : 0.0f;
}

} // namespace

void ReferenceAnalysis::reset(float sampleRate)
{
    *this = ReferenceAnalysis{};
    const BiquadCoeffs lowPass = designLowPass(kLowHz, kButterworthQ, sampleRate);
    // Both sets get the same coefficients, so output and reference are filtered alike and their
    // lane products compare like with like. Both stages of a lane share the coefficients, which
    // puts two identical sections in series.
    for (SectionLanes* sections : {mainSections_, refSections_}) {
        for (int stage = 0; stage < 2; ++stage) {
            sections[stage].setLane(0, lowPass);
            for (int band = 0; band < kBands; ++band)
                sections[stage].setLane(1 + band, designBandPass(kBandHz[band], kBandQ, sampleRate));
        }
    }
}

void ReferenceAnalysis::process(const float* left, const float* right, const float* refLeft,
                                const float* refRight, std::size_t frames, float sampleRate,
                                float referencePower)
{
    // These are block sums, not means; smooth receives them together with the frame count n.
    float mainSquares = 0.0f, products = 0.0f, refPeak = 0.0f;
    Lanes mainParts{}, refParts{}, partProducts{};
    for (std::size_t i = 0; i < frames; ++i) {
        // Only the reference is made finite here; the output samples are used as they come.
        const float rl = finiteOrZero(refLeft[i]);
        const float rr = finiteOrZero(refRight[i]);
        const float mainMono = (left[i] + right[i]) / 2.0f;
        const float refMono = (rl + rr) / 2.0f;
        mainSquares += mainMono * mainMono;
        products += mainMono * refMono;
        refPeak = std::max(refPeak, std::max(std::fabs(rl), std::fabs(rr)));

        // Lanes{} + mainMono puts the mono sample into every lane. Stage 0 then stage 1 filter it,
        // so lane 0 holds the low-passed signal and lanes 1 to kBands hold the bands.
        const Lanes m = mainSections_[1].run(mainSections_[0].run(Lanes{} + mainMono));
        const Lanes r = refSections_[1].run(refSections_[0].run(Lanes{} + refMono));
        mainParts += m * m;
        refParts += r * r;
        partProducts += m * r;
    }
    for (SectionLanes* sections : {mainSections_, refSections_})
        for (int stage = 0; stage < 2; ++stage)
            sections[stage].repair();

    const float n = static_cast<float>(frames);
    // Fraction of the way to move per block for a 300 ms constant. At 48 kHz a 512-frame block
    // gives 512 / 14400, about 0.036. Any block of 300 ms or longer caps it at 1.
    const float c = std::min(n / (0.3f * sampleRate), 1.0f);
    smooth(full_.main, mainSquares, n, c);
    smooth(full_.product, products, n, c);
    // Not smoothed again here, so rms() is exactly the square root of the level match's power.
    full_.ref = referencePower;
    // Decays the held peak with a one-second constant over the block. A 480-frame block at 48 kHz
    // multiplies it by exp(-0.01), and a louder sample in the block replaces it.
    peak = std::max(refPeak, peak * std::exp(-n / sampleRate));

    // The low-end paths use a 600 ms constant, so at 48 kHz a 512-frame block gives 512 / 28800,
    // about 0.018.
    const float cLow = std::min(n / (0.6f * sampleRate), 1.0f);
    smooth(low_.main, mainParts[0], n, cLow);
    smooth(low_.ref, refParts[0], n, cLow);
    smooth(low_.product, partProducts[0], n, cLow);
    for (int band = 0; band < kBands; ++band) {
        smooth(bands_[band].main, mainParts[1 + band], n, cLow);
        smooth(bands_[band].ref, refParts[1 + band], n, cLow);
        smooth(bands_[band].product, partProducts[1 + band], n, cLow);
    }
}

float ReferenceAnalysis::rms() const
{
    return std::sqrt(full_.ref);
}

float ReferenceAnalysis::correlation() const
{
    return correlationOf(full_.product, full_.main, full_.ref);
}

float ReferenceAnalysis::lowCorrelation() const
{
    return correlationOf(low_.product, low_.main, low_.ref);
}

// Gives the dB change of the summed power over the plain power sum, 10 log10((M + R + 2P) / (M +
// R)). Identical sides give 4/2, which is +3.01 dB, and a quadrature pair (P = 0) gives 0 dB. The
// result is 0 when either side is silent.
float ReferenceAnalysis::sumChange(const Pair& p)
{
    if (!(std::sqrt(p.main * p.ref) > 1e-12f))
        return 0.0f;
    // An inverted copy makes the sum 0 or slightly negative. The floor keeps log10 defined, and
    // the clamp then reports -60 dB.
    const float summed = std::max(p.main + p.ref + 2.0f * p.product, 1e-20f);
    return std::clamp(10.0f * std::log10(summed / (p.main + p.ref)), -60.0f, 6.0f);
}

float ReferenceAnalysis::lowSum() const
{
    return sumChange(low_);
}

float ReferenceAnalysis::bandSum(int band) const
{
    return sumChange(bands_[band]);
}

float ReferenceAnalysis::bandLevel(int band) const
{
    // Output band power in dB. The 1e-14 floor makes a silent band read -140 dB instead of minus
    // infinity.
    return 10.0f * std::log10(std::max(bands_[band].main, 1e-14f));
}

} // namespace velorin
