// The key estimate: known profiles and their transpositions, the order of
// equal correlations, flat and unusable chromas, scale invariance and the
// optional outputs of dsp_detect_key.
#include "key_estimate.h"
#include "lib.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using velorin::KeyCorrelations;
using velorin::rankKeys;
using Chroma = std::array<float, 12>;

// Weights are indexed by semitones above the tonic, major first, then minor. The tests below
// expect a correlation of 1 for a rotation of either, which holds only if the estimator's own
// profiles equal these up to scale and offset.
constexpr Chroma kMajor = {6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
constexpr Chroma kMinor = {6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};

// The profile with its tonic weight moved to pitch class `tonic`.
Chroma rotated(const Chroma& profile, int tonic)
{
    // out[p] takes the weight p - tonic semitones above the tonic, and the +12 keeps the left
    // operand of % non-negative for tonics 0 to 11. With tonic 9, out[9] = profile[0] and out[0] =
    // profile[3].
    Chroma out{};
    for (int p = 0; p < 12; ++p)
        out[p] = profile[(p - tonic + 12) % 12];
    return out;
}

// Key indices run 0 to 11 for the major key on that tonic and 12 to 23 for the minor one, as the
// rotation test expects, so A minor is 21.
struct Detected {
    int key;
    int runnerUp;
    float correlation;
    float margin;
};

Detected detect(const Chroma& chroma)
{
    // The sentinels lie outside any key index and outside Pearson's range of -1 to 1, so an output
    // the call leaves unwritten fails the checks.
    Detected d{-1, -1, -9.0f, -9.0f};
    d.key = dsp_detect_key(chroma.data(), &d.correlation, &d.margin, &d.runnerUp);
    return d;
}

TEST(KeyEstimate, NamesKnownProfiles)
{
    // A profile's own rotation must win with correlation 1, and in all three cases the runner-up
    // is the relative key, about 0.35 behind.
    const struct {
        const char* name;
        Chroma chroma;
        int key, runnerUp;
        float margin;
    } cases[] = {
        {"C major profile", kMajor, 0, 21, 0.350f},           // runner-up: its relative minor
        {"A major profile", rotated(kMajor, 9), 9, 18, 0.350f}, // F# minor
        {"A minor profile", rotated(kMinor, 9), 21, 0, 0.350f}, // C major
    };
    for (const auto& c : cases) {
        const Detected d = detect(c.chroma);
        EXPECT_EQ(d.key, c.key) << c.name;
        EXPECT_EQ(d.runnerUp, c.runnerUp) << c.name;
        EXPECT_NEAR(d.correlation, 1.0f, 1e-5f) << c.name;
        EXPECT_NEAR(d.margin, c.margin, 5e-4f) << c.name;
    }
}

TEST(KeyEstimate, RotatingAProfileByKSemitonesMovesTheKeyByK)
{
    for (int k = 0; k < 12; ++k) {
        const Detected major = detect(rotated(kMajor, k));
        EXPECT_EQ(major.key, k);
        // The relative minor sits nine semitones up: k = 5 gives 12 + 2 = 14, D minor.
        EXPECT_EQ(major.runnerUp, 12 + (k + 9) % 12) << "relative minor of " << k;
        EXPECT_NEAR(major.correlation, 1.0f, 1e-5f);

        const Detected minor = detect(rotated(kMinor, k));
        EXPECT_EQ(minor.key, 12 + k);
        // The relative major sits three semitones up: k = 9 gives 0, C major.
        EXPECT_EQ(minor.runnerUp, (k + 3) % 12) << "relative major of " << k;
        EXPECT_NEAR(minor.correlation, 1.0f, 1e-5f);
    }
}

TEST(KeyEstimate, CorrelationsAgreeWithA64BitPearson)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    // Fifty random chromas from a fixed seed, so any failure reproduces; each of the 24
    // correlations is compared with a double-precision Pearson coefficient of the chroma against
    // the rotated profile.
    for (int trial = 0; trial < 50; ++trial) {
        Chroma chroma;
        for (float& v : chroma)
            v = uniform(rng);
        const KeyCorrelations actual = velorin::correlateKeys(chroma.data());
        for (int key = 0; key < 24; ++key) {
            const Chroma& profile = key < 12 ? kMajor : kMinor;
            const int tonic = key % 12;
            double mx = 0, mr = 0;
            for (int p = 0; p < 12; ++p) {
                mx += chroma[p] / 12.0;
                mr += profile[(p - tonic + 12) % 12] / 12.0;
            }
            double sxx = 0, srr = 0, sxr = 0;
            for (int p = 0; p < 12; ++p) {
                const double dx = chroma[p] - mx, dr = profile[(p - tonic + 12) % 12] - mr;
                sxx += dx * dx;
                srr += dr * dr;
                sxr += dx * dr;
            }
            EXPECT_NEAR(actual[key], sxr / std::sqrt(sxx * srr), 1e-5) << "trial " << trial << ", key " << key;
        }
        // Exact equality with rankKeys over correlateKeys shows that dsp_detect_key reports those
        // same floats, with no further rounding between.
        const Detected d = detect(chroma);
        const velorin::KeyEstimate ranked = rankKeys(actual);
        EXPECT_EQ(d.key, ranked.key);
        EXPECT_EQ(d.runnerUp, ranked.runnerUp);
        EXPECT_EQ(d.correlation, actual[ranked.key]);
        EXPECT_EQ(d.margin, actual[ranked.key] - actual[ranked.runnerUp]);
    }
}

