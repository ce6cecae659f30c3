// The chain's output, sample for sample, against the plain scalar chain of
// scalar_chain.h: over every test signal, with every stage on and the
// parameters moving, in blocks of several lengths, with the caller's
// flush-to-zero mode on and off, on wide and narrow vectors.
#include "chain.h"
#include "denormals_flushed.h"
#include "generator_state.h"
#include "scalar_chain.h"
#include "set_param.h"
#include "sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using chain_test::ScalarChain;

// One scheduled parameter change: run() passes index and value to setParam at the first block
// whose start frame is at or past seconds × rate, so the frame a change lands on depends on the
// blocking.
struct Change {
    float seconds;
    uint32_t index;
    float value;
};

// Every stage on from the start, except the trainer, which would hide the
// test signal; then every 0.1 s a new setting of most parameters, so that
// smoothed values glide, stages switch in and out and the crossover changes
// its slope.
const Change kSettings[] = {
    {0.0f, ENGINE_PARAM_HP_FREQ, 30},         {0.0f, ENGINE_PARAM_LP_FREQ, 16000},
    {0.0f, ENGINE_PARAM_BAND_MODE, 2},        {0.0f, ENGINE_PARAM_BAND_FREQ, 1500},
    {0.0f, ENGINE_PARAM_XOVER_SLOPE48, 1},    {0.0f, ENGINE_PARAM_XOVER_GAIN_LOW, 0.8f},
    {0.0f, ENGINE_PARAM_XOVER_GAIN_HIGH, 1.2f}, {0.0f, ENGINE_PARAM_LEVEL_MATCH, 1},
    {0.0f, ENGINE_PARAM_POLARITY_LEFT, 1},    {0.0f, ENGINE_PARAM_MONITOR, 2},
    {0.0f, ENGINE_PARAM_OUTPUT_GAIN, 0.9f},
    {0.0f, ENGINE_PARAM_LISTEN_FIRST + 0, 1}, {0.0f, ENGINE_PARAM_LISTEN_FIRST + 1, 1},
    {0.0f, ENGINE_PARAM_LISTEN_FIRST + 2, 1}, {0.0f, ENGINE_PARAM_LISTEN_FIRST + 4, 1},
    {0.0f, ENGINE_PARAM_LISTEN_FIRST + 5, 1}, {0.0f, ENGINE_PARAM_LISTEN_FIRST + 6, 1},
    {0.0f, ENGINE_PARAM_TROUBLE_FIRST + 0, 1}, {0.0f, ENGINE_PARAM_TROUBLE_FIRST + 1, 1},
    {0.0f, ENGINE_PARAM_TROUBLE_FIRST + 2, 1}, {0.0f, ENGINE_PARAM_TROUBLE_FIRST + 3, 1},
    {0.0f, ENGINE_PARAM_TROUBLE_FIRST + 4, 1},

    {0.1f, ENGINE_PARAM_HP_FREQ, 120},        {0.1f, ENGINE_PARAM_LP_FREQ, 9000},
    {0.1f, ENGINE_PARAM_BAND_FREQ, 700},      {0.1f, ENGINE_PARAM_BAND_Q, 4},
    {0.1f, ENGINE_PARAM_BAND_GAIN, 14},       {0.1f, ENGINE_PARAM_XOVER_LOW, 200},
    {0.1f, ENGINE_PARAM_XOVER_HIGH, 5000},    {0.1f, ENGINE_PARAM_OUTPUT_GAIN, 1.3f},
    {0.1f, ENGINE_PARAM_XOVER_GAIN_MID, 1.5f},

    {0.2f, ENGINE_PARAM_TROUBLE_CUT, 1},      {0.2f, ENGINE_PARAM_BAND_MODE, 3},
    {0.2f, ENGINE_PARAM_LISTEN_FIRST + 0, 0}, {0.2f, ENGINE_PARAM_LISTEN_FIRST + 3, 1},
    {0.2f, ENGINE_PARAM_XOVER_SOLO_MID, 1},   {0.2f, ENGINE_PARAM_MONITOR, 3},
    {0.2f, ENGINE_PARAM_POLARITY_RIGHT, 1},   {0.2f, ENGINE_PARAM_TRAINER, 1},

    {0.3f, ENGINE_PARAM_XOVER_SLOPE48, 0},    {0.3f, ENGINE_PARAM_OUTPUT_GAIN, 0.7f},
    {0.3f, ENGINE_PARAM_TROUBLE_FIRST + 2, 0}, {0.3f, ENGINE_PARAM_HP_FREQ, 10},
    {0.3f, ENGINE_PARAM_XOVER_SOLO_MID, 0},   {0.3f, ENGINE_PARAM_XOVER_SOLO_LOW, 1},

    {0.4f, ENGINE_PARAM_BAND_MODE, 4},        {0.4f, ENGINE_PARAM_MONITOR, 1},
    {0.4f, ENGINE_PARAM_TRAINER, 0},          {0.4f, ENGINE_PARAM_LEVEL_MATCH, 0},
    {0.4f, ENGINE_PARAM_XOVER_SOLO_LOW, 0},   {0.4f, ENGINE_PARAM_XOVER_GAIN_LOW, 1},
    {0.4f, ENGINE_PARAM_XOVER_GAIN_MID, 1},   {0.4f, ENGINE_PARAM_XOVER_GAIN_HIGH, 1},
    {0.4f, ENGINE_PARAM_LP_FREQ, 20000},

    {0.5f, ENGINE_PARAM_BAND_MODE, 1},        {0.5f, ENGINE_PARAM_BAND_GAIN, 0},
    {0.5f, ENGINE_PARAM_MONITOR, 0},          {0.5f, ENGINE_PARAM_XOVER_GAIN_HIGH, 0.5f},
    {0.5f, ENGINE_PARAM_XOVER_SLOPE48, 1},
    {0.5f, ENGINE_PARAM_LISTEN_FIRST + 1, 0}, {0.5f, ENGINE_PARAM_LISTEN_FIRST + 2, 0},
    {0.5f, ENGINE_PARAM_LISTEN_FIRST + 3, 0}, {0.5f, ENGINE_PARAM_LISTEN_FIRST + 4, 0},
    {0.5f, ENGINE_PARAM_LISTEN_FIRST + 5, 0}, {0.5f, ENGINE_PARAM_LISTEN_FIRST + 6, 0},

    {0.6f, ENGINE_PARAM_LISTEN_FIRST + 6, 1}, {0.6f, ENGINE_PARAM_BAND_MODE, 0},
    {0.6f, ENGINE_PARAM_TROUBLE_CUT, 0},      {0.6f, ENGINE_PARAM_BAND_GAIN, 6},
    {0.6f, ENGINE_PARAM_HP_FREQ, 60},
};
// Length of every test signal, enough to reach the last changes at 0.6 s; in float, 0.7f × 48000
// gives 33600 frames.
constexpr float kSeconds = 0.7f;

