// Level match: the output gain that brings the output to the reference's power.
#include "chain_test_support.h"
#include "engine.h"

#include <gtest/gtest.h>

namespace {

using namespace chain_test;

TEST(LevelMatch, FollowsTheReferenceOneBlockLateWithinItsLimits)
{
    // Blocks of 0.3 s, so each block's power is taken whole.
    constexpr float kRate = 8000;
    constexpr std::size_t kBlock = 2400;
    const struct { float main, reference, limit; } cases[] = {
        {0.1f, 0.4f, 4.0f},
        {0.4f, 0.1f, 0.25f},
        {0.001f, 0.5f, 16.0f},       // would be 500: clamped
        {0.5f, 0.0001f, 1.0f / 16},  // would be 1/5000: clamped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.main << " against " << c.reference);
        EnginePtr engine = settledEngine(kRate, {{ENGINE_PARAM_LEVEL_MATCH, 1}});
        std::vector<float> gains; // the gain each block ran with
        const std::vector<float> ref(kBlock, c.reference);
        for (int block = 0; block < 200; ++block) {
            std::vector<float> left(kBlock, c.main), right(kBlock, c.main);
            dsp_engine_process(engine.get(), left.data(), right.data(), ref.data(), ref.data(), kBlock);
            gains.push_back(left[kBlock - 1] / c.main);
            TarnMeters meters;
            dsp_engine_get_meters(engine.get(), &meters);
            EXPECT_FLOAT_EQ(meters.matchGain, gains.back());
        }
        // Nothing is known before the first block; the second moves 5 % of the way.
        EXPECT_EQ(gains[0], 1.0f);
        EXPECT_NEAR(gains[1], 1.0f + 0.05f * (c.limit - 1.0f), 1e-5f);
        EXPECT_NEAR(gains.back(), c.limit, c.limit * 1e-3f);
    }
}

TEST(LevelMatch, GlidesBackToUnityWhenOffOrWithoutAReference)
{
    for (bool dropReference : {false, true}) {
        SCOPED_TRACE(dropReference ? "reference gone" : "switched off");
        EnginePtr engine = settledEngine(8000, {{ENGINE_PARAM_LEVEL_MATCH, 1}});
        const std::vector<float> ref(2400, 0.4f);
        std::vector<float> left(2400), right(2400);
        for (int block = 0; block < 300; ++block) {
            const bool matching = block < 100;
            if (!matching && !dropReference)
                dsp_engine_set_param(engine.get(), ENGINE_PARAM_LEVEL_MATCH, 0);
            std::fill(left.begin(), left.end(), 0.1f);
            std::fill(right.begin(), right.end(), 0.1f);
            const float* r = (matching || !dropReference) ? ref.data() : nullptr;
            dsp_engine_process(engine.get(), left.data(), right.data(), r, r, left.size());
        }
        EXPECT_NEAR(engine->chain.levelMatch.gain, 1.0f, 1e-3f);
    }
}

} // namespace
