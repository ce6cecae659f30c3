// The history rings as the editor reads them: what the rings receive, the
// scope readouts as raw pairs or min/max envelopes, and the trigger.
#include "engine.h"
#include "meter_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace meter_test;

constexpr uint64_t kRingFrames = 524288;

// Frame f of the ring holds (f, -f) once `frames` frames have been written.
void fillWithFrameNumbers(Engine& engine, uint64_t frames)
{
    std::vector<float> left(frames), right(frames);
    for (uint64_t i = 0; i < frames; ++i) {
        left[i] = static_cast<float>(i % kRingFrames);
        right[i] = -left[i];
    }
    engine.mainRing.append(left.data(), right.data(), frames);
    engine.refRing.append(right.data(), left.data(), frames);
}

TEST(History, RingsTakeTheOutputAndTheReferenceOrSilence)
{
    EnginePtr engine = makeEngine();
    Stereo block{whiteNoise(100, 1, 0.3), whiteNoise(100, 2, 0.3)};
    Stereo ref{whiteNoise(100, 3, 0.3), whiteNoise(100, 4, 0.3)};
    ref.left[10] = std::numeric_limits<float>::quiet_NaN();
    ref.right[20] = -std::numeric_limits<float>::infinity();
    Stereo output = block;
    dsp_engine_process(engine.get(), output.left.data(), output.right.data(), ref.left.data(), ref.right.data(), 100);
    ASSERT_EQ(dsp_engine_history_position(engine.get()), 100u);

    std::vector<float> copy(200);
    ASSERT_EQ(dsp_engine_copy_history(engine.get(), copy.data(), 100), 100u);
    std::vector<float> main(200), reference(200);
    ASSERT_EQ(dsp_engine_scope_at(engine.get(), main.data(), reference.data(), 100, 100, 0), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(copy[2 * i], output.left[i]);
        EXPECT_EQ(copy[2 * i + 1], output.right[i]);
        EXPECT_EQ(main[2 * i], output.left[i]);
        EXPECT_EQ(reference[2 * i], i == 10 ? 0.0f : ref.left[i]);
        EXPECT_EQ(reference[2 * i + 1], i == 20 ? 0.0f : ref.right[i]);
    }

    // A block without a reference writes silence there, and both rings
    // stay at the same position.
    dsp_engine_process(engine.get(), block.left.data(), block.right.data(), nullptr, nullptr, 100);
    EXPECT_EQ(engine->refRing.position(), 200u);
    ASSERT_EQ(dsp_engine_scope_at(engine.get(), main.data(), reference.data(), 100, 100, 100), 100u);
    EXPECT_EQ(reference, std::vector<float>(200, 0.0f));
}

TEST(ScopeReadout, RawPairsOrEnvelopesByWindow)
{
    const struct { uint64_t points, window, pairs, groupFrames; } cases[] = {
        {1200, 1000, 1000, 1},
        {1200, 1200, 1200, 1},
        {1200, 1201, 802, 3},      // 401 groups of 3
        {1200, 2400, 1200, 4},     // 600 groups of 4
        {1200, 262144, 1200, 437}, // 600 groups, the last one shorter
        {1200, 1000000, 1200, 437},
        {1200, 0, 2, 1},
        {1200, 1, 2, 1},
        {2, 100, 2, 100},          // one group
        {1, 100, 0, 0},
        {uint64_t{1} << 63, 100, 100, 1}, // 2 x points would overflow
    };
    EnginePtr engine = makeEngine();
    fillWithFrameNumbers(*engine, kRingFrames + 5000); // wrapped; position 5000
    const uint64_t position = dsp_engine_history_position(engine.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, window " << c.window);
        std::vector<float> main(2 * 262144 + 8, 7.0f), ref(main.size(), 7.0f);
        ASSERT_EQ(dsp_engine_scope(engine.get(), main.data(), ref.data(), c.points, c.window, 0), c.pairs);
        EXPECT_EQ(main[2 * c.pairs], 7.0f) << "nothing written past the result";
        if (c.pairs == 0)
            continue;

        // Against a brute-force reading of the same frames.
        const uint64_t window = std::clamp<uint64_t>(c.window, 2, 262144);
        const uint64_t start = (position - window) % kRingFrames;
        auto frame = [&](uint64_t k) { return static_cast<float>((start + k) % kRingFrames); };
        const uint64_t groups = c.groupFrames == 1 ? c.pairs : c.pairs / 2;
        for (uint64_t g = 0; g < groups; ++g) {
            const uint64_t first = g * c.groupFrames, end = std::min(first + c.groupFrames, window);
            float lo = std::numeric_limits<float>::max(), hi = -lo;
            for (uint64_t k = first; k < end; ++k) {
                lo = std::min(lo, frame(k));
                hi = std::max(hi, frame(k));
            }
            const float* pair = c.groupFrames == 1 ? &main[2 * g] : &main[4 * g];
            if (c.groupFrames == 1) {
                ASSERT_EQ(pair[0], frame(g)) << "pair " << g;
                ASSERT_EQ(pair[1], -frame(g));
                ASSERT_EQ(ref[2 * g], -frame(g)) << "the reference covers the same frames";
            } else {
                ASSERT_EQ(pair[0], lo) << "group " << g;
                ASSERT_EQ(pair[1], -hi);
                ASSERT_EQ(pair[2], hi);
                ASSERT_EQ(pair[3], -lo);
                ASSERT_EQ(ref[4 * g], -hi) << "the reference covers the same frames";
            }
        }
    }
}

