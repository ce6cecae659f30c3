/*
 * Holds the meter readings as atomics so one thread can store them while another reads them.
 * clearForReset puts the readings back to their resting values, and copyTo copies each atomic into
 * a plain TarnMeters struct.
 */
#include "published_meters.h"

namespace velorin {
namespace {

// Relaxed order: each reading is atomic on its own, but nothing orders one against another, so one
// copy may mix readings stored at different moments.
constexpr auto kRelaxed = std::memory_order_relaxed;

} // namespace

void PublishedMeters::clearForReset()
{
    for (std::atomic<float>* field : {&rmsL, &rmsR, &peakL, &peakR, &corr, &refRms, &refPeak, &refCorr,
                                      &refActive, &refLowCorr, &refLowSum, &truePeakL, &truePeakR,
                                      &maxTruePeak, &lra})
        field->store(0.0f, kRelaxed);
    clips.store(0, kRelaxed);
    // Match gain rests at 1, a linear unity factor, not at 0 like the readings above.
    matchGain.store(1.0f, kRelaxed);
    for (std::atomic<float>* field : {&lufsM, &lufsS, &lufsI, &maxM, &maxS})
        field->store(-100.0f, kRelaxed);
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
    // The clip count is an integer atomic; TarnMeters carries it as a float.
    d.clips = static_cast<float>(clips.load(kRelaxed));
    d.lufsM = lufsM.load(kRelaxed);
    d.lufsS = lufsS.load(kRelaxed);
    d.lufsI = lufsI.load(kRelaxed);
    d.lra = lra.load(kRelaxed);
    d.maxM = maxM.load(kRelaxed);
    d.maxS = maxS.load(kRelaxed);
}

} // namespace velorin
