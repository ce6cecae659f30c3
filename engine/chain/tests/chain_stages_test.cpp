// The chain as a whole: what neutral means, the block-start glide, polarity,
// gain and monitor, one buffer for both channels, and bad input.
#include "chain_test_support.h"
#include "engine.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace chain_test;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each case pairs a setting with whether the output must equal the input in every bit; the
// 10.5/10.6 Hz, 19990/19989 Hz and 0/0.01 dB pairs bracket the point where a stage switches in.
TEST(Chain, NeutralSettingsGiveTheInputBackBitForBit)
{
    // Each setting on its own: at the edge of neutral, or just past it.
    const struct { const char* name; std::vector<Setting> settings; bool neutral; } cases[] = {
        {"defaults", {}, true},
        {"high-pass at 10.5 Hz", {{ENGINE_PARAM_HP_FREQ, 10.5f}}, true},
        {"high-pass at 10.6 Hz", {{ENGINE_PARAM_HP_FREQ, 10.6f}}, false},
        {"low-pass at 19990 Hz", {{ENGINE_PARAM_LP_FREQ, 19990.0f}}, true},
        {"low-pass at 19989 Hz", {{ENGINE_PARAM_LP_FREQ, 19989.0f}}, false},
        {"trouble bands with 0 dB", {{ENGINE_PARAM_TROUBLE_FIRST, 1}, {ENGINE_PARAM_BAND_GAIN, 0}}, true},
        {"trouble bands with 0.01 dB", {{ENGINE_PARAM_TROUBLE_FIRST, 1}, {ENGINE_PARAM_BAND_GAIN, 0.01f}}, false},
        {"band filter settings, mode off", {{ENGINE_PARAM_BAND_FREQ, 200}, {ENGINE_PARAM_BAND_Q, 9}}, true},
        {"band pass", {{ENGINE_PARAM_BAND_MODE, 1}}, false},
        {"listen band", {{ENGINE_PARAM_LISTEN_FIRST + 3, 1}}, false},
        {"crossover corners and slope only",
         {{ENGINE_PARAM_XOVER_LOW, 90}, {ENGINE_PARAM_XOVER_HIGH, 900}, {ENGINE_PARAM_XOVER_SLOPE48, 1}}, true},
        {"level match without a reference", {{ENGINE_PARAM_LEVEL_MATCH, 1}}, true},
        {"output gain", {{ENGINE_PARAM_OUTPUT_GAIN, 1.01f}}, false},
    };
    // 5000 frames, the sum of the uneven block lengths below, which the ASSERT after the loop
    // checks.
    std::vector<float> left = noise(5000, 0.9f, 11), right = noise(5000, 0.9f, 12);
    // Values a careless stage would change: signed zero, a subnormal, the largest float.
    left[1] = -0.0f;
    // 1e-40 is below the smallest normal float, so it is subnormal.
    left[2] = 1e-40f;
    right[3] = std::numeric_limits<float>::max();
    // The flat interface treats denormals as zero: the subnormal comes back as 0.
    std::vector<float> expectedL = left;
    // Only the left channel carries a subnormal, so the right is compared against its input
    // unchanged.
    expectedL[2] = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case, so no filter state or glide carries over from one case to the
        // next.
        EnginePtr engine = settledEngine(48000, c.settings);
        std::vector<float> outL = left, outR = right;
        // Uneven blocks: a stage that kept something per block would show.
        std::size_t at = 0;
        for (std::size_t block : {1, 63, 256, 257, 1000, 3423}) {
            dsp_engine_process(engine.get(), outL.data() + at, outR.data() + at, nullptr, nullptr, block);
            at += block;
        }
        ASSERT_EQ(at, left.size());
        // sameBits compares bit patterns, so a -0.0 turned into 0.0 fails a neutral case; a
        // non-neutral case must change at least one bit in either channel.
        EXPECT_EQ(sameBits(outL, expectedL) && sameBits(outR, right), c.neutral);
    }
}

