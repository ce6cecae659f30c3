// An engine analyser owned by the editor: created with its size and rate,
// freed through the engine interface when the handle goes.
#pragma once

#include "lib.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

struct AnalyserFree
{
    void operator() (Analyser* a) const noexcept { dsp_analyser_free (a); }
};

/// An analyser with the rate it was made for and a buffer for its spectrum.
struct AnalyserHandle
{
    std::unique_ptr<Analyser, AnalyserFree> analyser;
    double rate = 0;
    std::vector<float> spectrum;

    /// (Re)creates the analyser; the spectrum becomes its bin count of -140.
    void create (uint64_t size, double sampleRate)
    {
        analyser.reset (dsp_analyser_new (size, (float) sampleRate));
        rate = sampleRate;
        spectrum.assign ((size_t) dsp_analyser_bin_count (analyser.get()), -140.0f);
    }

    /// True when it exists with this FFT size and rate.
    bool matches (uint64_t fftSize, double sampleRate) const noexcept
    {
        return analyser != nullptr && dsp_analyser_fft_size (analyser.get()) == fftSize && juce::exactlyEqual (rate, sampleRate);
    }

    uint64_t fftSize() const noexcept { return dsp_analyser_fft_size (analyser.get()); }

    /// One frame of `engine`'s ring (0 output, 1 reference) into `spectrum`;
    /// returns the bin count.
    uint64_t process (const Engine* engine, int source, int channel, uint32_t avg)
    {
        const uint64_t bins = dsp_analyser_process (analyser.get(), engine, source, channel, avg);
        dsp_analyser_get_spectrum (analyser.get(), spectrum.data(), nullptr, spectrum.size());
        return bins;
    }
};
