/*
 * Runs every output measurement on each block and copies the results into PublishedMeters with
 * relaxed atomic stores. reset() designs the meters for the rate; process() feeds one block to
 * each meter, and to the reference analysis only when both reference channels are present;
 * publish() copies the figures out. resetLoudness() clears the long-term figures and stores their
 * cleared values at once. Each store is atomic on its own, with no order between stores, so a
 * reader may see figures from different blocks.
 */
#include "metering.h"

#include <cstddef>

namespace velorin {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

} // namespace

void Metering::reset(float sampleRate)
{
    sampleRate_ = sampleRate;
    levels.clear();
    truePeak.design(sampleRate);
    loudness.design(sampleRate);
    reference.reset(sampleRate);
    hadReference_ = false;
}

void Metering::resetLoudness(PublishedMeters& published)
{
    loudness.resetStatistics();
    truePeak.clearPeaks();
    levels.clearClips();

    // Stored at once, so readers see the reset before the next publish; the reset test expects
    // clips at 0 straight away.
    published.maxTruePeak.store(0.0f, kRelaxed);
    published.clips.store(0, kRelaxed);
    published.lufsI.store(loudness.integrated, kRelaxed);
    published.lra.store(loudness.range, kRelaxed);
    published.maxM.store(loudness.maxMomentary, kRelaxed);
    published.maxS.store(loudness.maxShortTerm, kRelaxed);
}

void Metering::process(const float* left, const float* right, const float* refLeft, const float* refRight,
                       uint64_t frames, float referencePower)
{
    // Both reference channels are needed: a single null one counts as no reference.
    hadReference_ = refLeft != nullptr && refRight != nullptr;
    const auto n = static_cast<std::size_t>(frames);
    levels.process(left, right, n, sampleRate_);
    truePeak.process(left, right, n);
    loudness.process(left, right, n);
    // The reference state changes only on blocks that have a reference.
    if (hadReference_)
        reference.process(left, right, refLeft, refRight, n, sampleRate_, referencePower);
}

void Metering::publish(PublishedMeters& m) const
{
    m.rmsL.store(levels.rms(0), kRelaxed);
    m.rmsR.store(levels.rms(1), kRelaxed);
    m.peakL.store(levels.peak[0], kRelaxed);
    m.peakR.store(levels.peak[1], kRelaxed);
    m.corr.store(levels.correlation(), kRelaxed);

    // Without a reference the figures of the last block that had one stay.
    m.refActive.store(hadReference_ ? 1.0f : 0.0f, kRelaxed);
    // The refActive flag is stored on every publish; the reference figures only when the last
    // block had one.
    if (hadReference_) {
        m.refRms.store(reference.rms(), kRelaxed);
        m.refPeak.store(reference.peak, kRelaxed);
        m.refCorr.store(reference.correlation(), kRelaxed);
        m.refLowCorr.store(reference.lowCorrelation(), kRelaxed);
        m.refLowSum.store(reference.lowSum(), kRelaxed);
        for (int band = 0; band < ReferenceAnalysis::kBands; ++band) {
            m.refLowBandSum[band].store(reference.bandSum(band), kRelaxed);
            m.refLowBandLevel[band].store(reference.bandLevel(band), kRelaxed);
        }
    }

    m.truePeakL.store(truePeak.peak[0], kRelaxed);
    m.truePeakR.store(truePeak.peak[1], kRelaxed);
    m.maxTruePeak.store(truePeak.maxPeak, kRelaxed);
    m.clips.store(levels.clips, kRelaxed);
    // Loudness figures change only when a 100 ms block completes, so several publishes in a row
    // can repeat them.
    m.lufsM.store(loudness.momentary, kRelaxed);
    m.lufsS.store(loudness.shortTerm, kRelaxed);
    m.lufsI.store(loudness.integrated, kRelaxed);
    m.lra.store(loudness.range, kRelaxed);
    m.maxM.store(loudness.maxMomentary, kRelaxed);
    m.maxS.store(loudness.maxShortTerm, kRelaxed);
}

} // namespace velorin
