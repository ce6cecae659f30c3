// The spectrum analyser behind the flat interface: sizes and rates, the level
// of a bin-centred sine, rings and channels, silence, averaging, tilt, the
// peak line, smoothing, the chroma, and samples the rings may hold that a
// spectrum must survive. Signals reach the analyser the way the editor's do:
// through a real engine (neutral, so its rings hold the samples unchanged).
#include "analyser_bins.h"
#include "engine.h"
#include "lib.h"
#include "meter_test_support.h"
#include "power_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

namespace {

using meter_test::makeEngine;
using meter_test::Stereo;
using AnalyserPtr = std::unique_ptr<Analyser, decltype(&dsp_analyser_free)>;
using Chroma = std::array<float, 12>;

constexpr float kFloor = -140.0f;
constexpr int32_t kMainRing = 0, kReferenceRing = 1;
constexpr int32_t kLeft = 0, kRight = 1, kMid = 2, kSide = 3;

AnalyserPtr makeAnalyser(uint64_t size, float sampleRate = 48000.0f)
{
    return AnalyserPtr(dsp_analyser_new(size, sampleRate), &dsp_analyser_free);
}

// A sine of `cycles` whole periods per n samples (a bin-centred sine when n
// is the analyser's size), `frames` long, in double before rounding.
std::vector<float> sine(std::size_t frames, double cycles, std::size_t n, double amplitude = 1.0, double phase = 0.3)
{
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * cycles * static_cast<double>(i) /
                                                       static_cast<double>(n) + phase));
    return x;
}

