// The engine's loudness against libebur128, an independent implementation of
// the same standards, on noise and on a programme with loud and quiet parts.
#include "meter_test_support.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

namespace {

using namespace meter_test;

constexpr double kRate = 48000.0;
constexpr std::size_t kBlock = 4800; // 100 ms: both meters are read on the same grid

struct Ebur128Deleter {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

struct Deltas {
    double momentary = 0.0, shortTerm = 0.0, integrated = 0.0, range = 0.0;
};

// Runs both meters over the signal and returns the largest differences:
// momentary and short-term at every 100 ms from 3 s on, integrated and range
// at the end.
Deltas compare(const Stereo& signal)
{
    std::unique_ptr<ebur128_state, Ebur128Deleter> reference(
        ebur128_init(2, static_cast<unsigned long>(kRate), EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I |
                                                              EBUR128_MODE_LRA));
    EnginePtr engine = makeEngine(static_cast<float>(kRate));
    std::vector<float> interleaved(2 * kBlock);
    Deltas worst;
    TarnMeters last{};
    run(engine.get(), signal, kBlock, [&](std::size_t done, const TarnMeters& m) {
        const std::size_t from = done - kBlock;
        for (std::size_t i = 0; i < kBlock; ++i) {
            interleaved[2 * i] = signal.left[from + i];
            interleaved[2 * i + 1] = signal.right[from + i];
        }
        ebur128_add_frames_float(reference.get(), interleaved.data(), kBlock);
        last = m;
        if (done < 3 * kRate)
            return;
        double momentary = 0.0, shortTerm = 0.0;
        ebur128_loudness_momentary(reference.get(), &momentary);
        ebur128_loudness_shortterm(reference.get(), &shortTerm);
        // In and after silence libebur128 reads down to minus infinity while
        // the engine stops at -100: below -70 both mean nothing to measure.
        auto delta = [](float ours, double theirs) {
            if (!(theirs > -70.0))
                return ours <= -70.0f ? 0.0 : HUGE_VAL;
            return std::fabs(ours - theirs);
        };
        worst.momentary = std::max(worst.momentary, delta(m.lufsM, momentary));
        worst.shortTerm = std::max(worst.shortTerm, delta(m.lufsS, shortTerm));
    });
    double integrated = 0.0, range = 0.0;
    ebur128_loudness_global(reference.get(), &integrated);
    ebur128_loudness_range(reference.get(), &range);
    worst.integrated = std::fabs(last.lufsI - integrated);
    worst.range = std::fabs(last.lra - range);
    return worst;
}

TEST(LoudnessCrossCheck, AgreesWithLibebur128WithinATenthOfALu)
{
    constexpr auto kSecond = static_cast<std::size_t>(kRate);
    Stereo pink{pinkNoise(60 * kSecond, 17, 0.1), pinkNoise(60 * kSecond, 18, 0.1)};

    // Loud and quiet passages with a silence. libebur128 takes a short-term
    // value for the range once a second, the engine every 100 ms: passages
    // long against the 3 s window keep both percentiles inside steady
    // stretches, where the two rates agree.
    Stereo programme;
    const struct { double seconds, rms; } parts[] = {
        {20, 0.2}, {25, 0.02}, {2, 0.0}, {25, 0.1}, {25, 0.02}, {20, 0.2},
    };
    uint32_t seed = 40;
    for (const auto& p : parts) {
        const auto frames = static_cast<std::size_t>(p.seconds * kRate);
        const std::vector<float> l = pinkNoise(frames, seed++, p.rms), r = pinkNoise(frames, seed++, p.rms);
        programme.left.insert(programme.left.end(), l.begin(), l.end());
        programme.right.insert(programme.right.end(), r.begin(), r.end());
    }

    for (const auto& [name, signal] : {std::pair{"pink noise", &pink}, std::pair{"programme", &programme}}) {
        SCOPED_TRACE(name);
        const Deltas d = compare(*signal);
        EXPECT_LE(d.momentary, 0.1);
        EXPECT_LE(d.shortTerm, 0.1);
        EXPECT_LE(d.integrated, 0.1);
        EXPECT_LE(d.range, 0.1);
    }
}

} // namespace
