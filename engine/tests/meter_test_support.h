// Helpers for the metering tests: a real engine behind the flat interface,
// the test signals, and a runner that shows the meters after every block.
#pragma once

#include "lib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace meter_test {

using EnginePtr = std::unique_ptr<Engine, decltype(&dsp_engine_free)>;

inline EnginePtr makeEngine(float sampleRate = 48000.0f)
{
    return EnginePtr(dsp_engine_new(sampleRate, 512), &dsp_engine_free);
}

inline TarnMeters metersOf(const Engine* engine)
{
    TarnMeters m{};
    dsp_engine_get_meters(engine, &m);
    return m;
}

inline double toDb(double linear)
{
    return 20.0 * std::log10(linear);
}

inline double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

struct Stereo {
    std::vector<float> left, right;
    std::size_t frames() const { return left.size(); }
};

// A stretch of a sine at one level.
struct Segment {
    double seconds;
    double dbfs; // peak amplitude of each channel
};

// A sine, the same on both channels, its amplitude stepping from segment to
// segment without a phase jump.
inline Stereo tone(double frequency, const std::vector<Segment>& segments, double sampleRate, double phase = 0.0)
{
    Stereo s;
    double t = 0.0;
    for (const Segment& seg : segments) {
        const auto frames = static_cast<std::size_t>(std::llround(seg.seconds * sampleRate));
        const double amplitude = fromDb(seg.dbfs);
        for (std::size_t i = 0; i < frames; ++i, t += 1.0) {
            const float x = static_cast<float>(
                amplitude * std::sin(2.0 * std::numbers::pi * frequency * t / sampleRate + phase));
            s.left.push_back(x);
            s.right.push_back(x);
        }
    }
    return s;
}

// Deterministic white noise of the given RMS (uniform, so its peak is
// rms x sqrt(3)).
inline std::vector<float> whiteNoise(std::size_t frames, uint32_t seed, double rms)
{
    std::vector<float> out(frames);
    const double amplitude = rms * std::sqrt(3.0);
    for (float& x : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = static_cast<float>(amplitude * (static_cast<double>(seed) / 4294967296.0 * 2.0 - 1.0));
    }
    return out;
}

// Deterministic pink noise of about the given RMS: white noise through the
// Voss-McCartney sum of 16 rows.
inline std::vector<float> pinkNoise(std::size_t frames, uint32_t seed, double rms)
{
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<double>(seed) / 4294967296.0 * 2.0 - 1.0;
    };
    constexpr int kRows = 16;
    double rows[kRows];
    double sum = 0.0;
    for (double& r : rows) {
        r = next();
        sum += r;
    }
    std::vector<double> raw(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // Row k changes every 2^k samples: the lowest set bit of the counter picks it.
        const int row = std::min(__builtin_ctzll(i + 1), kRows - 1);
        sum -= rows[row];
        rows[row] = next();
        sum += rows[row];
        raw[i] = sum + next();
    }
    double power = 0.0;
    for (double x : raw)
        power += x * x;
    const double gain = rms / std::sqrt(power / static_cast<double>(frames));
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = static_cast<float>(raw[i] * gain);
    return out;
}

// Feeds the signal through the engine in blocks and calls
// visit(framesDone, meters) after each one. The signal is copied: the engine
// processes in place.
template <typename Visit>
void run(Engine* engine, const Stereo& signal, std::size_t block, Visit visit, const Stereo* reference = nullptr)
{
    std::vector<float> left(block), right(block);
    for (std::size_t at = 0; at < signal.frames(); at += block) {
        const std::size_t n = std::min(block, signal.frames() - at);
        std::copy_n(signal.left.begin() + at, n, left.begin());
        std::copy_n(signal.right.begin() + at, n, right.begin());
        const float* refL = reference ? reference->left.data() + at : nullptr;
        const float* refR = reference ? reference->right.data() + at : nullptr;
        dsp_engine_process(engine, left.data(), right.data(), refL, refR, n);
        visit(at + n, metersOf(engine));
    }
}

inline void run(Engine* engine, const Stereo& signal, std::size_t block = 512)
{
    run(engine, signal, block, [](std::size_t, const TarnMeters&) {});
}

} // namespace meter_test