TEST(KeyEstimate, RanksByCorrelationAndBreaksTiesTowardTheLowerIndex)
{
    struct Case {
        const char* name;
        float others;
        std::vector<std::pair<int, float>> set;
        int key, runnerUp;
        float margin;
    };
    // Ties go to the lower index for both places. The runner-up is the best of the other 23, not
    // whichever key the best displaced. In the fourth case 0 leads before 2 and 5, yet 2 takes
    // runner-up over its tie with 9, and the margin is 0.9 - 0.7 = 0.2.
    const Case cases[] = {
        {"all equal", 0.0f, {}, 0, 1, 0.0f},
        {"tie for best", 0.0f, {{17, 0.8f}, {3, 0.8f}}, 3, 17, 0.0f},
        {"best at 1, tie for runner-up", 0.0f, {{1, 0.9f}, {0, 0.4f}, {5, 0.4f}}, 1, 0, 0.5f},
        {"old best is not kept as runner-up", 0.0f, {{0, 0.5f}, {2, 0.7f}, {5, 0.9f}, {9, 0.7f}}, 5, 2, 0.2f},
        {"best last, runner-up first of a tie", 0.0f, {{23, 0.6f}, {4, 0.3f}, {22, 0.3f}}, 23, 4, 0.3f},
        {"all negative", -0.5f, {{12, -0.1f}}, 12, 0, 0.4f},
    };
    for (const Case& c : cases) {
        KeyCorrelations correlations;
        // Every key not listed in set gets `others`; the last case makes all of them negative, so
        // ranking cannot rely on a zero floor.
        correlations.fill(c.others);
        for (const auto& [key, value] : c.set)
            correlations[key] = value;
        const velorin::KeyEstimate e = rankKeys(correlations);
        EXPECT_EQ(e.key, c.key) << c.name;
        EXPECT_EQ(e.runnerUp, c.runnerUp) << c.name;
        EXPECT_EQ(e.correlation, correlations[c.key]) << c.name;
        EXPECT_NEAR(e.margin, c.margin, 1e-6f) << c.name;
    }
}

