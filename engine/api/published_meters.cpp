#include "published_meters.h"

namespace velorin {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

} // namespace

void PublishedMeters::clearForReset()
{
    for (std::atomic<float>* field : {&rmsL, &rmsR, &peakL, &peakR, &corr, &refRms, &refPeak, &refCorr,
                                      &refActive, &refLowCorr, &refLowSum, &truePeakL, &truePeakR,
                                      &maxTruePeak, &lra})
        field->store(0.0f, kRelaxed);
    clips.store(0, kRelaxed);
    matchGain.store(1.0f, kRelaxed);
    for (std::atomic<float>* field : {&lufsM, &lufsS, &lufsI, &maxM, &maxS})
        field->store(-100.0f, kRelaxed);
}

void PublishedMeters::publish(const Metering& metering)
{
    const OutputLevels& levels = metering.levels;
    const ReferenceAnalysis& reference = metering.reference;
    const TruePeakMeter& truePeak = metering.truePeak;
    const LoudnessMeter& loudness = metering.loudness;

    rmsL.store(levels.rms(0), kRelaxed);
    rmsR.store(levels.rms(1), kRelaxed);
    peakL.store(levels.peak[0], kRelaxed);
    peakR.store(levels.peak[1], kRelaxed);
    corr.store(levels.correlation(), kRelaxed);

    // Without a reference the figures of the last block that had one stay.
    const bool hadReference = metering.hadReference();
    refActive.store(hadReference ? 1.0f : 0.0f, kRelaxed);
    if (hadReference) {
        refRms.store(reference.rms(), kRelaxed);
        refPeak.store(reference.peak, kRelaxed);
        refCorr.store(reference.correlation(), kRelaxed);
        refLowCorr.store(reference.lowCorrelation(), kRelaxed);
        refLowSum.store(reference.lowSum(), kRelaxed);
        for (int band = 0; band < ReferenceAnalysis::kBands; ++band) {
            refLowBandSum[band].store(reference.bandSum(band), kRelaxed);
            refLowBandLevel[band].store(reference.bandLevel(band), kRelaxed);
        }
    }

    truePeakL.store(truePeak.peak[0], kRelaxed);
    truePeakR.store(truePeak.peak[1], kRelaxed);
    maxTruePeak.store(truePeak.maxPeak, kRelaxed);
    clips.store(levels.clips, kRelaxed);
    lufsM.store(loudness.momentary, kRelaxed);
    lufsS.store(loudness.shortTerm, kRelaxed);
    lufsI.store(loudness.integrated, kRelaxed);
    lra.store(loudness.range, kRelaxed);
    maxM.store(loudness.maxMomentary, kRelaxed);
    maxS.store(loudness.maxShortTerm, kRelaxed);
}

void PublishedMeters::publishLoudnessReset(const Metering& metering)
{
    maxTruePeak.store(0.0f, kRelaxed);
    clips.store(0, kRelaxed);
    lufsI.store(metering.loudness.integrated, kRelaxed);
    lra.store(metering.loudness.range, kRelaxed);
    maxM.store(metering.loudness.maxMomentary, kRelaxed);
    maxS.store(metering.loudness.maxShortTerm, kRelaxed);
}

void PublishedMeters::copyTo(TarnMeters& d) const
{
    d.rmsL = rmsL.load(kRelaxed);
    d.rmsR = rmsR.load(kRelaxed);
    d.peakL = peakL.load(kRelaxed);
    d.peakR = peakR.load(kRelaxed);
    d.corr = corr.load(kRelaxed);
    d.refRms = refRms.load(kRelaxed);
    d.refPeak = refPeak.load(kRelaxed);
    d.refCorr = refCorr.load(kRelaxed);
    d.refActive = refActive.load(kRelaxed);
    d.refLowCorr = refLowCorr.load(kRelaxed);
    d.refLowSum = refLowSum.load(kRelaxed);
    for (int band = 0; band < 3; ++band) {
        d.refLowBandSum[band] = refLowBandSum[band].load(kRelaxed);
        d.refLowBandLevel[band] = refLowBandLevel[band].load(kRelaxed);
    }
    d.matchGain = matchGain.load(kRelaxed);
    d.truePeakL = truePeakL.load(kRelaxed);
    d.truePeakR = truePeakR.load(kRelaxed);
    d.maxTruePeak = maxTruePeak.load(kRelaxed);
    d.clips = static_cast<float>(clips.load(kRelaxed));
    d.lufsM = lufsM.load(kRelaxed);
    d.lufsS = lufsS.load(kRelaxed);
    d.lufsI = lufsI.load(kRelaxed);
    d.lra = lra.load(kRelaxed);
    d.maxM = maxM.load(kRelaxed);
    d.maxS = maxS.load(kRelaxed);
}

} // namespace velorin
