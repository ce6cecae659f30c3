#include "k_weighting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velorin {
namespace {

// pi x corner frequency, in radians per second, of the two sections.
constexpr double kShelfAngle = 5284.0787256905105;
constexpr double kHighPassAngle = 119.80611847921479;
constexpr double kShelfHighGain = 1.5848647011308556;
constexpr double kShelfBandGain = 1.2587209302325617;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kHighPassQ = 0.5003270373238773;

// tan of the prewarped corner, the corner first limited to 0.49 x rate.
double prewarp(double angle, double sampleRate)
{
    return std::tan(std::min(angle / sampleRate, 0.49 * std::numbers::pi));
}

} // namespace

void KWeighting::design(double sampleRate)
{
    {
        const double k = prewarp(kShelfAngle, sampleRate);
        const double a0 = 1.0 + k / kShelfQ + k * k;
        shelf.b0 = (kShelfHighGain + kShelfBandGain * k / kShelfQ + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - kShelfHighGain) / a0;
        shelf.b2 = (kShelfHighGain - kShelfBandGain * k / kShelfQ + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / kShelfQ + k * k) / a0;
    }
    {
        const double k = prewarp(kHighPassAngle, sampleRate);
        const double a0 = 1.0 + k / kHighPassQ + k * k;
        // The numerator stays undivided, as in the standard's own 48 kHz
        // coefficients: the loudness offset of -0.691 dB is calibrated for
        // the pair exactly so.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / kHighPassQ + k * k) / a0;
    }
    clear();
}

void KWeighting::clear()
{
    shelf.clear();
    highPass.clear();
}

double KWeighting::process(const float* left, const float* right, std::size_t frames)
{
    ChannelPair energy{};
    for (std::size_t i = 0; i < frames; ++i) {
        const ChannelPair x{left[i], right[i]};
        const ChannelPair y = highPass.run(shelf.run(x));
        energy += y * y;
    }
    return energy[0] + energy[1];
}

} // namespace velorin
