// The EBU conformance signals for loudness meters (Tech 3341: loudness and
// true peak; Tech 3342: loudness range), synthesized, at 48 and 44.1 kHz.
#include "meter_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace meter_test;

// Every case runs at both rates, so both the 4800- and the 4410-sample block lengths are used.
constexpr float kRates[] = {48000.0f, 44100.0f};

// An odd block length, so the 100 ms grid never lines up with the blocks.
constexpr std::size_t kBlock = 441;

struct Conformance {
    std::string name;
    std::vector<Segment> segments;
};

struct Readings {
    float momentary, shortTerm, integrated, range;
};

// A fresh engine per call; the segments are played as a 1 kHz tone in 441-frame blocks, and the
// meters are read once, at the end.
Readings measure(float rate, const std::vector<Segment>& segments)
{
    EnginePtr engine = makeEngine(rate);
    run(engine.get(), tone(1000.0, segments, rate), kBlock);
    const TarnMeters m = metersOf(engine.get());
    return {m.lufsM, m.lufsS, m.lufsI, m.lra};
}

TEST(LoudnessConformance, SteadyTonesReadTheirLevel)
{
    // Each steady tone is expected to read its own dBFS figure in LUFS.
    const struct { int ebuCase; double dbfs; } cases[] = {{1, -23.0}, {2, -33.0}};
    for (float rate : kRates) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "case " << c.ebuCase << " at " << rate << " Hz");
            const Readings r = measure(rate, {{20.0, c.dbfs}});
            EXPECT_NEAR(r.momentary, c.dbfs, 0.1);
            EXPECT_NEAR(r.shortTerm, c.dbfs, 0.1);
            EXPECT_NEAR(r.integrated, c.dbfs, 0.1);
        }
    }
}

TEST(LoudnessConformance, GatedProgrammesIntegrateToMinus23)
{
    const Conformance cases[] = {
        {"case 3", {{10, -36}, {60, -23}, {10, -36}}},
        {"case 4", {{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}},
        {"case 5", {{20, -26}, {20.1, -20}, {20, -26}}},
    };
    for (float rate : kRates) {
        for (const Conformance& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << rate << " Hz");
            // Case 5 as a power mean: 40 s at 0.00251 and 20.1 s at 0.01 give 0.00502 over 60.1 s,
            // which is -23.0.
            EXPECT_NEAR(measure(rate, c.segments).integrated, -23.0, 0.1);
        }
    }
}

// The windows: a level pattern repeating with exactly the window's length
// reads the same wherever the window lies.
TEST(LoudnessConformance, WindowsAverageTheirWholeLength)
{
    for (float rate : kRates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        std::vector<Segment> shortTermPattern, momentaryPattern;
        // 1.34 s + 1.66 s repeats every 3 s, the short-term window: (1.34 x 0.01 + 1.66 x 0.001) /
        // 3 = 0.00502, about -23.0.
        for (int i = 0; i < 20; ++i) { // case 9
            shortTermPattern.push_back({1.34, -20});
            shortTermPattern.push_back({1.66, -30});
        }
        // 0.18 s + 0.22 s repeats every 400 ms, the momentary window: (0.0018 + 0.00022) / 0.4 =
        // 0.00505, about -23.0.
        for (int i = 0; i < 25; ++i) { // case 12
            momentaryPattern.push_back({0.18, -20});
            momentaryPattern.push_back({0.22, -30});
        }

        // The starting values lie outside any reading, so the first reading replaces both.
        float lowest = 0.0f, highest = -200.0f;
        EnginePtr engine = makeEngine(rate);
        run(engine.get(), tone(1000.0, shortTermPattern, rate), kBlock, [&](std::size_t done, const TarnMeters& m) {
            // Readings count only from 3 s on, once the short-term window is full of the pattern.
            if (done >= 3.0 * rate) {
                lowest = std::min(lowest, m.lufsS);
                highest = std::max(highest, m.lufsS);
            }
        });
        EXPECT_NEAR(lowest, -23.0, 0.1) << "short-term, case 9";
        EXPECT_NEAR(highest, -23.0, 0.1) << "short-term, case 9";

        // Reset for the momentary pattern, which runs on its own fresh engine.
        lowest = 0.0f, highest = -200.0f;
        engine = makeEngine(rate);
        run(engine.get(), tone(1000.0, momentaryPattern, rate), kBlock, [&](std::size_t done, const TarnMeters& m) {
            // After 1 s, with several full 400 ms periods behind it.
            if (done >= 1.0 * rate) {
                lowest = std::min(lowest, m.lufsM);
                highest = std::max(highest, m.lufsM);
            }
        });
        EXPECT_NEAR(lowest, -23.0, 0.1) << "momentary, case 12";
        EXPECT_NEAR(highest, -23.0, 0.1) << "momentary, case 12";
    }
}

TEST(LoudnessRangeConformance, Tech3342Cases)
{
    const struct { std::string name; std::vector<Segment> segments; float range; } cases[] = {
        {"case 1", {{20, -20}, {20, -30}}, 10.0f},
        {"case 2", {{20, -20}, {20, -15}}, 5.0f},
        {"case 3", {{20, -40}, {20, -20}}, 20.0f},
        // The relative gate keeps the -50 dBFS ends out: an arithmetic mean of
        // the LU values would let them in and read 30.
        {"case 4", {{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}}, 15.0f},
    };
    for (float rate : kRates) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << rate << " Hz");
            // Within 1 LU of the expected range.
            EXPECT_NEAR(measure(rate, c.segments).range, c.range, 1.0);
        }
    }
}

} // namespace