std::vector<float> sum(std::vector<float> a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

Stereo both(const std::vector<float>& x)
{
    return Stereo{x, x};
}

// Appends the signal to the engine's output ring (and the reference to its
// reference ring) through dsp_engine_process.
void play(Engine* engine, const Stereo& signal, const Stereo* reference = nullptr)
{
    meter_test::run(engine, signal, 4096, [](std::size_t, const TarnMeters&) {}, reference);
}

void playSilence(Engine* engine, std::size_t frames)
{
    play(engine, both(std::vector<float>(frames, 0.0f)));
}

struct Lines {
    std::vector<float> spectrum, peak;
};

Lines lines(const Analyser* analyser)
{
    const auto bins = static_cast<std::size_t>(dsp_analyser_bin_count(analyser));
    Lines l{std::vector<float>(bins), std::vector<float>(bins)};
    dsp_analyser_get_spectrum(analyser, l.spectrum.data(), l.peak.data(), bins);
    return l;
}

std::vector<float> spectrum(const Analyser* analyser)
{
    return lines(analyser).spectrum;
}

std::vector<float> processed(Analyser* analyser, const Engine* engine, int32_t channel = kLeft, uint32_t avg = 1,
                             int32_t source = kMainRing)
{
    dsp_analyser_process(analyser, engine, source, channel, avg);
    return spectrum(analyser);
}

Chroma chromaOf(const Analyser* analyser)
{
    Chroma c;
    c.fill(-1.0f);
    dsp_analyser_chroma(analyser, c.data());
    return c;
}

double powerOf(float db)
{
    return std::pow(10.0, db / 10.0);
}

TEST(Analyser, RoundsTheSizeUpToAPowerOfTwoFrom256To65536)
{
    const struct {
        uint64_t requested, fftSize;
    } cases[] = {
        {0, 256},      {1, 256},      {100, 256},     {256, 256},     {257, 512},
        {300, 512},    {8192, 8192},  {8193, 16384},  {65536, 65536}, {65537, 65536},
        {100000, 65536}, {UINT64_MAX, 65536},
    };
    auto engine = makeEngine();
    for (const auto& c : cases) {
        auto analyser = makeAnalyser(c.requested);
        ASSERT_NE(analyser, nullptr) << c.requested;
        EXPECT_EQ(dsp_analyser_fft_size(analyser.get()), c.fftSize) << c.requested;
        EXPECT_EQ(dsp_analyser_bin_count(analyser.get()), c.fftSize / 2 + 1) << c.requested;
        EXPECT_EQ(dsp_analyser_process(analyser.get(), engine.get(), kMainRing, kMid, 1), c.fftSize / 2 + 1)
            << c.requested;
    }
}

TEST(Analyser, KeepsAUsableRateAndReplacesAnyOtherWith48000)
{
    // The rate only decides where each bin lies, which the tilt shows: the
    // same frame tilted by 3 dB/oct moves bin k by 3 log2(f(k) / 1 kHz).
    const struct {
        float requested, used;
    } cases[] = {
        {1000.0f, 48000.0f},
        {0.0f, 48000.0f},
        {-44100.0f, 48000.0f},
        {std::numeric_limits<float>::quiet_NaN(), 48000.0f},
        {std::numeric_limits<float>::infinity(), 48000.0f},
        {1000.5f, 1000.5f},
        {44100.0f, 44100.0f},
        {192000.0f, 192000.0f},
    };
    constexpr std::size_t n = 4096;
    auto engine = makeEngine();
    std::vector<float> impulse(n, 0.0f);
    impulse[n / 2] = 1.0f; // a flat spectrum, far above the floor
    play(engine.get(), both(impulse));
    for (const auto& c : cases) {
        auto analyser = makeAnalyser(n, c.requested);
        const std::vector<float> flat = processed(analyser.get(), engine.get());
        dsp_analyser_configure(analyser.get(), 3.0f, 0.0f, 0);
        const std::vector<float> tilted = processed(analyser.get(), engine.get());
        for (std::size_t k : {std::size_t{1}, std::size_t{64}, std::size_t{256}, std::size_t{2048}}) {
            const double hz = std::max(static_cast<double>(k) * c.used / n, 1.0);
            EXPECT_NEAR(tilted[k] - flat[k], 3.0 * std::log2(hz / 1000.0), 1e-3)
                << "rate " << c.requested << ", bin " << k;
        }
    }
}

TEST(Analyser, ReadsABinCentredSineOfAmplitudeOneAt0dBAtEverySize)
{
    // The newest frames straddle the end of the ring, so the read must wrap.
    auto engine = makeEngine();
    for (std::size_t n = 256; n <= 65536; n *= 2) {
        const uint64_t position = dsp_engine_history_position(engine.get());
        engine->mainRing.appendSilence((velorin::HistoryRing::kFrames - position - n / 2) %
                                       velorin::HistoryRing::kFrames);
        const std::size_t bin = n / 8 + 3;
        play(engine.get(), both(sine(n, static_cast<double>(bin), n)));
        ASSERT_LT(dsp_engine_history_position(engine.get()), n);

        auto analyser = makeAnalyser(n);
        const std::vector<float> db = processed(analyser.get(), engine.get());
        EXPECT_NEAR(db[bin], 0.0f, 0.01f) << n;
        // A periodic Hann window leaks half the amplitude into each neighbour
        // and, for a bin-centred sine, nothing further.
        EXPECT_NEAR(db[bin - 1], -6.0206f, 0.01f) << n;
        EXPECT_NEAR(db[bin + 1], -6.0206f, 0.01f) << n;
        float elsewhere = kFloor;
        for (std::size_t k = 0; k < db.size(); ++k)
            if (k + 1 < bin || k > bin + 1)
                elsewhere = std::max(elsewhere, db[k]);
        EXPECT_LT(elsewhere, -100.0f) << n;
    }
}

TEST(Analyser, WindowsExactlyTheNewestFrames)
{
    // An impulse `age` frames before the ring's position sits at index
    // n - age of the frame, so every bin reads the window's value there: a
    // frame read one sample early or late is off by 0.1 dB at a quarter of
    // the window and by far more at its ends. Older impulses are not read.
    constexpr std::size_t n = 256;
    const auto windowAt = [](std::size_t i) { return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n); };
    for (std::size_t age : {std::size_t{1}, std::size_t{2}, std::size_t{64}, std::size_t{128}, std::size_t{192},
                            std::size_t{255}, std::size_t{256}, std::size_t{257}}) {
        auto engine = makeEngine();
        // Straddling the end of the ring, with loud frames a whole ring back.
        play(engine.get(), both(std::vector<float>(n, 1.0f)));
        engine->mainRing.appendSilence(velorin::HistoryRing::kFrames - 3 * n / 2 - n);
        std::vector<float> frames(2 * n, 0.0f);
        frames[2 * n - age] = 1.0f;
        play(engine.get(), both(frames));

        auto analyser = makeAnalyser(n);
        const std::vector<float> db = processed(analyser.get(), engine.get());
        const double amplitude = age <= n ? windowAt(n - age) * 4.0 / n : 0.0; // |X| x 2 / window sum
        for (std::size_t k : {std::size_t{0}, std::size_t{37}, std::size_t{128}}) {
            if (amplitude * amplitude <= 1e-14)
                EXPECT_EQ(db[k], kFloor) << "age " << age << ", bin " << k;
            else
                EXPECT_NEAR(db[k], 20.0 * std::log10(amplitude), 0.01) << "age " << age << ", bin " << k;
        }
    }
}

TEST(Analyser, ConvertsPowerToDbAsLog10Does)
{
    // Every power a bin may hold, from the floor up to saturation, and a
    // dense stretch around 0 dB where the mantissa wraps.
    std::vector<float> powers = {FLT_MIN, 1e-14f, 1.0f, 0.5f, 2.0f, 0.70710677f, 0.70710683f, 1.4142135f, FLT_MAX};
    for (int i = 0; i <= 200000; ++i)
        powers.push_back(std::exp2(-46.6f + 174.6f * static_cast<float>(i) / 200000.0f));
    for (int i = 0; i <= 100000; ++i)
        powers.push_back(0.5f + 1.5f * static_cast<float>(i) / 100000.0f);
    for (float p : powers) {
        if (!(p <= FLT_MAX))
            continue;
        const double expected = 10.0 * std::log10(static_cast<double>(p));
        // Within the rounding of a float result, as the library's log10f.
        ASSERT_NEAR(velorin::powerToDb(p), expected, 1e-5 + 1.2e-7 * std::abs(expected)) << p;
    }
}

