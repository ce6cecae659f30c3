// Helpers for the chain tests: a real engine behind the flat interface, its
// impulse response, and the cookbook designs in double precision to hold the
// 32-bit chain against.
#pragma once

#include "lib.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <vector>

namespace chain_test {

using EnginePtr = std::unique_ptr<Engine, decltype(&dsp_engine_free)>;

struct Setting {
    uint32_t index;
    float value;
};

// An engine whose parameters already sit at their targets (a reset settles
// them), so that the first block runs with the final filters.
inline EnginePtr settledEngine(float sampleRate, std::vector<Setting> settings = {})
{
    EnginePtr engine(dsp_engine_new(sampleRate, 512), &dsp_engine_free);
    for (const Setting& s : settings)
        dsp_engine_set_param(engine.get(), s.index, s.value);
    dsp_engine_reset(engine.get());
    return engine;
}

// Runs left and right through the engine in blocks; returns nothing, the
// buffers hold the output.
inline void processInBlocks(Engine* engine, std::vector<float>& left, std::vector<float>& right,
                            std::size_t block = 4096)
{
    for (std::size_t at = 0; at < left.size(); at += block) {
        const std::size_t n = std::min(block, left.size() - at);
        dsp_engine_process(engine, left.data() + at, right.data() + at, nullptr, nullptr, n);
    }
}

struct StereoResponse {
    std::vector<float> left, right;
};

// The response to a unit impulse on both channels. 65536 frames let even the
// 50 Hz splits ring out far below float resolution at 48 kHz.
inline StereoResponse impulseResponse(Engine* engine, std::size_t frames = 65536)
{
    StereoResponse r{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    r.left[0] = r.right[0] = 1.0f;
    processInBlocks(engine, r.left, r.right);
    return r;
}

// H at one frequency, by a DFT of the impulse response in double.
inline std::complex<double> response(const std::vector<float>& h, double frequency, double sampleRate)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        sum += static_cast<double>(h[n]) * phasor;
        phasor *= step;
        if ((n & 1023) == 1023) // keep the rotation on the unit circle
            phasor /= std::abs(phasor);
    }
    return sum;
}

inline double magnitudeDb(const std::vector<float>& h, double frequency, double sampleRate)
{
    return 20.0 * std::log10(std::abs(response(h, frequency, sampleRate)));
}

// One cookbook section in double: the reference the 32-bit chain is held to.
struct Reference {
    double b0, b1, b2, a0, a1, a2;

    std::complex<double> response(double frequency, double sampleRate) const
    {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
        const std::complex<double> z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
    }

    double magnitudeDb(double frequency, double sampleRate) const
    {
        return 20.0 * std::log10(std::abs(response(frequency, sampleRate)));
    }
};

enum class Kind { LowPass, HighPass, BandPass, Peaking, Notch };

inline Reference cookbook(Kind kind, double frequency, double q, double sampleRate, double gainDb = 0.0)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    const double a = std::pow(10.0, gainDb / 40.0);
    switch (kind) {
    case Kind::LowPass:  return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    case Kind::HighPass: return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    case Kind::BandPass: return {alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha};
    case Kind::Peaking:  return {1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a};
    case Kind::Notch:    return {1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha};
    }
    return {1, 0, 0, 1, 0, 0};
}

inline constexpr double kButterworthQ = 0.7071067811865476;

// Deterministic noise in -amplitude..amplitude.
inline std::vector<float> noise(std::size_t frames, float amplitude, uint32_t seed)
{
    std::vector<float> out(frames);
    for (float& x : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = amplitude * (static_cast<float>(seed) * 4.656613e-10f - 1.0f);
    }
    return out;
}

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

inline double rms(const float* x, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(n));
}

// Log-spaced frequencies from 20 Hz to 20 kHz, `perOctave` to the octave.
inline std::vector<double> audioBandGrid(int perOctave = 6)
{
    std::vector<double> f;
    for (double x = 20.0; x <= 20000.0 * 1.0001; x *= std::pow(2.0, 1.0 / perOctave))
        f.push_back(x);
    return f;
}

} // namespace chain_test