// The input is 1.0, so each output equals the output gain. Each block moves the gain a quarter of
// the remaining way: 0 + 0.25 × 1 = 0.25, 0.25 + 0.25 × 0.75 = 0.4375, 0.4375 + 0.25 × 0.5625 =
// 0.578125. After 32 blocks about 0.75^32 ≈ 1e-4 of the distance is left, and block 33 snaps to
// the target.
TEST(Chain, SmoothedValuesGlideAQuarterOfTheWayPerBlock)
{
    // The band gain (no band filter, no trouble band) glides without being heard.
    EnginePtr engine = settledEngine(48000, {{ENGINE_PARAM_OUTPUT_GAIN, 0}, {ENGINE_PARAM_BAND_GAIN, 0}});
    dsp_engine_set_param(engine.get(), ENGINE_PARAM_OUTPUT_GAIN, 1);
    dsp_engine_set_param(engine.get(), ENGINE_PARAM_BAND_GAIN, 1);

    std::vector<float> gains;
    for (int block = 1; block <= 40; ++block) {
        float left[16], right[16];
        std::fill(left, left + 16, 1.0f);
        std::fill(right, right + 16, 1.0f);
        dsp_engine_process(engine.get(), left, right, nullptr, nullptr, 16);
        EXPECT_EQ(left[0], left[15]) << "the gain is constant within a block";
        gains.push_back(left[0]);
        // Both values go from 0 to 1, so equal current values after every block show the band gain
        // takes exactly the same glide steps as the output gain.
        EXPECT_EQ(engine->params.bandGain.current, engine->params.outputGain.current) << "block " << block;
    }
    EXPECT_EQ(gains[0], 0.25f);
    EXPECT_EQ(gains[1], 0.4375f);
    EXPECT_EQ(gains[2], 0.578125f);
    EXPECT_LT(gains[31], 1.0f) << "block 32";
    EXPECT_EQ(gains[32], 1.0f) << "block 33: snapped";
    EXPECT_EQ(gains[39], 1.0f);
}

TEST(Chain, PolarityGainAndMonitor)
{
    // Input left 0.5, right 0.25.
    const struct {
        bool invertLeft, invertRight;
        float gain;
        float monitor;
        float left, right;
    } cases[] = {
        {false, false, 1, 0, 0.5f, 0.25f},
        {true, false, 1, 0, -0.5f, 0.25f},
        {false, true, 1, 0, 0.5f, -0.25f},
        {true, true, 2, 0, -1.0f, -0.5f},
        {false, false, 1, 1, 0.375f, 0.375f},   // mono
        {false, false, 1, 2, 0.375f, 0.375f},   // mid: the same as mono
        {false, false, 1, 3, 0.125f, 0.125f},   // side
        {true, false, 1, 3, -0.375f, -0.375f},  // side after inverting left
        {false, true, 4, 1, 0.5f, 0.5f},        // polarity, then gain, then mono
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.invertLeft << c.invertRight << " gain " << c.gain << " monitor " << c.monitor);
        EnginePtr engine = settledEngine(48000, {{ENGINE_PARAM_POLARITY_LEFT, c.invertLeft ? 1.0f : 0.0f},
                                                 {ENGINE_PARAM_POLARITY_RIGHT, c.invertRight ? 1.0f : 0.0f},
                                                 {ENGINE_PARAM_OUTPUT_GAIN, c.gain},
                                                 {ENGINE_PARAM_MONITOR, c.monitor}});
        // Worked cases: mono (0.5 + 0.25) / 2 = 0.375, side (0.5 - 0.25) / 2 = 0.125; with left
        // inverted, side is (-0.5 - 0.25) / 2 = -0.375; with right inverted and gain 4, (2 - 1) /
        // 2 = 0.5, which shows polarity and gain come before the monitor.
        float left[3] = {0.5f, 0.5f, 0.5f}, right[3] = {0.25f, 0.25f, 0.25f};
        dsp_engine_process(engine.get(), left, right, nullptr, nullptr, 3);
        EXPECT_EQ(left[2], c.left);
        EXPECT_EQ(right[2], c.right);
    }

    // Side of a mono signal is silence.
    EnginePtr side = settledEngine(48000, {{ENGINE_PARAM_MONITOR, 3}});
    // Identical channels give (x - x) / 2, exactly 0, so the comparison against zeros can be
    // exact.
    std::vector<float> left = noise(256, 0.5f, 3), right = left;
    processInBlocks(side.get(), left, right);
    EXPECT_EQ(left, std::vector<float>(256, 0.0f));
    EXPECT_EQ(right, std::vector<float>(256, 0.0f));
}

