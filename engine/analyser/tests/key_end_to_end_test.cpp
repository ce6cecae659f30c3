// Key detection end to end, the way the editor's key capture runs it: audio
// through a real engine into its output ring, an 8192-point analyser of the
// mid signal every 60 ms, the chromas summed over the capture, and the key
// estimate of the sum. Chord progressions with harmonics in several keys,
// major and minor, and the engine's own A-minor test signal.
#include "lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using EnginePtr = std::unique_ptr<Engine, decltype(&dsp_engine_free)>;
using AnalyserPtr = std::unique_ptr<Analyser, decltype(&dsp_analyser_free)>;

constexpr float kRate = 48000.0f;
// The editor's defaults: its spectrum push every 60 ms, 8192 points, mid, no averaging.
constexpr std::size_t kPushFrames = 2880;
constexpr uint64_t kAnalyserSize = 8192;
constexpr int32_t kMid = 2;
constexpr uint32_t kAvg = 1;

// Runs `frames` frames through the engine in blocks of 480 (10 ms), taking a
// chroma every 60 ms and adding it to the capture's sum; returns the key of
// the sum. fill(start, left, right, n) writes the input of each block.
template <typename Fill>
int32_t captureKey(Engine* engine, std::size_t frames, Fill fill)
{
    AnalyserPtr analyser(dsp_analyser_new(kAnalyserSize, kRate), &dsp_analyser_free);
    std::array<float, 12> sum{}, chroma{};
    std::vector<float> left(480), right(480);
    std::size_t sincePush = 0;
    for (std::size_t at = 0; at < frames; at += left.size()) {
        const std::size_t n = std::min(left.size(), frames - at);
        fill(at, left.data(), right.data(), n);
        dsp_engine_process(engine, left.data(), right.data(), nullptr, nullptr, n);
        sincePush += n;
        if (sincePush >= kPushFrames) {
            sincePush -= kPushFrames;
            dsp_analyser_process(analyser.get(), engine, 0, kMid, kAvg);
            dsp_analyser_chroma(analyser.get(), chroma.data());
            for (int p = 0; p < 12; ++p)
                sum[p] += chroma[p];
        }
    }
    // The key estimate does not need the sum normalised; the capture
    // normalises it only to report it.
    return dsp_detect_key(sum.data(), nullptr, nullptr, nullptr);
}

double midiToHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A chord as played: the root doubled an octave down as a bass note, the
// triad above it.
std::vector<int> triad(int root, bool minor)
{
    return {root - 12, root, root + (minor ? 3 : 4), root + 7};
}

// Each chord held for `seconds`, struck and decaying like a plucked or
// struck string, every note with five harmonics falling as 1/h.
std::vector<float> render(const std::vector<std::vector<int>>& chords, double seconds, int repeats)
{
    const auto chordFrames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> out(chordFrames * chords.size() * static_cast<std::size_t>(repeats), 0.0f);
    std::size_t at = 0;
    for (int r = 0; r < repeats; ++r) {
        for (const std::vector<int>& chord : chords) {
            for (std::size_t i = 0; i < chordFrames; ++i) {
                const double t = static_cast<double>(i) / kRate;
                const double envelope = std::min(1.0, t / 0.005) * std::exp(-t / 0.7);
                double x = 0.0;
                for (std::size_t v = 0; v < chord.size(); ++v) {
                    const double f = midiToHz(chord[v]);
                    for (int h = 1; h <= 5; ++h)
                        x += std::sin(2.0 * std::numbers::pi * f * h * t + 0.7 * v + 0.3 * h) / h;
                }
                out[at + i] = static_cast<float>(0.08 * envelope * x);
            }
            at += chordFrames;
        }
    }
    return out;
}

TEST(KeyEndToEnd, ChordProgressionsGiveTheirKey)
{
    // Roots as MIDI notes between F sharp 3 and F 4.
    enum : int { C = 60, D = 62, Eb = 63, E = 64, F = 65, Fs = 54, G = 55, Ab = 56, A = 57, Bb = 58, B = 59 };
    const struct {
        const char* name;
        std::vector<std::vector<int>> chords;
        int32_t key;
    } cases[] = {
        {"C major I-IV-V-I", {triad(C, false), triad(F, false), triad(G, false), triad(C, false)}, 0},
        {"G major I-vi-IV-V", {triad(G, false), triad(E, true), triad(C, false), triad(D, false)}, 7},
        {"E flat major I-IV-V-I", {triad(Eb, false), triad(Ab, false), triad(Bb, false), triad(Eb, false)}, 3},
        {"B flat major I-V-vi-IV", {triad(Bb, false), triad(F, false), triad(G, true), triad(Eb, false)}, 10},
        {"A minor i-iv-V-i", {triad(A, true), triad(D, true), triad(E, false), triad(A, true)}, 21},
        {"D minor i-iv-V-i", {triad(D, true), triad(G, true), triad(A, false), triad(D, true)}, 14},
        {"F sharp minor i-iv-V-i", {triad(Fs, true), triad(B, true), triad(C + 1, false), triad(Fs, true)}, 18},
        {"C minor i-VI-iv-V", {triad(C, true), triad(Ab, false), triad(F, true), triad(G, false)}, 12},
    };
    for (const auto& c : cases) {
        EnginePtr engine(dsp_engine_new(kRate, 512), &dsp_engine_free);
        const std::vector<float> music = render(c.chords, 1.0, 2);
        const auto play = [&](std::size_t at, float* l, float* r, std::size_t n) {
            std::copy_n(music.begin() + static_cast<std::ptrdiff_t>(at), n, l);
            std::copy_n(music.begin() + static_cast<std::ptrdiff_t>(at), n, r);
        };
        EXPECT_EQ(captureKey(engine.get(), music.size(), play), c.key) << c.name;
    }
}

TEST(KeyEndToEnd, TheAMinorTestSignalGivesAMinor)
{
    EnginePtr engine(dsp_engine_new(kRate, 512), &dsp_engine_free);
    dsp_engine_set_param(engine.get(), ENGINE_PARAM_SIMULATE, 8.0f);
    // The capture's default length, 10 s; the generator replaces the input.
    const int32_t key = captureKey(engine.get(), static_cast<std::size_t>(10 * kRate),
                                   [](std::size_t, float* l, float* r, std::size_t n) {
                                       std::fill_n(l, n, 0.0f);
                                       std::fill_n(r, n, 0.0f);
                                   });
    EXPECT_EQ(key, 21);
}

} // namespace