TEST(ScopeReadout, AtAPositionWrapsAroundTheRing)
{
    EnginePtr engine = makeEngine();
    fillWithFrameNumbers(*engine, kRingFrames); // frame f holds f; position back at 0
    const std::vector<float> newer(10, -1.0f);
    engine->mainRing.append(newer.data(), newer.data(), newer.size()); // frames 0..9, position 10
    const struct { uint64_t start; float first, sixth, last; } cases[] = {
        {600000, 75712, 75717, 75721},      // taken modulo the ring length
        {kRingFrames - 4, 524284, -1, -1},  // reads on past the ring's end into frame 0..
        {5, -1, 10, 14},                    // ..and past the position into the previous turn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        float pairs[20];
        ASSERT_EQ(dsp_engine_scope_at(engine.get(), pairs, nullptr, 10, 10, c.start), 10u);
        EXPECT_EQ(pairs[0], c.first);
        EXPECT_EQ(pairs[10], c.sixth);
        EXPECT_EQ(pairs[18], c.last);
    }
}

// A train of clicks of 16 frames, `spacing` frames apart from frame 0, and
// `tail` frames after the start of the last one.
EnginePtr clickTrain(uint64_t spacing, uint64_t clicks, uint64_t tail)
{
    EnginePtr engine = makeEngine();
    const uint64_t frames = spacing * clicks + tail;
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    for (uint64_t c = 0; c < clicks; ++c)
        for (uint64_t k = 0; k < 16; ++k)
            left[spacing * c + k] = right[spacing * c + k] = 0.5f;
    engine->mainRing.append(left.data(), right.data(), frames);
    return engine;
}

TEST(ScopeTrigger, StartsJustBeforeTheNewestClickBeforeTheWindow)
{
    constexpr uint64_t kClicks = 20;
    const struct { uint64_t spacing, window, tail; } cases[] = {
        {2000, 1000, 1500},
        {2000, 1000, 2500},
        {2000, 1000, 700}, // the newest click lies inside the untriggered window: the one before is taken
        {3000, 4000, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "spacing " << c.spacing << " window " << c.window << " tail " << c.tail);
        EnginePtr engine = clickTrain(c.spacing, kClicks, c.tail);
        const uint64_t position = dsp_engine_history_position(engine.get());
        const uint64_t untriggered = position - c.window;
        // Clicks start at k x spacing; the newest at or before the untriggered start.
        const uint64_t click = std::min(untriggered / c.spacing, kClicks - 1) * c.spacing;
        const uint64_t lead = c.window / 20;

        std::vector<float> pairs(2 * c.window);
        ASSERT_EQ(dsp_engine_scope(engine.get(), pairs.data(), nullptr, c.window, c.window, 1), c.window);
        EXPECT_EQ(pairs[2 * lead], 0.5f) << "the click, " << lead << " frames into the window";
        EXPECT_EQ(pairs[2 * (lead - 1)], 0.0f);
        std::vector<float> expected(2 * c.window);
        dsp_engine_scope_at(engine.get(), expected.data(), nullptr, c.window, c.window, click - lead);
        EXPECT_EQ(pairs, expected);
    }
}

TEST(ScopeTrigger, WithoutAQuietStretchTheNewestEdgeWins)
{
    // Clicks 300 frames apart: no edge has 480 quiet frames before it.
    EnginePtr engine = clickTrain(300, 200, 100);
    const uint64_t position = dsp_engine_history_position(engine.get());
    const uint64_t window = 1000;
    const uint64_t click = (position - window) / 300 * 300;
    std::vector<float> pairs(2 * window), expected(2 * window);
    dsp_engine_scope(engine.get(), pairs.data(), nullptr, window, window, 1);
    dsp_engine_scope_at(engine.get(), expected.data(), nullptr, window, window, click - window / 20);
    EXPECT_EQ(pairs, expected);
}

TEST(ScopeTrigger, SilenceAndTheLongestWindowAreNotMoved)
{
    const struct { const char* name; bool clicks; uint64_t window; } cases[] = {
        {"silence", false, 1000},
        {"longest window", true, 262144},
        {"beyond the longest", true, 300000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnginePtr engine = c.clicks ? clickTrain(2000, 200, 300) : makeEngine();
        if (!c.clicks) {
            std::vector<float> quiet(5000, 0.00004f); // |L + R| stays below 0.0001
            engine->mainRing.append(quiet.data(), quiet.data(), quiet.size());
        }
        std::vector<float> triggered(2400), plain(2400);
        const uint64_t a = dsp_engine_scope(engine.get(), triggered.data(), nullptr, 1200, c.window, 1);
        const uint64_t b = dsp_engine_scope(engine.get(), plain.data(), nullptr, 1200, c.window, 0);
        EXPECT_EQ(a, b);
        EXPECT_EQ(triggered, plain);
    }
}

} // namespace
