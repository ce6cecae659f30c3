// A meter snapshot in which every field has a value of its own (and the two
// bands arrays none of the others'), so that a field written under another's
// key, or as another type, changes the text a test pins. The values are exact
// in a float and print short; only the reference flag is a plain 1.
#pragma once

#include "lib.h"

inline TarnMeters distinctMeters()
{
    TarnMeters m {};
    m.rmsL = 0.5f;
    m.rmsR = 1.5f;
    m.peakL = 2.5f;
    m.peakR = 3.5f;
    m.corr = -0.25f;
    m.refRms = 4.5f;
    m.refPeak = 5.5f;
    m.refCorr = -0.75f;
    m.refActive = 1.0f;
    m.refLowCorr = 0.125f;
    m.refLowSum = -6.5f;
    m.refLowBandSum[0] = -7.5f;
    m.refLowBandSum[1] = -8.5f;
    m.refLowBandSum[2] = -9.5f;
    m.refLowBandLevel[0] = -10.5f;
    m.refLowBandLevel[1] = -11.5f;
    m.refLowBandLevel[2] = -12.5f;
    m.matchGain = 13.5f;
    m.truePeakL = 14.5f;
    m.truePeakR = 15.5f;
    m.maxTruePeak = 16.5f;
    m.clips = 17.0f;
    m.lufsM = -18.5f;
    m.lufsS = -19.5f;
    m.lufsI = -20.5f;
    m.lra = 21.5f;
    m.maxM = -22.5f;
    m.maxS = -23.5f;
    return m;
}
