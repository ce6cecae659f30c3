// The analysers' real forward transform: sizes, the unnormalised bin layout
// against a direct DFT, energy at the largest size, and planning from several
// threads at once.
#include "real_fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using velorin::RealFft;

// X[k] = sum x[i] e^(-2 pi j k i / n), k = 0 .. n/2, in 64-bit arithmetic.
std::vector<std::complex<double>> directDft(const std::vector<float>& x)
{
    const size_t n = x.size();
    // Indexed by k * i mod n, which keeps every angle small and exact.
    std::vector<std::complex<double>> twiddle(n);
    for (size_t m = 0; m < n; ++m)
        twiddle[m] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(n));
    std::vector<std::complex<double>> bins(n / 2 + 1);
    for (size_t k = 0; k < bins.size(); ++k) {
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < n; ++i)
            sum += static_cast<double>(x[i]) * twiddle[(k * i) % n];
        bins[k] = sum;
    }
    return bins;
}

std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = uniform(rng);
    return x;
}

// Runs one transform of x and returns the bins.
std::vector<std::complex<float>> transform(RealFft& fft, const std::vector<float>& x)
{
    std::copy(x.begin(), x.end(), fft.input());
    fft.forward();
    return {fft.output(), fft.output() + fft.binCount()};
}

TEST(RealFft, AcceptsOnlyPowersOfTwoFrom256To65536)
{
    for (size_t n = 256; n <= 65536; n *= 2) {
        RealFft fft(n);
        EXPECT_EQ(fft.size(), n);
        EXPECT_EQ(fft.binCount(), n / 2 + 1);
    }
    for (size_t n : {size_t{0}, size_t{1}, size_t{128}, size_t{255}, size_t{257}, size_t{300},
                     size_t{1000}, size_t{65535}, size_t{131072}}) {
        EXPECT_THROW(RealFft{n}, std::invalid_argument) << n;
    }
}

TEST(RealFft, MatchesDirectDftForSeveralSignals)
{
    struct Signal {
        const char* name;
        std::function<float(size_t i, size_t n)> sample;
    };
    const std::vector<float> random = noise(4096, 7);
    const Signal signals[] = {
        {"impulse at 3", [](size_t i, size_t) { return i == 3 ? 1.0f : 0.0f; }},
        {"dc", [](size_t, size_t) { return 0.25f; }},
        {"nyquist", [](size_t i, size_t) { return i % 2 ? -1.0f : 1.0f; }},
        {"sine on bin 10",
         [](size_t i, size_t n) { return static_cast<float>(std::sin(2.0 * std::numbers::pi * 10.0 * i / n)); }},
        {"sine between bins, with offset",
         [](size_t i, size_t n) {
             return 0.1f + 0.7f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 37.3 * i / n + 0.4));
         }},
        {"noise", [&random](size_t i, size_t) { return random[i]; }},
    };
    for (size_t n = 256; n <= 4096; n *= 2) {
        // One object for every signal: a transform must not depend on the last.
        RealFft fft(n);
        for (const Signal& signal : signals) {
            std::vector<float> x(n);
            double l1 = 0.0;
            for (size_t i = 0; i < n; ++i) {
                x[i] = signal.sample(i, n);
                l1 += std::abs(x[i]);
            }
            const auto expected = directDft(x);
            const auto actual = transform(fft, x);
            // No bin can exceed the sum of |x|; float rounding stays far below
            // this bound, a misplaced, conjugated or rescaled bin far above.
            const double tolerance = 1e-5 * l1;
            double worst = 0.0;
            for (size_t k = 0; k < expected.size(); ++k)
                worst = std::max(worst, std::abs(std::complex<double>(actual[k]) - expected[k]));
            EXPECT_LE(worst, tolerance) << signal.name << ", n = " << n;
        }
    }
}

TEST(RealFft, KeepsEnergyAtTheLargestSize)
{
    // Parseval for a real signal: sum x^2 = (|X0|^2 + |X(n/2)|^2 + 2 sum others |Xk|^2) / n.
    const size_t n = 65536;
    RealFft fft(n);
    const std::vector<float> x = noise(n, 11);
    const auto bins = transform(fft, x);

    double timeEnergy = 0.0;
    for (float v : x)
        timeEnergy += static_cast<double>(v) * v;
    double binEnergy = std::norm(std::complex<double>(bins.front())) +
                       std::norm(std::complex<double>(bins.back()));
    for (size_t k = 1; k + 1 < bins.size(); ++k)
        binEnergy += 2.0 * std::norm(std::complex<double>(bins[k]));
    binEnergy /= static_cast<double>(n);

    EXPECT_NEAR(binEnergy / timeEnergy, 1.0, 1e-5);
    EXPECT_EQ(bins.front().imag(), 0.0f);
    EXPECT_EQ(bins.back().imag(), 0.0f);
}

TEST(RealFft, CreatesTransformsAndDestroysThemOnSeveralThreadsAtOnce)
{
    // Editors of several instances create and free analysers on their own
    // threads; each transform must still come out right.
    const std::vector<float> x = noise(512, 3);
    const auto expected = directDft(x);
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                RealFft other(size_t{256} << ((t + round) % 9));
                RealFft fft(512);
                const auto bins = transform(fft, x);
                for (size_t k = 0; k < bins.size(); ++k)
                    if (std::abs(std::complex<double>(bins[k]) - expected[k]) > 1e-3)
                        ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < failures.size(); ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace
