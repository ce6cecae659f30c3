// The band layout gives bandEnergy's levels to the bit, for the sizes and
// rates the analysers use and for spectra that leave bands empty.
#include "BandLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

TEST (BandLayout, LevelsAreThoseOfBandEnergyToTheBit)
{
    struct Case { size_t bins; double rate; int fftSize; };
    const Case cases[] = {
        { 129, 48000, 256 },     // most low bands empty: read between bins
        { 4097, 44100, 8192 },
        { 4097, 22050, 8192 },   // the top bands lie past the last bin
        { 32769, 96000, 65536 },
        { 32769, 48000, 65536 },
        { 2049, 48000, 8192 },   // fewer bins than the size gives
        { 0, 48000, 8192 },
    };
    std::mt19937 random (11);
    std::uniform_real_distribution<float> level (-140.0f, 6.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bins << " bins at " << c.rate << " Hz, size " << c.fftSize);
        const BandLayout layout (c.bins, c.rate, c.fftSize);
        EXPECT_TRUE (layout.matches (c.bins, c.rate, c.fftSize));
        EXPECT_FALSE (layout.matches (c.bins, c.rate + 1, c.fftSize));
        for (int round = 0; round < 3; ++round)
        {
            std::vector<float> spectrum (c.bins + 1);
            for (auto& v : spectrum)
                v = round == 2 ? -140.0f : level (random);
            const auto expected = SpectrumCurves::bandEnergy (spectrum.data(), c.bins, c.rate, c.fftSize);
            const auto actual = layout.levels (spectrum.data());
            EXPECT_EQ (std::memcmp (expected.data(), actual.data(), sizeof (expected)), 0) << "round " << round;
        }
        const auto none = layout.levels (nullptr);
        const auto expected = SpectrumCurves::bandEnergy (nullptr, c.bins, c.rate, c.fftSize);
        EXPECT_EQ (std::memcmp (expected.data(), none.data(), sizeof (expected)), 0);
    }
}