// A zero-variance, non-finite or overflowing chroma yields the same result as ranking 24 zero
// correlations: key 0, runner-up 1, and 0 for both correlation and margin.
TEST(KeyEstimate, FlatOrUnusableChromaGivesCMajorWithNothingBehindIt)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Chroma nearlyFlat;
    nearlyFlat.fill(0.25f);
    nearlyFlat[4] += 1e-7f; // squared deviations far below 1e-12
    Chroma withNaN = kMajor, withInf = kMajor, hugeSquares = kMajor, hugeSum = kMajor;
    withNaN[2] = kNaN;
    withInf[7] = kInf;
    for (float& v : hugeSquares)
        v *= 1e20f; // squares beyond the float range
    for (float& v : hugeSum)
        v *= 1e37f; // even the sum overflows
    const struct {
        const char* name;
        Chroma chroma;
    } cases[] = {
        {"zeros", Chroma{}},
        {"all equal", Chroma{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"nearly flat", nearlyFlat},
        {"a NaN", withNaN},
        {"an infinity", withInf},
        {"overflowing squares", hugeSquares},
        {"overflowing sum", hugeSum},
    };
    for (const auto& c : cases) {
        const Detected d = detect(c.chroma);
        EXPECT_EQ(d.key, 0) << c.name;
        EXPECT_EQ(d.runnerUp, 1) << c.name;
        EXPECT_EQ(d.correlation, 0.0f) << c.name;
        EXPECT_EQ(d.margin, 0.0f) << c.name;
    }
}

TEST(KeyEstimate, IgnoresScaleAndOffsetOfTheChroma)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    // Two exact profiles plus ten random chromas from a fixed seed.
    std::vector<Chroma> chromas = {kMajor, rotated(kMinor, 4)};
    for (int i = 0; i < 10; ++i) {
        Chroma c;
        for (float& v : c)
            v = uniform(rng);
        chromas.push_back(c);
    }
    for (const Chroma& chroma : chromas) {
        const Detected base = detect(chroma);
        // Pearson correlation is unchanged by a positive scale and an added constant. So a
        // tenfold, a thousandth and a 0.5 shift must keep the key and runner-up, with the numbers
        // equal within rounding.
        for (const auto& [scale, offset] : {std::pair{10.0f, 0.0f}, std::pair{1e-3f, 0.0f}, std::pair{1.0f, 0.5f}}) {
            Chroma changed;
            for (int p = 0; p < 12; ++p)
                changed[p] = chroma[p] * scale + offset;
            const Detected d = detect(changed);
            // Near-ties could swap under rounding; these chromas have none.
            ASSERT_GT(base.margin, 1e-4f);
            EXPECT_EQ(d.key, base.key) << "scale " << scale << ", offset " << offset;
            EXPECT_EQ(d.runnerUp, base.runnerUp) << "scale " << scale << ", offset " << offset;
            EXPECT_NEAR(d.correlation, base.correlation, 1e-5f);
            EXPECT_NEAR(d.margin, base.margin, 2e-5f);
        }
    }
}

TEST(KeyEstimate, WritesOnlyTheOutputsItIsGiven)
{
    const Chroma chroma = rotated(kMinor, 2);
    const Detected full = detect(chroma);

    const float kUntouched = -9.0f;
    float correlation = kUntouched, margin = kUntouched;
    int32_t runnerUp = -1;
    // A null chroma returns key 0 and writes none of the outputs.
    EXPECT_EQ(dsp_detect_key(nullptr, &correlation, &margin, &runnerUp), 0);
    EXPECT_EQ(correlation, kUntouched);
    EXPECT_EQ(margin, kUntouched);
    EXPECT_EQ(runnerUp, -1);

    // Bits 1, 2 and 4 choose which of correlation, margin and runner-up receive a pointer,
    // covering all eight combinations. Each output given must match the full call, and each
    // withheld one keeps its sentinel.
    for (int mask = 0; mask < 8; ++mask) {
        float c = kUntouched, m = kUntouched;
        int32_t r = -1;
        const int32_t key = dsp_detect_key(chroma.data(), (mask & 1) ? &c : nullptr,
                                           (mask & 2) ? &m : nullptr, (mask & 4) ? &r : nullptr);
        EXPECT_EQ(key, full.key) << "mask " << mask;
        EXPECT_EQ(c, (mask & 1) ? full.correlation : kUntouched) << "mask " << mask;
        EXPECT_EQ(m, (mask & 2) ? full.margin : kUntouched) << "mask " << mask;
        EXPECT_EQ(r, (mask & 4) ? full.runnerUp : -1) << "mask " << mask;
    }
}

} // namespace