struct Stereo {
    std::vector<float> left, right;
};

// The test signal and its reference, generated in one go.
struct Signal {
    // The reference is the generator's second output for the same mode and is handed to both
    // chains as refLeft and refRight.
    Stereo track, reference;
};

Signal testSignal(uint32_t mode, float rate)
{
    // Truncated toward zero; the same count sizes the track and the copied reference, so all four
    // buffers have equal length.
    const std::size_t frames = static_cast<std::size_t>(kSeconds * rate);
    Signal s{{std::vector<float>(frames), std::vector<float>(frames)}, {}};
    velorin::GeneratorState generator;
    generator.reset(rate);
    generator.reserve(frames);
    velorin::sim::generate(generator, mode, s.track.left.data(), s.track.right.data(), frames);
    // Only the first frames samples of the generator's reference buffers are copied, so track and
    // reference line up frame for frame.
    s.reference.left.assign(generator.simRefLeft.begin(), generator.simRefLeft.begin() + frames);
    s.reference.right.assign(generator.simRefRight.begin(), generator.simRefRight.begin() + frames);
    return s;
}

// The caller's mode for one run, restored afterwards.
class CallerFlushMode {
public:
    // Saves the whole control word and sets or clears only the flush bits in it, leaving every
    // other bit as it was saved.
    explicit CallerFlushMode(bool on) : saved_(velorin::FloatControl::read())
    {
        constexpr uint64_t bits = velorin::FloatControl::kFlushBits;
        velorin::FloatControl::write(on ? (saved_ | bits) : (saved_ & ~bits));
    }
    // Writes back the exact saved word, so the mode holds only for this object's scope; the scalar
    // run's scope closes before each chain run opens its own.
    ~CallerFlushMode() { velorin::FloatControl::write(saved_); }

private:
    uint64_t saved_;
};

// Runs `process(params, left, right, refLeft, refRight, frames)` over the
// signal in blocks that cycle through `blocks`, making each change at the
// first block that starts at or after its time.
template <typename Process>
Stereo run(const Signal& signal, float rate, const std::vector<std::size_t>& blocks, velorin::EngineParams& params,
           Process&& process)
{
    // The output starts as a copy of the track because process works in place on out.
    Stereo out = signal.track;
    const std::size_t frames = out.left.size();
    std::size_t change = 0;
    std::size_t at = 0;
    for (std::size_t b = 0; at < frames; ++b) {
        // Changes are taken in array order and the loop stops at the first one still in the
        // future, so kSettings must stay sorted by time. At 48 kHz with blocks of 4096, blocks
        // start at 0, 4096 and 8192, so the 0.1 s changes (frame 4800) land at 8192. The time-0
        // changes match at the first block and are set again on top of startingParams.
        while (change < std::size(kSettings) && kSettings[change].seconds * rate <= static_cast<float>(at)) {
            velorin::setParam(params, kSettings[change].index, kSettings[change].value, rate);
            ++change;
        }
        // The next length in the cycle, cut to what is left; the mixed blocking {1, 63, 256, 257,
        // 1000, 3423} repeats every 5000 frames.
        const std::size_t n = std::min(blocks[b % blocks.size()], frames - at);
        // params goes by reference so the chain can glide its smoothed values in it between
        // blocks.
        process(params, out.left.data() + at, out.right.data() + at, signal.reference.left.data() + at,
                signal.reference.right.data() + at, n);
        at += n;
    }
    return out;
}