TEST(Analyser, ReadsTheRingAndChannelItIsGiven)
{
    // Output: left = a + b, right = a, each sine of amplitude 0.5 on its own
    // bin. Reference: a sine of amplitude 1 on a third bin, both sides.
    constexpr std::size_t n = 1024, a = 100, b = 200, r = 300;
    const std::vector<float> sineA = sine(n, a, n, 0.5), sineB = sine(n, b, n, 0.5);
    const Stereo output{sum(sineA, sineB), sineA};
    const Stereo reference = both(sine(n, r, n, 1.0));
    auto engine = makeEngine();
    play(engine.get(), output, &reference);

    const struct {
        int32_t source, channel;
        float a, b, r; // dB expected at the three bins
    } cases[] = {
        {kMainRing, kLeft, -6.02f, -6.02f, kFloor},
        {kMainRing, kRight, -6.02f, kFloor, kFloor},
        {kMainRing, kMid, -6.02f, -12.04f, kFloor},
        {kMainRing, kSide, kFloor, -12.04f, kFloor},
        {kMainRing, -1, -6.02f, -12.04f, kFloor}, // any other channel is mid
        {kMainRing, 7, -6.02f, -12.04f, kFloor},
        {kReferenceRing, kLeft, kFloor, kFloor, 0.0f},
        {kReferenceRing, kMid, kFloor, kFloor, 0.0f},
        {kReferenceRing, kSide, kFloor, kFloor, kFloor},
        {2, kLeft, -6.02f, -6.02f, kFloor}, // any other source is the output ring
        {-1, kLeft, -6.02f, -6.02f, kFloor},
    };
    for (const auto& c : cases) {
        auto analyser = makeAnalyser(n);
        const std::vector<float> db = processed(analyser.get(), engine.get(), c.channel, 1, c.source);
        // Float rounding leaves some -130 dB where a signal cancels exactly.
        const auto expectLevel = [&](std::size_t bin, float expected, const char* which) {
            if (expected == kFloor)
                EXPECT_LT(db[bin], -120.0f) << which << ", source " << c.source << ", channel " << c.channel;
            else
                EXPECT_NEAR(db[bin], expected, 0.01f) << which << ", source " << c.source << ", channel " << c.channel;
        };
        expectLevel(a, c.a, "a");
        expectLevel(b, c.b, "b");
        expectLevel(r, c.r, "r");
    }
}

TEST(Analyser, SilenceReadsTheFloorEverywhereAndAZeroChroma)
{
    auto engine = makeEngine();
    auto analyser = makeAnalyser(8192);
    const auto allFloor = [](const std::vector<float>& v) {
        return std::all_of(v.begin(), v.end(), [](float x) { return x == kFloor; });
    };
    // Before any frame, after a frame of silence (the fresh rings), and for
    // the side of a noise that is the same on both channels. (A tilt would
    // move the floor line with everything else.)
    EXPECT_TRUE(allFloor(lines(analyser.get()).spectrum));
    EXPECT_TRUE(allFloor(lines(analyser.get()).peak));
    EXPECT_EQ(chromaOf(analyser.get()), Chroma{});

    processed(analyser.get(), engine.get(), kMid, 4);
    EXPECT_TRUE(allFloor(lines(analyser.get()).spectrum));
    EXPECT_TRUE(allFloor(lines(analyser.get()).peak));
    EXPECT_EQ(chromaOf(analyser.get()), Chroma{});

    play(engine.get(), both(meter_test::whiteNoise(8192, 17, 0.3)));
    auto side = makeAnalyser(8192);
    dsp_analyser_configure(side.get(), 0.0f, 0.5f, 1);
    processed(side.get(), engine.get(), kSide, 1);
    EXPECT_TRUE(allFloor(lines(side.get()).spectrum));
    EXPECT_TRUE(allFloor(lines(side.get()).peak));
    EXPECT_EQ(chromaOf(side.get()), Chroma{});
}

