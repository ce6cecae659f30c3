// Which semitone band of SpectrumCurves::bandEnergy each bin of a spectrum
// falls in, and where an empty band reads the spectrum instead, worked out
// once for a bin count, rate and FFT size: the peer traces take the band
// levels of every peer's spectra at one size each push, and the logarithms
// behind the layout cost about as much as the levels themselves.
#pragma once

#include "SpectrumCurves.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class BandLayout
{
public:
    BandLayout() = default;
    BandLayout (size_t bins, double rate, int fftSize);

    bool matches (size_t bins, double rate, int fftSize) const noexcept;

    /// The same levels, to the bit, as bandEnergy (spectrum, bins, rate,
    /// fftSize) with this layout's arguments. Reads `spectrum` only; any
    /// number of threads may use one layout at once.
    SpectrumCurves::Bands levels (const float* spectrum) const;

private:
    size_t binCount = 0;
    double sampleRate = 0;
    int size = 0;
    std::vector<int16_t> bandOfBin; // -1: outside 20 Hz .. 20 kHz or the bands
    std::array<double, SpectrumCurves::bandCount> centreBin {}; // a band's centre in bins
};
