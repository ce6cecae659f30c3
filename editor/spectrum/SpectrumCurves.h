// Curves derived from a dB spectrum (bin k at k x rate / fftSize Hz, floor
// -140 dB): the spectrum mapped onto another analyser's bins, and its levels
// in semitone bands. Plain functions without state.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace SpectrumCurves
{
constexpr int bandCount = 121;
using Bands = std::array<float, bandCount>;

/// Fills `out` with `count` values: the source interpolated linearly at each
/// output bin's frequency (clamped to the source's last bin), plus `tilt` dB
/// per octave around 1 kHz above 1 Hz. All -140 when the source has fewer than
/// 2 values or a rate or block is not positive. Reuses `out`'s storage.
void resampleSpectrum (const std::vector<float>& source, double sourceRate, int sourceBlock,
                       std::vector<float>& out, size_t count, double targetRate, int targetBlock, float tilt);

/// Band j covers 20 x 2^(j/12) to 20 x 2^((j+1)/12) Hz: the power sum of its
/// bins in dB, or where a band holds no bin the spectrum interpolated at the
/// band's centre (-140 below bin 1 or past the last bin).
Bands bandEnergy (const float* spectrum, size_t bins, double rate, int fftSize);
} // namespace SpectrumCurves