// Settings at time 0 are in place before the first block, as after a reset.
velorin::EngineParams startingParams(float rate)
{
    // Called once per chain, so the scalar chain and the engine chain each glide their own object
    // from identical starting values.
    velorin::EngineParams params;
    for (const Change& c : kSettings)
        if (c.seconds == 0.0f)
            velorin::setParam(params, c.index, c.value, rate);
    return params;
}

// Returns the index of the first frame whose bit pattern differs, or a.size() when all match;
// comparing bits means -0.0 against 0.0 counts as a difference. b must be at least as long as a.
std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    std::size_t i = 0;
    while (i < a.size() && std::memcmp(&a[i], &b[i], sizeof(float)) == 0)
        ++i;
    return i;
}

TEST(ChainOutput, EqualsTheScalarChainBitForBit)
{
    // Eight modes at 48 kHz, then two of them again at 44.1 and 96 kHz, so every design also runs
    // at other rates.
    const struct { uint32_t mode; float rate; } signals[] = {
        {velorin::sim::kKickAndBassAdding, 48000},     {velorin::sim::kKickAndBassCancelling, 48000},
        {velorin::sim::kLowMidClash, 48000},           {velorin::sim::kOutOfPhase, 48000},
        {velorin::sim::kTooHot, 48000},                {velorin::sim::kFarBackAndDull, 48000},
        {velorin::sim::kPresenceBump, 48000},          {velorin::sim::kAMinorArpeggio, 48000},
        {velorin::sim::kPresenceBump, 44100},          {velorin::sim::kLowMidClash, 96000},
    };
    // Whole chunks, parts of one, several, and lengths that straddle them.
    const std::vector<std::size_t> blockings[] = {{64}, {256}, {4096}, {1, 63, 256, 257, 1000, 3423}};

    for (const auto& s : signals) {
        // Generated once per entry and shared by all blockings and flush modes, so every run sees
        // the same input.
        const Signal signal = testSignal(s.mode, s.rate);
        for (const auto& blocks : blockings) {
            SCOPED_TRACE(testing::Message() << "mode " << s.mode << " at " << s.rate << " Hz, first block "
                                            << blocks[0]);
            velorin::EngineParams scalarParams = startingParams(s.rate);
            Stereo expected;
            {
                // The engine's flat interface always runs the chain in this mode.
                const CallerFlushMode flushed(true);
                // The scalar chain keeps a reference to scalarParams and settles every value in
                // its constructor before the first block.
                ScalarChain scalar(s.rate, scalarParams);
                expected = run(signal, s.rate, blocks, scalarParams,
                               [&](velorin::EngineParams&, float* l, float* r, const float* rl, const float* rr,
                                   std::size_t n) { scalar.process(l, r, rl, rr, n); });
            }
            // 8-lane vectors where this machine has them, and 4-lane only.
            for (const auto& [callerFlushes, wide] : {std::pair{true, true}, {false, true}, {true, false}}) {
                SCOPED_TRACE(callerFlushes ? "caller flushes denormals" : "caller keeps denormals");
                SCOPED_TRACE(wide ? "wide vectors" : "narrow vectors");
                // Set before the chain is built and held for its whole run; of the four
                // combinations, a caller keeping denormals with narrow vectors is not run.
                const CallerFlushMode mode(callerFlushes);
                velorin::EngineParams params = startingParams(s.rate);
                auto chain = std::make_unique<velorin::Chain>();
                // Lane width is chosen before reset, and the forced parameter update settles every
                // value before the first block, as the scalar chain's constructor does.
                chain->useWideLanes(wide);
                chain->reset(s.rate, params.trainerOn);
                chain->updateParameters(params, s.rate, true);
                // Same schedule and blocking as the scalar run, so both chains see each change at
                // the same frame.
                const Stereo actual = run(signal, s.rate, blocks, params,
                                          [&](velorin::EngineParams& p, float* l, float* r, const float* rl,
                                              const float* rr, std::size_t n) {
                                              chain->process(p, s.rate, l, r, rl, rr, n);
                                          });
                // Per channel, the first frame that differs in bits; equal to the size when the
                // channel matches throughout.
                const std::size_t left = firstDifference(actual.left, expected.left);
                const std::size_t right = firstDifference(actual.right, expected.right);
                // The streamed message is built only when the expectation fails, so left is a
                // valid index whenever it is read.
                EXPECT_EQ(left, expected.left.size()) << "left differs first at frame " << left << ": "
                                                      << actual.left[left] << " instead of " << expected.left[left];
                EXPECT_EQ(right, expected.right.size()) << "right differs first at frame " << right << ": "
                                                        << actual.right[right] << " instead of " << expected.right[right];
            }
        }
    }
}

} // namespace