TEST(Chain, OneBufferForBothChannelsEndsWithTheRightOutput)
{
    // The inverted right polarity makes the right output differ from the left, so a shared buffer
    // that ended with the left output would fail.
    const std::vector<Setting> settings = {
        {ENGINE_PARAM_POLARITY_RIGHT, 1}, {ENGINE_PARAM_LISTEN_FIRST + 2, 1}, {ENGINE_PARAM_OUTPUT_GAIN, 2}};
    const std::vector<float> input = noise(3000, 0.5f, 5);

    EnginePtr separate = settledEngine(48000, settings);
    // Both channels read the same input, so this separate run is the one the shared buffer must
    // match.
    std::vector<float> left = input, right = input;
    processInBlocks(separate.get(), left, right, 700);

    EnginePtr shared = settledEngine(48000, settings);
    std::vector<float> both = input;
    for (std::size_t at = 0; at < both.size(); at += 700) {
        const std::size_t n = std::min<std::size_t>(700, both.size() - at);
        // Left and right point at one buffer, so of the two writes per frame the right one must be
        // what stays.
        dsp_engine_process(shared.get(), both.data() + at, both.data() + at, nullptr, nullptr, n);
    }
    EXPECT_EQ(both, right);
}

TEST(Chain, NonFiniteInputIsSilencedForItsFrameOnly)
{
    EnginePtr engine = settledEngine(48000);
    // NaN, +inf and -inf must become 0 in their own frame only; 1e30 is finite and passes
    // unchanged through the default settings, and the neighbouring frames keep their values.
    float left[6] = {0.1f, kNaN, 0.2f, kInf, -kInf, 1e30f};
    float right[6] = {kNaN, 0.3f, -kInf, 0.4f, 0.5f, -1e30f};
    dsp_engine_process(engine.get(), left, right, nullptr, nullptr, 6);
    const float expectedLeft[6] = {0.1f, 0.0f, 0.2f, 0.0f, 0.0f, 1e30f};
    const float expectedRight[6] = {0.0f, 0.3f, 0.0f, 0.4f, 0.5f, -1e30f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(left[i], expectedLeft[i]) << i;
        EXPECT_EQ(right[i], expectedRight[i]) << i;
    }
}

// Every stage on that keeps state. After one block of garbage the engine must
// recover by itself: no stage may be left holding inf or NaN.
std::vector<Setting> everyStage()
{
    // No trainer and no level match here; those two are tested below with a reference.
    return {
        {ENGINE_PARAM_HP_FREQ, 40},           {ENGINE_PARAM_LP_FREQ, 15000},
        {ENGINE_PARAM_BAND_MODE, 2},          {ENGINE_PARAM_BAND_GAIN, 12},
        {ENGINE_PARAM_LISTEN_FIRST + 0, 1},   {ENGINE_PARAM_LISTEN_FIRST + 2, 1},
        {ENGINE_PARAM_LISTEN_FIRST + 5, 1},   {ENGINE_PARAM_TROUBLE_FIRST + 1, 1},
        {ENGINE_PARAM_TROUBLE_FIRST + 3, 1},  {ENGINE_PARAM_XOVER_SLOPE48, 1},
        {ENGINE_PARAM_XOVER_GAIN_LOW, 3},     {ENGINE_PARAM_XOVER_GAIN_HIGH, 0.5f},
    };
}