TEST(Analyser, AveragesPowerExponentiallyFromAnUnaveragedFirstFrame)
{
    // Runs of frames of silence or of a bin-centred sine (power 1 at its
    // bin), each with the power expected at that bin after it.
    constexpr std::size_t n = 2048, bin = 300;
    const Stereo tone = both(sine(n, bin, n));
    const Stereo quiet = both(std::vector<float>(n, 0.0f));
    struct Run {
        bool loud;
        int frames;
        double power;
    };
    const struct {
        const char* name;
        uint32_t avg;
        std::vector<Run> runs;
    } cases[] = {
        {"first frame is taken as it is", 4, {{true, 1, 1.0}}},
        {"avg 4: a step up reaches 1 - (3/4)^n of its size",
         4, {{false, 1, 0.0}, {true, 1, 0.25}, {true, 1, 0.4375}, {true, 1, 0.578125},
             {true, 5, 1.0 - std::pow(0.75, 8)}}},
        {"avg 4: a step down keeps (3/4)^n", 4, {{true, 1, 1.0}, {false, 1, 0.75}, {false, 2, 0.421875}}},
        {"avg 2", 2, {{false, 1, 0.0}, {true, 1, 0.5}, {true, 1, 0.75}, {false, 1, 0.375}}},
        {"avg 1 shows each frame", 1, {{false, 1, 0.0}, {true, 1, 1.0}, {false, 1, 0.0}, {true, 1, 1.0}}},
        {"avg 0 is avg 1", 0, {{false, 1, 0.0}, {true, 1, 1.0}, {false, 1, 0.0}}},
    };
    auto engine = makeEngine();
    for (const auto& c : cases) {
        auto analyser = makeAnalyser(n);
        for (std::size_t run = 0; run < c.runs.size(); ++run) {
            const Run& r = c.runs[run];
            for (int frame = 0; frame < r.frames; ++frame) {
                play(engine.get(), r.loud ? tone : quiet);
                dsp_analyser_process(analyser.get(), engine.get(), kMainRing, kLeft, c.avg);
            }
            const float db = spectrum(analyser.get())[bin];
            if (r.power == 0.0)
                EXPECT_EQ(db, kFloor) << c.name << ", run " << run;
            else
                EXPECT_NEAR(powerOf(db), r.power, 1e-4 * r.power) << c.name << ", run " << run;
        }
    }
}

TEST(Analyser, ResetForgetsTheAverageButKeepsTheConfiguration)
{
    constexpr std::size_t n = 2048, bin = 300;
    auto engine = makeEngine();
    auto analyser = makeAnalyser(n);
    play(engine.get(), both(sine(n, bin, n)));
    dsp_analyser_configure(analyser.get(), 3.0f, 0.0f, 2);
    const std::vector<float> before = processed(analyser.get(), engine.get(), kLeft, 8);

    dsp_analyser_reset(analyser.get());
    const Lines cleared = lines(analyser.get());
    EXPECT_TRUE(std::all_of(cleared.spectrum.begin(), cleared.spectrum.end(), [](float x) { return x == kFloor; }));
    EXPECT_TRUE(std::all_of(cleared.peak.begin(), cleared.peak.end(), [](float x) { return x == kFloor; }));
    EXPECT_EQ(chromaOf(analyser.get()), Chroma{});

    // The next frame is taken as it is, even with avg 8, and still tilted;
    // the hold line starts again from it.
    playSilence(engine.get(), n);
    play(engine.get(), both(sine(n, bin, n, 0.5)));
    dsp_analyser_process(analyser.get(), engine.get(), kMainRing, kLeft, 8);
    const Lines after = lines(analyser.get());
    EXPECT_NEAR(after.spectrum[bin], before[bin] - 6.0206f, 0.01f);
    EXPECT_EQ(after.peak, after.spectrum);
}

TEST(Analyser, TiltsAround1kHzButNeverBin0NorBelowTheFloor)
{
    // 32 kHz and 4096 points put 500 Hz, 1 kHz and 2 kHz on bins 64, 128, 256.
    constexpr std::size_t n = 4096;
    constexpr float rate = 32000.0f;
    const struct {
        float tilt;
        std::size_t bin;
        float offset;
    } cases[] = {
        {3.0f, 256, 3.0f},   {3.0f, 64, -3.0f},  {3.0f, 128, 0.0f},  {3.0f, 0, 0.0f},
        {-3.0f, 256, -3.0f}, {-3.0f, 64, 3.0f},  {-3.0f, 0, 0.0f},   {12.0f, 512, 24.0f},
        {20.0f, 512, 24.0f}, // clamped to 12
        {-20.0f, 512, -24.0f},
        {3.0f, 1, 3.0f * static_cast<float>(std::log2(7.8125 / 1000.0))},
    };
    std::vector<float> impulse(n, 0.0f);
    impulse[n / 2] = 1.0f; // every bin at the same level, about -60 dB
    auto engine = makeEngine(rate);
    play(engine.get(), both(impulse));
    for (const auto& c : cases) {
        auto analyser = makeAnalyser(n, rate);
        const std::vector<float> flat = processed(analyser.get(), engine.get());
        dsp_analyser_configure(analyser.get(), c.tilt, 0.0f, 0);
        const std::vector<float> tilted = processed(analyser.get(), engine.get());
        EXPECT_NEAR(tilted[c.bin] - flat[c.bin], c.offset, 1e-3f) << "tilt " << c.tilt << ", bin " << c.bin;
    }

    // A quiet impulse, about -130 dB in every bin: tilted down by 12 dB/oct
    // it sinks below the floor at the top, and it would lift bin 0 by some
    // 120 dB if bin 0 were tilted (0 Hz counts as 1 Hz).
    impulse[n / 2] = 3e-4f;
    play(engine.get(), both(impulse));
    auto analyser = makeAnalyser(n, rate);
    const std::vector<float> flat = processed(analyser.get(), engine.get());
    ASSERT_NEAR(flat[1000], -130.0f, 1.0f);
    dsp_analyser_configure(analyser.get(), -12.0f, 0.0f, 0);
    const std::vector<float> down = processed(analyser.get(), engine.get());
    EXPECT_EQ(*std::min_element(down.begin(), down.end()), kFloor);
    EXPECT_EQ(down[2048], kFloor);
    EXPECT_EQ(down[0], flat[0]);
}

