#include "key_estimate.h"

#include <cmath>

namespace velorin {

namespace {

// Krumhansl-Kessler probe-tone ratings, from the tonic upward in semitones.
constexpr float kMajorProfile[12] = {6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                     2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
constexpr float kMinorProfile[12] = {6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                     2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};

// Below this a sum of squared deviations counts as no variance at all.
constexpr float kFlat = 1e-12f;

float meanOf(const float (&values)[12])
{
    float sum = 0.0f;
    for (float v : values)
        sum += v;
    return sum / 12.0f;
}

float pearson(const float (&x)[12], const float (&r)[12])
{
    const float mx = meanOf(x);
    const float mr = meanOf(r);
    float sxx = 0.0f, srr = 0.0f, sxr = 0.0f;
    for (int p = 0; p < 12; ++p) {
        const float dx = x[p] - mx;
        const float dr = r[p] - mr;
        sxx += dx * dx;
        srr += dr * dr;
        sxr += dx * dr;
    }
    // Written so that NaN sums also land on 0.
    if (!(sxx > kFlat) || !(srr > kFlat))
        return 0.0f;
    const float correlation = sxr / std::sqrt(sxx * srr);
    return std::isfinite(correlation) ? correlation : 0.0f;
}

} // namespace

KeyCorrelations correlateKeys(const float* chroma)
{
    float x[12];
    for (int p = 0; p < 12; ++p)
        x[p] = chroma[p];

    KeyCorrelations correlations{};
    for (int tonic = 0; tonic < 12; ++tonic) {
        float major[12], minor[12];
        for (int p = 0; p < 12; ++p) {
            const int degree = (p - tonic + 12) % 12;
            major[p] = kMajorProfile[degree];
            minor[p] = kMinorProfile[degree];
        }
        correlations[tonic] = pearson(x, major);
        correlations[12 + tonic] = pearson(x, minor);
    }
    return correlations;
}

KeyEstimate rankKeys(const KeyCorrelations& c)
{
    // Only a strictly greater value displaces, so ties go to the lower index.
    KeyEstimate estimate;
    int best = 0;
    int runnerUp = 1;
    if (c[1] > c[0]) {
        best = 1;
        runnerUp = 0;
    }
    for (int k = 2; k < kKeyCount; ++k) {
        if (c[k] > c[best]) {
            runnerUp = best;
            best = k;
        } else if (c[k] > c[runnerUp]) {
            runnerUp = k;
        }
    }
    estimate.key = best;
    estimate.runnerUp = runnerUp;
    estimate.correlation = c[best];
    estimate.margin = c[best] - c[runnerUp];
    return estimate;
}

} // namespace velorin