TEST(Chain, HugeAndNonFiniteInputNeverSilenceTheOutputForGood)
{
    const struct { const char* name; float value; } garbage[] = {
        {"largest float", std::numeric_limits<float>::max()},
        {"1e30", 1e30f},
        {"NaN", kNaN},
        {"infinity", kInf},
    };
    // 480 frames are 10 ms at 48 kHz; the clean programme is 100 such blocks.
    constexpr std::size_t kBlock = 480;
    const std::vector<float> cleanL = noise(48000, 0.5f, 21), cleanR = noise(48000, 0.5f, 22);
    for (const auto& g : garbage) {
        SCOPED_TRACE(g.name);
        EnginePtr hit = settledEngine(48000, everyStage());
        EnginePtr twin = settledEngine(48000, everyStage());

        std::vector<float> left = noise(kBlock, 0.5f, 23), right = noise(kBlock, 0.5f, 24);
        // Every seventh frame gets the garbage, on the left at i and on the right three frames
        // later, alternating in sign: -g at left[0] and right[3], +g at left[7] and right[10]. The
        // right index never wraps, since the largest i is 476.
        for (std::size_t i = 0; i < kBlock; i += 7)
            left[i] = right[(i + 3) % kBlock] = (i / 7) % 2 ? g.value : -g.value;
        dsp_engine_process(hit.get(), left.data(), right.data(), nullptr, nullptr, kBlock);

        // Then both get the same clean programme.
        std::vector<float> hitL = cleanL, hitR = cleanR, twinL = cleanL, twinR = cleanR;
        // Both engines get the same clean frames in the same blocks, so any difference comes from
        // the garbage block.
        processInBlocks(hit.get(), hitL, hitR, kBlock);
        processInBlocks(twin.get(), twinL, twinR, kBlock);

        // ASSERT stops at the first non-finite sample instead of reporting thousands.
        for (float x : hitL)
            ASSERT_TRUE(std::isfinite(x));
        // Sound again in the second clean block at the latest...
        EXPECT_GT(rms(hitL.data() + kBlock, kBlock), 0.1 * rms(twinL.data() + kBlock, kBlock));
        // The second clean block is frames 480 to 959; in it the hit engine must reach a tenth of
        // the twin's RMS on each channel.
        EXPECT_GT(rms(hitR.data() + kBlock, kBlock), 0.1 * rms(twinR.data() + kBlock, kBlock));
        // ...and, once the disturbance has rung out, the same as an engine that never saw it.
        double error = 0;
        // Frames 38400 to 47999, the last 0.2 s; the error is the largest per-frame sum of both
        // channels' absolute differences.
        for (std::size_t i = 38400; i < 48000; ++i)
            error = std::max(error, static_cast<double>(std::fabs(hitL[i] - twinL[i]) + std::fabs(hitR[i] - twinR[i])));
        // 32-bit sections at 40 and 50 Hz leave a rounding floor near 2e-4.
        EXPECT_LT(error, 1e-3);
    }
}

TEST(Chain, HugeInputDoesNotStopTheTrainerOrTheLevelMatch)
{
    // Trainer and level match both carry power figures across blocks; one block of the largest
    // float goes into the main input and the reference alike.
    EnginePtr engine = settledEngine(48000, {{ENGINE_PARAM_TRAINER, 1}, {ENGINE_PARAM_LEVEL_MATCH, 1}});
    constexpr std::size_t kBlock = 512;
    std::vector<float> huge(kBlock, std::numeric_limits<float>::max());
    std::vector<float> left = huge, right = huge;
    dsp_engine_process(engine.get(), left.data(), right.data(), huge.data(), huge.data(), kBlock);

    const std::vector<float> ref = noise(kBlock, 0.3f, 31);
    // Fifty ordinary blocks with a fixed reference follow; afterwards the figures must be finite
    // and the last block must still carry sound.
    for (int block = 0; block < 50; ++block) {
        left = noise(kBlock, 0.3f, 32 + block);
        right = noise(kBlock, 0.3f, 132 + block);
        dsp_engine_process(engine.get(), left.data(), right.data(), ref.data(), ref.data(), kBlock);
    }
    const velorin::Chain& chain = engine->chain;
    for (float figure : {chain.trainer.level, chain.trainer.inputPower, chain.trainer.noisePower,
                         chain.levelMatch.gain, chain.levelMatch.mainPower, chain.levelMatch.referencePower})
        EXPECT_TRUE(std::isfinite(figure));
    // Only the last block's left output is measured.
    EXPECT_GT(rms(left.data(), kBlock), 0.01);
}

} // namespace