TEST(Analyser, PeakLineFollowsDecaysOrHolds)
{
    // A loud frame (0 dB at the bin), then quieter ones (-1 dB).
    constexpr std::size_t n = 1024, bin = 100;
    const Stereo loud = both(sine(n, bin, n, 1.0));
    const Stereo softer = both(sine(n, bin, n, std::pow(10.0, -1.0 / 20.0)));
    auto engine = makeEngine();
    const auto peakAfter = [&](Analyser* analyser, const Stereo& signal) {
        play(engine.get(), signal);
        dsp_analyser_process(analyser, engine.get(), kMainRing, kLeft, 1);
        return lines(analyser).peak[bin];
    };
    const struct {
        const char* name;
        int32_t mode;
        std::vector<float> afterEachSofterFrame;
    } cases[] = {
        {"off follows the spectrum", 0, {-1.0f, -1.0f}},
        {"unknown modes are off", 3, {-1.0f, -1.0f}},
        {"decay falls 0.25 dB a frame until it meets the spectrum", 1,
         {-0.25f, -0.5f, -0.75f, -1.0f, -1.0f, -1.0f}},
        {"hold never falls", 2, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        auto analyser = makeAnalyser(n);
        dsp_analyser_configure(analyser.get(), 0.0f, 0.0f, c.mode);
        EXPECT_NEAR(peakAfter(analyser.get(), loud), 0.0f, 0.01f) << c.name;
        for (std::size_t i = 0; i < c.afterEachSofterFrame.size(); ++i)
            EXPECT_NEAR(peakAfter(analyser.get(), softer), c.afterEachSofterFrame[i], 0.01f) << c.name << ", " << i;
    }

    // Changing the mode clears the line; the same mode again, or off after
    // an unknown mode, does not.
    auto analyser = makeAnalyser(n);
    dsp_analyser_configure(analyser.get(), 0.0f, 0.0f, 2);
    peakAfter(analyser.get(), loud);
    dsp_analyser_configure(analyser.get(), 0.0f, 0.0f, 2);
    EXPECT_NEAR(lines(analyser.get()).peak[bin], 0.0f, 0.01f);
    dsp_analyser_configure(analyser.get(), 0.0f, 0.0f, 1);
    EXPECT_EQ(lines(analyser.get()).peak[bin], kFloor);
    EXPECT_NEAR(peakAfter(analyser.get(), softer), -1.0f, 0.01f);
    dsp_analyser_configure(analyser.get(), 3.0f, 0.5f, 1);
    EXPECT_NEAR(lines(analyser.get()).peak[bin], -1.0f, 0.01f);
    dsp_analyser_configure(analyser.get(), 0.0f, 0.0f, 5);
    peakAfter(analyser.get(), softer);
    dsp_analyser_configure(analyser.get(), 0.0f, 0.0f, 0);
    EXPECT_NEAR(lines(analyser.get()).peak[bin], -1.0f, 0.01f);

    dsp_analyser_configure(analyser.get(), 0.0f, 0.0f, 2);
    peakAfter(analyser.get(), loud);
    dsp_analyser_reset_peaks(analyser.get());
    const Lines reset = lines(analyser.get());
    EXPECT_TRUE(std::all_of(reset.peak.begin(), reset.peak.end(), [](float x) { return x == kFloor; }));
    EXPECT_NEAR(reset.spectrum[bin], 0.0f, 0.01f);
}

// The window of a smoothed bin, as stated: the bins from k / h down to k x h
// up, rounded outward, with h = 2^(octaves / 2), never bin 0 unless k is 0.
struct Window {
    std::size_t first, last; // inclusive
};

Window windowOf(std::size_t k, double octaves, std::size_t bins)
{
    if (k == 0)
        return {0, 0};
    // In 32-bit floats, as the analyser rounds them: a window edge that came
    // out one bin different would show.
    const float h = std::exp2(static_cast<float>(octaves) / 2.0f);
    const float bin = static_cast<float>(k);
    return {std::max<std::size_t>(static_cast<std::size_t>(std::floor(bin / h)), 1),
            std::min<std::size_t>(static_cast<std::size_t>(std::ceil(bin * h)), bins - 1)};
}

TEST(Analyser, SmoothingAveragesThePowerOfAFractionOfAnOctaveAroundEachBin)
{
    EXPECT_EQ(windowOf(100, 1.0, 4097).first, 70u);
    EXPECT_EQ(windowOf(100, 1.0, 4097).last, 142u);

    // Noise with a large DC offset and a loud tone: a window that took in
    // bin 0, or that was off by a bin next to the tone, shows at once. The
    // unsmoothed powers come from a second analyser on the same frame.
    for (std::size_t n : {std::size_t{256}, std::size_t{8192}}) {
        auto engine = makeEngine();
        const std::vector<float> signal =
            sum(sum(meter_test::whiteNoise(n, 23, 0.05), std::vector<float>(n, 0.5f)), sine(n, n / 8, n, 0.8));
        play(engine.get(), both(signal));
        auto plain = makeAnalyser(n);
        const std::vector<float> raw = processed(plain.get(), engine.get());
        // One analyser for every width, as the editor reconfigures its own.
        auto analyser = makeAnalyser(n);
        // The width asked for, and the one used (1 at most).
        const std::pair<float, double> widths[] = {{1.0f, 1.0}, {0.5f, 0.5}, {1.0f / 3, 1.0 / 3}, {0.05f, 0.05},
                                                   {4.0f, 1.0}};
        for (const auto& [requested, octaves] : widths) {
            dsp_analyser_configure(analyser.get(), 0.0f, requested, 0);
            const std::vector<float> smoothed = processed(analyser.get(), engine.get());
            double worst = 0.0;
            std::size_t worstBin = 0;
            for (std::size_t k = 0; k < raw.size(); ++k) {
                const Window w = windowOf(k, octaves, raw.size());
                double power = 0.0;
                for (std::size_t j = w.first; j <= w.last; ++j)
                    power += powerOf(raw[j]);
                const double expected = 10.0 * std::log10(power / static_cast<double>(w.last - w.first + 1));
                if (std::abs(smoothed[k] - expected) > worst) {
                    worst = std::abs(smoothed[k] - expected);
                    worstBin = k;
                }
            }
            EXPECT_LT(worst, 1e-3) << "n " << n << ", smoothing " << requested << ", bin " << worstBin;
        }
        // A width of 0, or below, turns smoothing off again.
        for (float off : {0.0f, -1.0f}) {
            dsp_analyser_configure(analyser.get(), 0.0f, 0.5f, 0);
            dsp_analyser_configure(analyser.get(), 0.0f, off, 0);
            EXPECT_EQ(processed(analyser.get(), engine.get()), raw) << "smoothing " << off;
        }
    }
}

TEST(Analyser, SmoothingAndTiltKeepTheirValueWhenGivenANonFiniteOne)
{
    constexpr std::size_t n = 2048;
    auto engine = makeEngine();
    play(engine.get(), both(meter_test::whiteNoise(n, 5, 0.2)));
    auto reference = makeAnalyser(n);
    dsp_analyser_configure(reference.get(), 4.5f, 0.25f, 0);
    const std::vector<float> expected = processed(reference.get(), engine.get());
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    for (const auto& [tilt, smoothing] : {std::pair{kNaN, kNaN}, std::pair{kInf, -kInf}, std::pair{-kInf, kInf}}) {
        auto analyser = makeAnalyser(n);
        dsp_analyser_configure(analyser.get(), 4.5f, 0.25f, 0);
        dsp_analyser_configure(analyser.get(), tilt, smoothing, 0);
        EXPECT_EQ(processed(analyser.get(), engine.get()), expected) << tilt << ", " << smoothing;
    }
}

TEST(Analyser, PitchClassesOfNotesAndTheChromaRange)
{
    const struct {
        float hz;
        int pitchClass;
    } notes[] = {
        {440.0f, 9},  {261.63f, 0}, {261.6f, 0},  {55.0f, 9},    {27.5f, 9},  {3520.0f, 9},
        {466.16f, 10}, {415.3f, 8},  {246.94f, 11}, {4186.0f, 0}, {311.13f, 3},
        {452.8f, 9},  {453.0f, 10}, // a quarter tone above A: 452.89 Hz
        {427.5f, 9},  {427.4f, 8},  // and below: 427.47 Hz
    };
    for (const auto& c : notes)
        EXPECT_EQ(velorin::pitchClassOf(c.hz), c.pitchClass) << c.hz;

    const struct {
        float rate;
        std::size_t n, first, end;
    } ranges[] = {
        {40960.0f, 8192, 11, 1001}, // 5 Hz bins: 55 Hz and 5 kHz themselves count
        {48000.0f, 256, 1, 27},     // 187.5 Hz bins: 26 x 187.5 = 4875
        {8000.0f, 256, 2, 129},     // 31.25 Hz bins: up to Nyquist at 4 kHz
    };
    for (const auto& c : ranges) {
        const velorin::ChromaBins bins = velorin::chromaBins(c.rate, c.n);
        EXPECT_EQ(bins.first, c.first) << c.rate << ", " << c.n;
        EXPECT_EQ(bins.end, c.end) << c.rate << ", " << c.n;
        EXPECT_EQ(bins.pitchClass.size(), c.end - c.first);
    }
}

TEST(Analyser, ChromaNamesThePitchClassOfATone)
{
    constexpr std::size_t n = 8192;
    constexpr float rate = 48000.0f;
    const auto chromaOfSignal = [&](const std::vector<float>& x) {
        auto engine = makeEngine(rate);
        play(engine.get(), both(x));
        auto analyser = makeAnalyser(n, rate);
        // Neither smoothing nor tilt reaches the chroma.
        dsp_analyser_configure(analyser.get(), 12.0f, 1.0f, 2);
        dsp_analyser_process(analyser.get(), engine.get(), kMainRing, kMid, 1);
        return chromaOf(analyser.get());
    };
    const auto tone = [&](double hz, double amplitude = 0.5) { return sine(n, hz * n / rate, n, amplitude); };

    // The window spreads a tone over its neighbouring bins, and those may
    // round to the next note: most of the profile, not all of it.
    for (const auto& [hz, pitchClass] : {std::pair{440.0, 9}, std::pair{261.6, 0}, std::pair{1318.5, 4}}) {
        const Chroma c = chromaOfSignal(tone(hz));
        EXPECT_EQ(std::max_element(c.begin(), c.end()) - c.begin(), pitchClass) << hz;
        EXPECT_GT(c[pitchClass], 0.6f) << hz;
        EXPECT_NEAR(std::accumulate(c.begin(), c.end(), 0.0), 1.0, 1e-5) << hz;
    }

    // Loud tones centred on bins outside 55 Hz .. 5 kHz (with their
    // neighbours, all the energy they leave) change nothing.
    const std::vector<float> a440 = tone(440.0, 0.1);
    const std::vector<float> outside = sum(sine(n, 7, n, 1.0), sine(n, 1000, n, 1.0)); // 41 Hz, 5.86 kHz
    const Chroma alone = chromaOfSignal(a440);
    const Chroma withOutside = chromaOfSignal(sum(a440, outside));
    for (int p = 0; p < 12; ++p)
        EXPECT_NEAR(withOutside[p], alone[p], 1e-4f) << p;
}

TEST(Analyser, NonFiniteSamplesCountAsSilence)
{
    // The rings may hold anything finite; a guard upstream keeps infinities
    // and NaNs out, but the analyser does not rely on it.
    constexpr std::size_t n = 1024;
    const std::vector<float> clean = sine(n, 50, n, 0.5);
    std::vector<float> zeroed = clean, broken = clean;
    for (std::size_t i : {std::size_t{10}, std::size_t{500}, std::size_t{900}})
        zeroed[i] = 0.0f;
    broken[10] = std::numeric_limits<float>::quiet_NaN();
    broken[500] = std::numeric_limits<float>::infinity();
    broken[900] = -std::numeric_limits<float>::infinity();

    auto engine = makeEngine();
    engine->mainRing.append(zeroed.data(), zeroed.data(), n);
    auto expected = makeAnalyser(n);
    const std::vector<float> wanted = processed(expected.get(), engine.get(), kMid);
    engine->mainRing.append(broken.data(), broken.data(), n);
    auto analyser = makeAnalyser(n);
    EXPECT_EQ(processed(analyser.get(), engine.get(), kMid), wanted);
}

TEST(Analyser, AFrameOfHugeSamplesSaturatesWithoutPoisoningTheAverage)
{
    // Samples near the float limit overflow the transform and the power: the
    // bins saturate instead of holding infinities that the next averaged
    // frame would turn into NaNs for good.
    constexpr std::size_t n = 1024, bin = 50;
    std::vector<float> huge(n);
    for (std::size_t i = 0; i < n; ++i)
        huge[i] = (i % 3 == 0 ? 1.0f : -1.0f) * 3e38f;
    auto engine = makeEngine();
    for (uint32_t avg : {1u, 4u}) {
        engine->mainRing.append(huge.data(), huge.data(), n);
        auto analyser = makeAnalyser(n);
        processed(analyser.get(), engine.get(), kLeft, avg);
        play(engine.get(), both(sine(n, bin, n)));
        for (int frame = 0; frame < 3; ++frame) {
            dsp_analyser_process(analyser.get(), engine.get(), kMainRing, kLeft, avg);
            const Lines l = lines(analyser.get());
            for (std::size_t k = 0; k < l.spectrum.size(); ++k) {
                ASSERT_TRUE(std::isfinite(l.spectrum[k])) << "avg " << avg << ", bin " << k;
                ASSERT_TRUE(std::isfinite(l.peak[k])) << "avg " << avg << ", bin " << k;
            }
            const Chroma c = chromaOf(analyser.get());
            EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](float v) { return std::isfinite(v); }));
            if (avg == 1) {
                EXPECT_NEAR(l.spectrum[bin], 0.0f, 0.01f) << "frame " << frame;
            }
        }
    }
}

