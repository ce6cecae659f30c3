// The engine's flat interface and lifecycle: handles, rates, parameter clamps,
// meter values, reset and the history copy.
#include "denormals_flushed.h"
#include "engine.h"
#include "lib.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using EnginePtr = std::unique_ptr<Engine, decltype(&dsp_engine_free)>;

// The handle frees itself through dsp_engine_free, so an early-returning assertion never leaks an
// engine. Every engine is made with a block size of 512.
EnginePtr makeEngine(float sampleRate = 48000.0f)
{
    return EnginePtr(dsp_engine_new(sampleRate, 512), &dsp_engine_free);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Frames in the main history ring. The wrap test and the half-ring scope test both depend on this
// count.
constexpr uint64_t kRingFrames = 524288;
// A non-finite value makes setParam return before it stores anything, so a case with this primer
// measures from the creation values.
constexpr float kNoPrimer = kNaN; // set_param ignores it

// What the engine holds for each parameter index, read back independently of
// set_param so that a value stored into the wrong field shows up.
float storedValue(const Engine& engine, uint32_t index)
{
    const velorin::EngineParams& p = engine.params;
    // Indices are literals rather than ENGINE_PARAM names, so a renumbered constant fails here
    // instead of following along. Bits 0..6 of listenMask are indices 21..27, and bits 0..4 of
    // troubleMask are 28..32. Switches come back as 0 or 1.
    if (index >= 21 && index <= 27)
        return static_cast<float>((p.listenMask >> (index - 21)) & 1u);
    if (index >= 28 && index <= 32)
        return static_cast<float>((p.troubleMask >> (index - 28)) & 1u);
    switch (index) {
    case 0: return p.hpFreq.target;
    case 1: return p.lpFreq.target;
    case 2: return static_cast<float>(p.bandMode);
    case 3: return p.bandFreq.target;
    case 4: return p.bandQ.target;
    case 5: return p.polarityLeft;
    case 6: return p.polarityRight;
    case 7: return static_cast<float>(p.monitorMode);
    case 8: return p.outputGain.target;
    case 9: return p.xoverLow.target;
    case 10: return p.xoverHigh.target;
    case 11: return p.xoverSlope48;
    case 12: return p.xoverGainLow.target;
    case 13: return p.xoverGainMid.target;
    case 14: return p.xoverGainHigh.target;
    case 15: return p.xoverSoloLow;
    case 16: return p.xoverSoloMid;
    case 17: return p.xoverSoloHigh;
    case 18: return p.levelMatch;
    case 19: return p.bandGain.target;
    case 20: return p.trainerOn;
    case 33: return p.troubleCut;
    case 34: return static_cast<float>(p.simulateMode);
    }
    // Records the failure without stopping the test, so the comparison that follows still runs and
    // reports.
    ADD_FAILURE() << "no parameter " << index;
    return 0.0f;
}

// A snapshot in index order; comparing two snapshots shows every field a call touched, not just
// the one it was meant to touch.
std::array<float, ENGINE_PARAM_COUNT> allStored(const Engine& engine)
{
    std::array<float, ENGINE_PARAM_COUNT> values{};
    for (uint32_t i = 0; i < ENGINE_PARAM_COUNT; ++i)
        values[i] = storedValue(engine, i);
    return values;
}

// One per float of TarnMeters: a table of expected values that misses a
// field does not compile against it.
std::array<float, sizeof(TarnMeters) / sizeof(float)> meterValues(const Engine* engine)
{
    TarnMeters meters;
    dsp_engine_get_meters(engine, &meters);
    std::array<float, sizeof(TarnMeters) / sizeof(float)> values;
    // Copies the bytes as they are, so a count such as clips is read back in whatever float it was
    // stored as.
    std::memcpy(values.data(), &meters, sizeof meters);
    return values;
}

// Sets every parameter away from its creation value, so that an ignored call
// that still wrote something cannot hide behind a default.
void setEverything(Engine* engine, float value)
{
    // Includes index 34, so this also changes the simulate mode and restarts the test signal.
    for (uint32_t i = 0; i < ENGINE_PARAM_COUNT; ++i)
        dsp_engine_set_param(engine, i, value);
}

void appendRamp(Engine& engine, uint64_t frames, float first)
{
    // Each frame holds its own index plus first on the left and the negated value on the right. A
    // copied frame therefore shows where it came from and that its channels were not swapped. The
    // values stay exact in float up to 2^24 frames.
    std::vector<float> left(frames), right(frames);
    for (uint64_t i = 0; i < frames; ++i) {
        left[i] = first + static_cast<float>(i);
        right[i] = -left[i];
    }
    // Appends straight to the ring without running the chain, so the history holds exactly these
    // values.
    engine.mainRing.append(left.data(), right.data(), frames);
}

TEST(EngineSampleRate, AcceptsOnlyFiniteRatesAbove1000)
{
    // Rates at or below 1000 Hz and every non-finite rate fall back to 48000 Hz; 1001 Hz is the
    // smallest rate here that is kept.
    const struct { float requested; float expected; } cases[] = {
        {1000.0f, 48000.0f}, {0.0f, 48000.0f}, {-44100.0f, 48000.0f},
        {kNaN, 48000.0f}, {kInf, 48000.0f}, {-kInf, 48000.0f},
        {1001.0f, 1001.0f}, {44100.0f, 44100.0f}, {192000.0f, 192000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(makeEngine(c.requested)->sampleRate, c.expected);

        // The engine starts at 96000 Hz, so a rejected rate passed to prepare has to show up as a
        // change to 48000, not as the old rate being kept.
        EnginePtr prepared = makeEngine(96000.0f);
        dsp_engine_prepare(prepared.get(), c.requested, 256);
        EXPECT_EQ(prepared->sampleRate, c.expected);
    }
}

TEST(EngineParams, ClampsEachIndexIntoItsOwnField)
{
    const struct {
        float sampleRate;
        uint32_t index;
        float primer; // set first, so that a switch or bit going off is visible
        float value;
        float expected;
    } cases[] = {
        {48000, 0, kNoPrimer, 5.0f, 10.0f},
        {48000, 0, kNoPrimer, 30000.0f, 23520.0f},
        {44100, 1, kNoPrimer, 22000.0f, 21609.0f},
        {32000, 1, kNoPrimer, 22000.0f, 20000.0f}, // 20000 stays reachable at low rates
        {32000, 1, kNoPrimer, 19000.0f, 19000.0f},
        {48000, 1, kNoPrimer, 1.0f, 10.0f},
        {48000, 2, 3.0f, -1.0f, 0.0f},
        {48000, 2, kNoPrimer, 2.5f, 3.0f},
        {48000, 2, kNoPrimer, 2.49f, 2.0f},
        {48000, 2, kNoPrimer, 1e30f, 4.0f},
        {48000, 3, kNoPrimer, 5.0f, 10.0f},
        {44100, 3, kNoPrimer, 30000.0f, 21609.0f},
        {48000, 4, kNoPrimer, 0.0f, 0.1f},
        {48000, 4, kNoPrimer, 100.0f, 40.0f},
        {48000, 5, kNoPrimer, 0.5f, 1.0f},
        {48000, 5, 1.0f, 0.4999f, 0.0f},
        {48000, 6, kNoPrimer, 0.5f, 1.0f},
        {48000, 7, kNoPrimer, 3.6f, 3.0f},
        {48000, 7, kNoPrimer, 1.5f, 2.0f},
        {48000, 7, 2.0f, -0.5f, 0.0f},
        {48000, 8, kNoPrimer, -1.0f, 0.0f},
        {48000, 8, kNoPrimer, 20.0f, 16.0f},
        {48000, 9, kNoPrimer, 10.0f, 20.0f},
        {44100, 9, kNoPrimer, 30000.0f, 21609.0f},
        {48000, 10, kNoPrimer, 5000.0f, 5000.0f},
        {48000, 10, kNoPrimer, 1.0f, 20.0f},
        {48000, 11, kNoPrimer, 0.5f, 1.0f},
        {48000, 12, kNoPrimer, 17.0f, 16.0f},
        {48000, 13, kNoPrimer, -2.0f, 0.0f},
        {48000, 14, kNoPrimer, 0.25f, 0.25f},
        {48000, 15, kNoPrimer, 0.5f, 1.0f},
        {48000, 16, kNoPrimer, 0.5f, 1.0f},
        {48000, 17, 1.0f, 0.4999f, 0.0f},
        {48000, 18, kNoPrimer, 1.0f, 1.0f},
        {48000, 19, kNoPrimer, -3.0f, 0.0f},
        {48000, 19, kNoPrimer, 30.0f, 24.0f},
        {48000, 20, kNoPrimer, 0.7f, 1.0f},
        {48000, 21, kNoPrimer, 0.5f, 1.0f},
        {48000, 24, kNoPrimer, 1.0f, 1.0f},
        {48000, 27, 1.0f, 0.4999f, 0.0f},
        {48000, 28, kNoPrimer, 0.5f, 1.0f},
        {48000, 32, 1.0f, 0.0f, 0.0f},
        {48000, 33, kNoPrimer, 0.5f, 1.0f},
        {48000, 34, kNoPrimer, 2.5f, 3.0f},
        {48000, 34, kNoPrimer, 8.6f, 8.0f},
        {48000, 34, 4.0f, -2.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " value " << c.value
                                        << " at " << c.sampleRate << " Hz");
        EnginePtr engine = makeEngine(c.sampleRate);
        // The snapshot is taken after the primer, so a switch or mask bit that is already on can
        // be seen going off.
        dsp_engine_set_param(engine.get(), c.index, c.primer);
        auto before = allStored(*engine);

        dsp_engine_set_param(engine.get(), c.index, c.value);

        auto after = allStored(*engine);
        EXPECT_FLOAT_EQ(after[c.index], c.expected);
        // Only the one expected change is copied into before, so any write to another field makes
        // the whole-array comparison fail.
        before[c.index] = after[c.index];
        EXPECT_EQ(after, before) << "another parameter changed too";
    }
}

TEST(EngineParams, MaskBitsAreIndependent)
{
    EnginePtr engine = makeEngine();
    // Turns on all twelve mask bits, 7 listen and 5 trouble, then clears bit 2 of each. 0x7F −
    // 0x04 = 0x7B and 0x1F − 0x04 = 0x1B.
    for (uint32_t i = ENGINE_PARAM_LISTEN_FIRST; i <= 32; ++i)
        dsp_engine_set_param(engine.get(), i, 1.0f);
    dsp_engine_set_param(engine.get(), ENGINE_PARAM_LISTEN_FIRST + 2, 0.0f);
    dsp_engine_set_param(engine.get(), ENGINE_PARAM_TROUBLE_FIRST + 2, 0.0f);

    EXPECT_EQ(engine->params.listenMask, 0x7Bu);
    EXPECT_EQ(engine->params.troubleMask, 0x1Bu);
}

TEST(EngineParams, IgnoresNonFiniteValuesAndUnknownIndices)
{
    EnginePtr engine = makeEngine();
    // Starting from 2.6 rather than the creation values means a stray write of 0 or of a clamp
    // bound would also show.
    setEverything(engine.get(), 2.6f);
    const auto expected = allStored(*engine);

    for (uint32_t i = 0; i < ENGINE_PARAM_COUNT; ++i)
        for (float value : {kNaN, kInf, -kInf})
            dsp_engine_set_param(engine.get(), i, value);
    // Index 0xFFFFFFFF also falls outside both mask ranges, so it reaches only the default branch
    // of the switch.
    for (uint32_t i : {35u, 36u, 1000u, 0xFFFFFFFFu})
        dsp_engine_set_param(engine.get(), i, 0.0f);

    EXPECT_EQ(allStored(*engine), expected);
}

TEST(EngineParams, SmoothedValuesChangeOnlyTheirTargetUntilReset)
{
    EnginePtr engine = makeEngine();
    // setParam stores only the target; current stays at its creation value (10 Hz, gain 1) until a
    // reset jumps it to the target.
    dsp_engine_set_param(engine.get(), ENGINE_PARAM_HP_FREQ, 120.0f);
    dsp_engine_set_param(engine.get(), ENGINE_PARAM_OUTPUT_GAIN, 2.0f);
    EXPECT_EQ(engine->params.hpFreq.current, 10.0f);
    EXPECT_EQ(engine->params.outputGain.current, 1.0f);

    dsp_engine_reset(engine.get());
    EXPECT_EQ(engine->params.hpFreq.current, 120.0f);
    EXPECT_EQ(engine->params.outputGain.current, 2.0f);
}

TEST(EngineParams, SimulateRestartsTheTestSignalOnlyOnANewMode)
{
    EnginePtr engine = makeEngine();
    // Trace of the modes: 0 matches creation, and 0.4 rounds to 0, so neither restarts. 2.6 → 3
    // restarts, and 3.4 → 3 does not. NaN is rejected. 9 clamps to 8 and restarts; the 8 that
    // follows does not.
    const struct { float value; bool restarts; } steps[] = {
        {0.0f, false}, {0.4f, false}, {2.6f, true}, {3.4f, false}, {kNaN, false}, {9.0f, true}, {8.0f, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        // Counting from 500 makes a restart visible as a return to 0.
        engine->generator.sampleCounter = 500;
        dsp_engine_set_param(engine.get(), ENGINE_PARAM_SIMULATE, step.value);
        EXPECT_EQ(engine->generator.sampleCounter, step.restarts ? 0u : 500u);
    }
}

TEST(EngineInterface, NullHandlesAndDestinationsDoNothing)
{
    float samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TarnMeters meters;
    // Every byte is set to 0x7F, so any write through a null handle changes the sentinel.
    std::memset(&meters, 0x7F, sizeof meters);
    const TarnMeters sentinel = meters;

    dsp_engine_free(nullptr);
    dsp_engine_prepare(nullptr, 44100.0f, 512);
    dsp_engine_reset(nullptr);
    dsp_engine_process(nullptr, samples, samples + 4, nullptr, nullptr, 4);
    dsp_engine_set_param(nullptr, 0, 100.0f);
    dsp_engine_request_loudness_reset(nullptr);
    dsp_engine_get_meters(nullptr, &meters);
    EXPECT_EQ(std::memcmp(&meters, &sentinel, sizeof meters), 0);
    EXPECT_EQ(dsp_engine_history_position(nullptr), 0u);
    EXPECT_EQ(dsp_engine_copy_history(nullptr, samples, 4), 0u);
    EXPECT_EQ(dsp_engine_scope(nullptr, samples, samples + 4, 2, 64, 1), 0u);
    EXPECT_EQ(dsp_engine_scope_at(nullptr, samples, samples + 4, 2, 64, 0), 0u);
    // None of the calls with a null handle may have written to the sample buffer.
    EXPECT_EQ(std::memcmp(samples, untouched, sizeof samples), 0);

    EnginePtr engine = makeEngine();
    // A real engine with a null destination must return 0 and must not crash.
    dsp_engine_get_meters(engine.get(), nullptr);
    EXPECT_EQ(dsp_engine_copy_history(engine.get(), nullptr, 4), 0u);
    EXPECT_EQ(dsp_engine_scope(engine.get(), nullptr, samples, 2, 64, 0), 0u);
    EXPECT_EQ(dsp_engine_scope_at(engine.get(), nullptr, samples, 2, 64, 0), 0u);
}

TEST(EngineInterface, OnlyAProcessedBlockTakesTheLoudnessResetRequest)
{
    EnginePtr engine = makeEngine();
    float left[4] = {}, right[4] = {};
    dsp_engine_request_loudness_reset(engine.get());

    // Blocks missing either channel, and a block of zero frames, leave the request pending. So
    // does a reset.
    dsp_engine_process(engine.get(), nullptr, right, nullptr, nullptr, 4);
    dsp_engine_process(engine.get(), left, nullptr, nullptr, nullptr, 4);
    dsp_engine_process(engine.get(), left, right, nullptr, nullptr, 0);
    dsp_engine_reset(engine.get());
    EXPECT_EQ(engine->loudnessResetRequested.load(), 1);

    // A four-frame block with both inputs takes the request and clears it.
    dsp_engine_process(engine.get(), left, right, left, nullptr, 4);
    EXPECT_EQ(engine->loudnessResetRequested.load(), 0);
}

TEST(EngineMeters, StartAtTheirEmptyValues)
{
    // Resting values in table order: levels and sums at 0, match gain at 1, and the loudness
    // figures and their maxima at -100, apart from the one 0 in that group.
    const std::array<float, 28> expected = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // levels and reference figures
        0, 0, 0, 0, 0, 0,                // low-band sums and levels
        1,                               // match gain
        0, 0, 0, 0,                      // true peaks, clip count
        -100, -100, -100, 0, -100, -100, // loudness, range, maxima
    };
    EXPECT_EQ(meterValues(makeEngine().get()), expected);
}

TEST(EngineMeters, ResetAndPrepareKeepOnlyTheLowBandFigures)
{
    const std::array<float, 28> expected = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        -3, -4.5f, -6, -20, -25, -30,
        1,
        0, 0, 0, 0,
        -100, -100, -100, 0, -100, -100,
    };
    for (bool prepare : {false, true}) {
        SCOPED_TRACE(prepare ? "prepare" : "reset");
        EnginePtr engine = makeEngine();
        velorin::PublishedMeters& m = engine->meters;
        // Setting every field to 0.5 means any field that a reset or prepare fails to rest stays
        // visibly off its resting value.
        for (std::atomic<float>& value : m.values)
            value.store(0.5f);
        const float lowBands[6] = {-3, -4.5f, -6, -20, -25, -30};
        for (int b = 0; b < 3; ++b) {
            m.values[velorin::meterValueIndex(&TarnMeters::refLowBandSum) + b].store(lowBands[b]);
            m.values[velorin::meterValueIndex(&TarnMeters::refLowBandLevel) + b].store(lowBands[3 + b]);
        }
        m.values[velorin::meterValueIndex(&TarnMeters::clips)].store(12345.0f);
        // Checks that meterValueIndex points clips at float 21 of the copied TarnMeters.
        EXPECT_EQ(meterValues(engine.get())[21], 12345.0f) << "the count lands in its own field";

        if (prepare)
            dsp_engine_prepare(engine.get(), 44100.0f, 512);
        else
            dsp_engine_reset(engine.get());

        EXPECT_EQ(meterValues(engine.get()), expected);
    }
}

TEST(EngineLifecycle, ResetAndPrepareKeepParametersHistoryAndTrainerNoise)
{
    for (bool prepare : {false, true}) {
        SCOPED_TRACE(prepare ? "prepare" : "reset");
        EnginePtr engine = makeEngine();
        // At 2.6 the trainer switch is on, which is why the crossfade is expected to stay at 1
        // after the reset.
        setEverything(engine.get(), 2.6f);
        const auto parameters = allStored(*engine);
        appendRamp(*engine, 1000, 1.0f);
        std::vector<float> history(2 * 1000), historyAfter(2 * 1000);
        dsp_engine_copy_history(engine.get(), history.data(), 1000);
        // Marks the trainer noise state, the trainer level and the generator counter, so the test
        // can tell which of them a reset keeps and which it rests.
        engine->chain.trainer.noiseState = 0xABCDEF01u;
        engine->chain.trainer.level = 0.3f;
        engine->generator.sampleCounter = 77;

        if (prepare)
            dsp_engine_prepare(engine.get(), 44100.0f, 512);
        else
            dsp_engine_reset(engine.get());

        EXPECT_EQ(allStored(*engine), parameters);
        EXPECT_EQ(dsp_engine_history_position(engine.get()), 1000u);
        dsp_engine_copy_history(engine.get(), historyAfter.data(), 1000);
        EXPECT_EQ(historyAfter, history);
        // The noise sequence carries on through the reset, while the trainer level returns to 1
        // and the generator counter to 0.
        EXPECT_EQ(engine->chain.trainer.noiseState, 0xABCDEF01u);
        EXPECT_EQ(engine->chain.trainer.level, 1.0f);
        EXPECT_EQ(engine->chain.trainer.crossfade, 1.0f) << "trainer on: no fade-in after a reset";
        EXPECT_EQ(engine->generator.sampleCounter, 0u);
    }
}

TEST(EngineLifecycle, CreationState)
{
    EnginePtr engine = makeEngine(44100.0f);
    const auto& p = engine->params;
    // Creation values at 44100 Hz, in index order. xoverHigh starts at 4160 Hz, and every mask
    // bit, switch and mode starts at 0.
    EXPECT_EQ(allStored(*engine), (std::array<float, ENGINE_PARAM_COUNT>{
                                      10, 20000, 0, 1000, 2, 0, 0, 0, 1, 300, 4160, 0, 1, 1, 1, 0, 0, 0,
                                      0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p.hpFreq.current, p.hpFreq.target);
    EXPECT_EQ(p.xoverHigh.current, 4160.0f);
    EXPECT_EQ(engine->chain.trainer.noiseState, 0x5EED1234u);
    EXPECT_EQ(engine->chain.trainer.level, 1.0f);
    EXPECT_EQ(engine->chain.trainer.crossfade, 0.0f);
    EXPECT_EQ(engine->generator.simRefLeft.size(), 8192u);
    EXPECT_EQ(engine->generator.simRefRight.size(), 8192u);
    EXPECT_EQ(engine->loudnessResetRequested.load(), 0);
    EXPECT_EQ(dsp_engine_history_position(engine.get()), 0u);
    EXPECT_EQ(engine->refRing.position(), 0u);

    // Filled with 1.0 first, so the zeros afterwards prove that the copy wrote the whole ring even
    // though nothing was ever appended.
    std::vector<float> history(2 * kRingFrames, 1.0f);
    EXPECT_EQ(dsp_engine_copy_history(engine.get(), history.data(), kRingFrames), kRingFrames);
    EXPECT_EQ(history, std::vector<float>(2 * kRingFrames, 0.0f));
}

TEST(EngineHistory, CopiesTheNewestFramesOldestFirstAcrossTheWrap)
{
    EnginePtr engine = makeEngine();
    // After the ring wraps, the position is the total written modulo kRingFrames, here 2; frames 0
    // and 1 have been overwritten.
    const uint64_t written = kRingFrames + 2; // the ring has wrapped; position 2
    appendRamp(*engine, written, 0.0f);
    ASSERT_EQ(dsp_engine_history_position(engine.get()), 2u);

    float newest[8];
    ASSERT_EQ(dsp_engine_copy_history(engine.get(), newest, 4), 4u);
    for (int i = 0; i < 4; ++i) {
        // The four newest frames come interleaved left then right, oldest first, with values
        // written − 4 up to written − 1.
        const float value = static_cast<float>(written - 4 + i);
        EXPECT_EQ(newest[2 * i], value);
        EXPECT_EQ(newest[2 * i + 1], -value);
    }

    std::vector<float> all(2 * 600000);
    // Asking for more frames than the ring holds returns only kRingFrames. The oldest kept frame
    // is the ramp value 2.
    ASSERT_EQ(dsp_engine_copy_history(engine.get(), all.data(), 600000), kRingFrames);
    EXPECT_EQ(all[0], 2.0f);                                            // oldest frame still held
    EXPECT_EQ(all[2 * (kRingFrames - 1)], static_cast<float>(written - 1)); // newest

    EXPECT_EQ(dsp_engine_copy_history(engine.get(), all.data(), 0), 0u);
}

TEST(EngineHistory, LongestScopeWindowIsHalfARing)
{
    EXPECT_EQ(dsp_max_scope_frames(), 262144u);
    // The longest scope window is exactly half of the history ring.
    EXPECT_EQ(2 * dsp_max_scope_frames(), kRingFrames);
}

} // namespace

TEST(EngineInterface, ProcessingFlushesDenormalsAndRestoresTheCallersMode)
{
    using velorin::FloatControl;
    // On platforms without a control word there is nothing to flush or restore, so the test cannot
    // observe anything.
    if (FloatControl::kFlushBits == 0)
        GTEST_SKIP() << "no flush-to-zero control on this machine";

    // At the defaults a sample passes unchanged, so a denormal input coming
    // out as 0 shows that it was flushed inside the call.
    constexpr float kDenormal = 1.0e-40f;
    // Both caller modes are derived from the current word, so only the flush bits differ between
    // them.
    const uint64_t callerModes[] = {
        FloatControl::read() & ~FloatControl::kFlushBits, // a caller that keeps denormals
        FloatControl::read() | FloatControl::kFlushBits,  // one that flushes them itself
    };
    const uint64_t original = FloatControl::read();
    for (const uint64_t mode : callerModes) {
        SCOPED_TRACE(mode);
        EnginePtr engine = makeEngine();
        auto analyser = std::unique_ptr<Analyser, decltype(&dsp_analyser_free)>(dsp_analyser_new(1024, 48000.0f),
                                                                                 &dsp_analyser_free);
        std::vector<float> left(256, kDenormal), right(256, -kDenormal);

        FloatControl::write(mode);
        // The buffers are checked after the call. A denormal that ends as 0 shows it was flushed
        // inside the engine, since at the defaults a sample passes unchanged.
        dsp_engine_process(engine.get(), left.data(), right.data(), nullptr, nullptr, left.size());
        const uint64_t afterProcess = FloatControl::read() & FloatControl::kFlushBits;
        // The analyser entry point must put back the caller's flush bits in the same way.
        dsp_analyser_process(analyser.get(), engine.get(), 0, 0, 1);
        const uint64_t afterAnalyser = FloatControl::read() & FloatControl::kFlushBits;
        // The original mode is restored before any assertion, so an ASSERT that returns early
        // cannot leave the test process with a changed mode.
        FloatControl::write(original);

        EXPECT_EQ(afterProcess, mode & FloatControl::kFlushBits);
        EXPECT_EQ(afterAnalyser, mode & FloatControl::kFlushBits);
        for (size_t i = 0; i < left.size(); ++i) {
            ASSERT_EQ(left[i], 0.0f) << i;
            ASSERT_EQ(right[i], 0.0f) << i;
        }
    }
}