TEST(Analyser, GetSpectrumCopiesAtMostMaxValues)
{
    auto engine = makeEngine();
    play(engine.get(), both(meter_test::whiteNoise(256, 3, 0.5)));
    auto analyser = makeAnalyser(256);
    dsp_analyser_configure(analyser.get(), 0.0f, 0.0f, 2);
    processed(analyser.get(), engine.get());
    const Lines full = lines(analyser.get());

    constexpr float kUntouched = 99.0f;
    for (uint64_t max : {uint64_t{0}, uint64_t{1}, uint64_t{100}, uint64_t{129}, uint64_t{1000}}) {
        std::vector<float> db(200, kUntouched), peak(200, kUntouched);
        const uint64_t n = std::min<uint64_t>(max, 129);
        EXPECT_EQ(dsp_analyser_get_spectrum(analyser.get(), db.data(), peak.data(), std::min<uint64_t>(max, 200)),
                  n);
        for (std::size_t k = 0; k < db.size(); ++k) {
            EXPECT_EQ(db[k], k < n ? full.spectrum[k] : kUntouched) << max << ", " << k;
            EXPECT_EQ(peak[k], k < n ? full.peak[k] : kUntouched) << max << ", " << k;
        }
        std::fill(db.begin(), db.end(), kUntouched);
        EXPECT_EQ(dsp_analyser_get_spectrum(analyser.get(), db.data(), nullptr, max), n);
        EXPECT_EQ(db[0], max ? full.spectrum[0] : kUntouched);
        EXPECT_EQ(dsp_analyser_get_spectrum(analyser.get(), nullptr, nullptr, max), n);
    }
}

TEST(Analyser, NullHandlesDoNothing)
{
    auto engine = makeEngine();
    auto analyser = makeAnalyser(512);
    play(engine.get(), both(meter_test::whiteNoise(512, 9, 0.5)));
    dsp_analyser_process(analyser.get(), engine.get(), kMainRing, kMid, 1);
    const Lines before = lines(analyser.get());

    EXPECT_EQ(dsp_analyser_process(analyser.get(), nullptr, kMainRing, kMid, 1), 0u);
    EXPECT_EQ(dsp_analyser_process(nullptr, engine.get(), kMainRing, kMid, 1), 0u);
    EXPECT_EQ(lines(analyser.get()).spectrum, before.spectrum);
    float db[4] = {};
    EXPECT_EQ(dsp_analyser_get_spectrum(nullptr, db, db, 4), 0u);
    EXPECT_EQ(dsp_analyser_bin_count(nullptr), 0u);
    EXPECT_EQ(dsp_analyser_fft_size(nullptr), 0u);
    Chroma c{};
    dsp_analyser_chroma(nullptr, c.data());
    EXPECT_EQ(c, Chroma{});
    dsp_analyser_chroma(analyser.get(), nullptr);
    dsp_analyser_reset(nullptr);
    dsp_analyser_reset_peaks(nullptr);
    dsp_analyser_configure(nullptr, 1.0f, 1.0f, 1);
    dsp_analyser_free(nullptr);
}

TEST(AnalyserConcurrency, ReadsTheRingsWhileTheAudioThreadWrites)
{
    // The audio thread keeps writing blocks while analysers of both rings
    // read them: every value read is a whole sample, so every spectrum stays
    // finite and above the floor. (Run under ThreadSanitizer too.)
    auto engine = makeEngine();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        const std::vector<float> left = meter_test::whiteNoise(512, 1, 0.3);
        const std::vector<float> ref = meter_test::whiteNoise(512, 2, 0.3);
        std::vector<float> l(512), r(512);
        for (int block = 0; block < 20000 && !stop.load(); ++block) {
            l = left;
            r = left;
            dsp_engine_process(engine.get(), l.data(), r.data(), ref.data(), ref.data(), 512);
        }
    });
    auto main = makeAnalyser(4096);
    auto reference = makeAnalyser(4096);
    dsp_analyser_configure(main.get(), 3.0f, 0.3f, 1);
    bool allValid = true;
    for (int frame = 0; frame < 200; ++frame) {
        dsp_analyser_process(main.get(), engine.get(), kMainRing, kMid, 4);
        dsp_analyser_process(reference.get(), engine.get(), kReferenceRing, kLeft, 1);
        for (const Analyser* a : {main.get(), reference.get()}) {
            const Lines l = lines(a);
            for (std::size_t k = 0; k < l.spectrum.size(); ++k)
                allValid = allValid && std::isfinite(l.spectrum[k]) && l.spectrum[k] >= kFloor &&
                           std::isfinite(l.peak[k]) && l.peak[k] >= kFloor;
        }
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(allValid);
}

} // namespace
