// The processor's audio callback driven the way a host drives it: bus layouts
// and block shapes, the parameter values reaching the engine, the host
// transport with its block stamp and beat table, one instance using another as
// its reference, instance naming, and proof that the callback neither
// allocates nor locks.
#include "InstanceRegistry.h"
#include "VelorinAudioProcessor.h"
#include "audio_thread_tripwire.h"
#include "engine.h"
#include "lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;
using Source = VelorinAudioProcessor::ReferenceSource;
using Position = juce::AudioPlayHead::PositionInfo;

// Sample rate for every rig and test that does not pass its own; engineOutput builds its reference
// engine at this rate, so rigs must be prepared at it for exact comparisons to hold.
constexpr double hostRate = 48000.0;
// Returned by storedValue for an unknown index and used as poison for the tree; NaN equals
// nothing, so any EXPECT_EQ or EXPECT_NEAR against it fails.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Shorthand for the one registry that every processor created in these tests joins, so instances
// from different tests share its slots and numbers.
InstanceRegistry& registry()
{
    return InstanceRegistry::instance();
}

/// The instance number registered in a processor's slot, as a peer list shows it.
int numberOf (const VelorinAudioProcessor& p)
{
    // listPeers takes the held lock as an argument, so the lock covers the whole scan; the -1 is
    // passed where another test passes the asking instance's slot.
    InstanceRegistry::Lock lock (registry());
    for (const auto& peer : registry().listPeers (lock, -1))
        if (peer.slot == p.getRegistrySlot())
            return peer.number;
    // 0 means the slot was not listed; the tests treat only a positive number as registered.
    return 0;
}

/// Buses, rate and block size as a host sets them before the first block.
void setUp (VelorinAudioProcessor& p, const Set& main, const Set& side, int maxBlock, double rate = hostRate)
{
    // One main input plus one side-chain input and one main output; a disabled side set keeps the
    // second input bus but with no channels.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { main, side };
    layout.outputBuses = { main };
    // A refused layout ends this helper before prepareToPlay; as a fatal gtest assertion it
    // returns from setUp only, not from the calling test.
    ASSERT_TRUE (p.setBusesLayout (layout));
    // Rate and maximum block size are recorded before prepareToPlay, the order a host uses.
    p.setRateAndBufferSizeDetails (rate, maxBlock);
    p.prepareToPlay (rate, maxBlock);
}

float testSample (int channel, int i, int variant = 0)
{
    return 0.5f * std::sin (0.013f * (float) (i + 1) * (float) (channel + 1 + variant))
           + 0.05f * (float) (channel + variant);
}

using Channels = std::vector<std::vector<float>>;

// One vector per channel, each samples long; rigs place main channels first and side-chain
// channels after them.
Channels testSignal (int channels, int samples, int variant = 0)
{
    Channels data ((size_t) channels, std::vector<float> ((size_t) samples));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            data[(size_t) ch][(size_t) i] = testSample (ch, i, variant);
    return data;
}

/// Runs one block over the given channel memory, as a host hands it.
void processBlock (VelorinAudioProcessor& p, std::vector<float*>& channels, int samples)
{
    // The buffer wraps the caller's pointers instead of owning memory, so the processor writes its
    // output straight into the caller's vectors and the test reads it from there.
    juce::AudioBuffer<float> block (channels.data(), (int) channels.size(), samples);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
}

// The pointer array is rebuilt on each call, so the vectors must keep their storage until the
// block returns.
void processBlock (VelorinAudioProcessor& p, Channels& data, int samples)
{
    std::vector<float*> pointers;
    for (auto& channel : data)
        pointers.push_back (channel.data());
    processBlock (p, pointers, samples);
}

// Two equal-length channels, used both for the expected engine output and for audio read back from
// the registry.
struct Stereo
{
    std::vector<float> left, right;
};

/// The newest audio a processor published, or the frames aligned to a reader's
/// block stamp; nothing when the registry cannot serve the read.
std::optional<Stereo> published (const VelorinAudioProcessor& p, int frames, int64_t readerStamp = -1)
{
    // Both channels are sized to frames up front and readPeer fills them in place.
    Stereo s { std::vector<float> ((size_t) frames), std::vector<float> ((size_t) frames) };
    // Slot and number together name the instance read from. With the default stamp of -1 the test
    // expects the newest frames; with a stamp, the block whose stamp matches, as the publishing
    // test checks.
    if (! registry().readPeer (p.getRegistrySlot(), numberOf (p), s.left.data(), s.right.data(), frames, readerStamp))
        return std::nullopt;
    return s;
}

// A play head whose answer each test sets directly; an empty position stands for a host that
// reports nothing at all.
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    juce::Optional<PositionInfo> position;
};

// Every field is passed, empty Optionals included, so a test can build a position missing any of
// tempo, ppq, bar start, signature or sample time.
Position hostPosition (bool playing, juce::Optional<double> bpm, juce::Optional<double> ppq,
                       juce::Optional<double> barStart, juce::Optional<juce::AudioPlayHead::TimeSignature> signature,
                       juce::Optional<int64_t> timeInSamples = {})
{
    Position p;
    p.setIsPlaying (playing);
    p.setBpm (bpm);
    p.setPpqPosition (ppq);
    p.setPpqPositionOfLastBarStart (barStart);
    p.setTimeSignature (signature);
    p.setTimeInSamples (timeInSamples);
    return p;
}

/// A host playing steadily from the start of its timeline, its bars starting
/// barPhase quarter notes after each multiple of the bar length.
Position playingAt (int64_t sample, double bpm = 120.0, int num = 4, int den = 4, double rate = hostRate,
                    double barPhase = 0.0)
{
    // Quarter notes since the timeline start: sample / rate gives seconds, and bpm / 60 beats per
    // second. At 120 bpm and 48 kHz, sample 24000 is 0.5 s, so ppq is 1.0.
    const double ppq = (double) sample * bpm / 60.0 / rate;
    // Bar length in quarter notes: 4/4 gives 4, 3/4 gives 3, 6/8 gives 3.
    const double barLength = num * 4.0 / den;
    // Latest bar start at or before ppq, with bars offset by barPhase. In 4/4 with barPhase 1 and
    // ppq 6.5: floor((6.5 − 1) / 4) = 1, so the bar starts at 1·4 + 1 = 5.
    const double barStart = std::floor ((ppq - barPhase) / barLength) * barLength + barPhase;
    return hostPosition (true, bpm, ppq, barStart, juce::AudioPlayHead::TimeSignature { num, den }, sample);
}

//==============================================================================
// What the engine holds for each parameter index, read from its state rather
// than through the call that set it.
float storedValue (const Engine& engine, uint32_t index)
{
    // Reads the engine's parameter struct directly; smoothed values report their target, so a
    // change shows right after the block that applied it, not only once smoothing ends.
    const velorin::EngineParams& p = engine.params;
    // Indices from LISTEN_FIRST up to TROUBLE_FIRST are listen bands, one bit each in listenMask;
    // LISTEN_FIRST + 2 reads bit 2 and returns 0 or 1.
    if (index >= ENGINE_PARAM_LISTEN_FIRST && index < ENGINE_PARAM_TROUBLE_FIRST)
        return (float) ((p.listenMask >> (index - ENGINE_PARAM_LISTEN_FIRST)) & 1u);
    // Trouble bands are bits of troubleMask likewise, up to TROUBLE_CUT, which is its own field
    // and falls through to the switch.
    if (index >= ENGINE_PARAM_TROUBLE_FIRST && index < ENGINE_PARAM_TROUBLE_CUT)
        return (float) ((p.troubleMask >> (index - ENGINE_PARAM_TROUBLE_FIRST)) & 1u);
    switch (index)
    {
        case ENGINE_PARAM_HP_FREQ: return p.hpFreq.target;
        case ENGINE_PARAM_LP_FREQ: return p.lpFreq.target;
        case ENGINE_PARAM_BAND_MODE: return (float) p.bandMode;
        case ENGINE_PARAM_BAND_FREQ: return p.bandFreq.target;
        case ENGINE_PARAM_BAND_Q: return p.bandQ.target;
        case ENGINE_PARAM_POLARITY_LEFT: return p.polarityLeft;
        case ENGINE_PARAM_POLARITY_RIGHT: return p.polarityRight;
        case ENGINE_PARAM_MONITOR: return (float) p.monitorMode;
        // Gains come back as the engine stores them: output and crossover gains as linear factors,
        // band gain in dB, matching the expectations in everyParameterMoved.
        case ENGINE_PARAM_OUTPUT_GAIN: return p.outputGain.target;
        case ENGINE_PARAM_XOVER_LOW: return p.xoverLow.target;
        case ENGINE_PARAM_XOVER_HIGH: return p.xoverHigh.target;
        case ENGINE_PARAM_XOVER_SLOPE48: return p.xoverSlope48;
        case ENGINE_PARAM_XOVER_GAIN_LOW: return p.xoverGainLow.target;
        case ENGINE_PARAM_XOVER_GAIN_MID: return p.xoverGainMid.target;
        case ENGINE_PARAM_XOVER_GAIN_HIGH: return p.xoverGainHigh.target;
        case ENGINE_PARAM_XOVER_SOLO_LOW: return p.xoverSoloLow;
        case ENGINE_PARAM_XOVER_SOLO_MID: return p.xoverSoloMid;
        case ENGINE_PARAM_XOVER_SOLO_HIGH: return p.xoverSoloHigh;
        case ENGINE_PARAM_LEVEL_MATCH: return p.levelMatch;
        case ENGINE_PARAM_BAND_GAIN: return p.bandGain.target;
        case ENGINE_PARAM_TRAINER: return p.trainerOn;
        case ENGINE_PARAM_TROUBLE_CUT: return p.troubleCut;
        case ENGINE_PARAM_SIMULATE: return (float) p.simulateMode;
        // Any index not listed gives NaN, so a wrong index fails whatever compares against it.
        default: return notANumber;
    }
}

float stored (const VelorinAudioProcessor& p, uint32_t index)
{
    // Goes through getEngine(), so it sees what the audio callback pushed into the engine, not
    // what the parameter tree holds.
    return storedValue (*p.getEngine(), index);
}

/// Moves a parameter the way a host or the editor does: normalised, through the parameter.
void setParameter (VelorinAudioProcessor& p, const char* id, float value)
{
    // Looks the parameter up by ID in the processor's parameter state; an unknown ID fails the
    // assertion, which prints the ID.
    auto* parameter = p.getParameters().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    // convertTo0to1 maps the plain value through the parameter's own range before it is set, as a
    // host automating it would.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float gainOf (float dB)
{
    // Decibels to linear amplitude: 4.2 dB gives 10^0.21 ≈ 1.622 and −6 dB about 0.501.
    return std::pow (10.0f, dB / 20.0f);
}

void expectClose (float actual, float expected, const std::string& what)
{
    // Tolerance is 1e-4 relative above magnitude 1 and 1e-4 absolute below it: 8000 Hz may be off
    // by 0.8, a gain of 0.5 by 0.0001.
    EXPECT_NEAR (actual, expected, 1e-4f * std::max (1.0f, std::abs (expected))) << what;
}

//==============================================================================
/// One way a host may hand the callback its block.
struct Shape
{
    // Label given to SCOPED_TRACE so a failure names the shape.
    const char* what;
    Set main, side; // side disabled: no side chain
    // prepared is the maximum block size given to prepareToPlay; samples is the block actually
    // run, which some rows set above prepared.
    int prepared, samples;
    bool sideOnMainMemory; // the side chain's first channel is the main input's first
    bool peer;             // another instance publishes and is set as the reference
    Source source;         // the reference the block should use
};

const std::vector<Shape>& shapes()
{
    const auto mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled();
    // Each row fixes which reference the callback must choose. Across the rows, a peer wins over a
    // side chain, a side chain sharing the main input's memory is not used, and a block longer
    // than prepared does not use the peer, leaving the side chain if there is one.
    static const std::vector<Shape> table {
        { "empty block", stereo, stereo, 512, 0, false, false, Source::noReference },
        { "mono main, no side chain", mono, off, 512, 512, false, false, Source::noReference },
        { "stereo main, no side chain", stereo, off, 512, 512, false, false, Source::noReference },
        { "mono side chain", stereo, mono, 512, 512, false, false, Source::sideChainReference },
        { "stereo side chain", stereo, stereo, 512, 512, false, false, Source::sideChainReference },
        { "mono main, stereo side chain", mono, stereo, 512, 512, false, false, Source::sideChainReference },
        { "block shorter than prepared", stereo, stereo, 512, 100, false, false, Source::sideChainReference },
        { "side chain on the main input's memory", stereo, stereo, 512, 512, true, false, Source::noReference },
        { "peer wins over the side chain", stereo, stereo, 512, 512, false, true, Source::peerReference },
        { "peer, mono main", mono, off, 512, 512, false, true, Source::peerReference },
        { "longer than prepared, mono main, peer", mono, off, 256, 512, false, true, Source::noReference },
        { "longer than prepared, side chain, peer", stereo, stereo, 256, 512, false, true, Source::sideChainReference },
    };
    // Rig keeps a reference to a row, and the static table outlives every rig.
    return table;
}

/// Switched on in every rig: an inverted left output tells the engine's left
/// output from its right, and level matching makes the output follow the
/// reference, so the host's buffers show which memory and which reference the
/// engine was given.
const std::pair<const char*, uint32_t> revealingSwitches[] = {
    { "polarity.left", ENGINE_PARAM_POLARITY_LEFT },
    { "levelmatch", ENGINE_PARAM_LEVEL_MATCH },
};

/// A processor with a shape's buses, the block memory a host would hand it and,
/// when the shape asks for one, a second instance that serves as its peer.
struct Rig
{
    // std::max(1, samples) keeps each channel at least one sample long, so channel.data() points
    // at real memory even for the empty-block shape.
    explicit Rig (const Shape& s)
        : shape (s),
          mainChannels (s.main.size()),
          data (testSignal (s.main.size() + s.side.size(), std::max (1, s.samples)))
    {
        // The revealing switches go through the tree, the same path the other tests expect the
        // callback to carry to the engine.
        setUp (processor, s.main, s.side, s.prepared);
        for (const auto& [id, index] : revealingSwitches)
            setParameter (processor, id, 1.0f);
        for (auto& channel : data)
            pointers.push_back (channel.data());
        // The first side-chain pointer is aliased onto main channel 0; data still holds a separate
        // side-chain vector, which that pointer no longer reaches.
        if (s.sideOnMainMemory)
            pointers[(size_t) mainChannels] = pointers[0];

        if (s.peer)
        {
            // The peer is a second processor in the same registry; it runs one stereo block of
            // another variant so there is published audio to read, at least 512 frames so a read
            // of the shape's length can be served.
            peer = std::make_unique<VelorinAudioProcessor>();
            const int frames = std::max (512, s.samples);
            setUp (*peer, Set::stereo(), Set::disabled(), frames);
            auto peerAudio = testSignal (2, frames, 3);
            processBlock (*peer, peerAudio, frames);
            // The peer is named by its slot and its listed number, the pair later used to resolve
            // the reference.
            processor.setPeerSource (peer->getRegistrySlot(), numberOf (*peer));
        }
    }

    // Runs exactly shape.samples over the rig's pointers, aliasing included.
    void process() { processBlock (processor, pointers, shape.samples); }

    // Refers into the static shapes() table.
    const Shape& shape;
    // Main channel count, which is also the index of the first side-chain vector in data and
    // pointers.
    const int mainChannels;
    VelorinAudioProcessor processor;
    std::unique_ptr<VelorinAudioProcessor> peer;
    Channels data; // main input channels, then the side chain's
    // One pointer per vector in data, except that the side chain's first may point at main channel
    // 0.
    std::vector<float*> pointers;
};

// Level matching follows the reference one block late.
constexpr int blocksToRevealTheReference = 2;

/// What the engine makes of the same block fed blocksToRevealTheReference
/// times the way the callback must feed it, with the rig's switches on: the
/// main channels (a mono bus copied to the right, or the very same memory when
/// the block exceeds the prepared size) and the expected reference.
Stereo engineOutput (const Shape& s, const Channels& given, const std::optional<Stereo>& reference)
{
    // A bare engine outside any processor computes what the callback should produce; unique_ptr
    // releases it through dsp_engine_free.
    std::unique_ptr<Engine, decltype (&dsp_engine_free)> engine (dsp_engine_new ((float) hostRate, 512),
                                                                   &dsp_engine_free);
    // Prepared with the same maximum size the rig gave prepareToPlay.
    dsp_engine_prepare (engine.get(), (float) hostRate, s.prepared);
    // The rig's switches, set here straight by engine index.
    for (const auto& [id, index] : revealingSwitches)
        dsp_engine_set_param (engine.get(), index, 1.0f);

    // A mono bus gets a right channel copied from its left; only when the block also exceeds the
    // prepared size is the engine handed one buffer for both sides.
    const bool mono = s.main.size() == 1;
    const bool oneBuffer = mono && s.samples > s.prepared;
    Stereo out;
    for (int b = 0; b < blocksToRevealTheReference; ++b)
    {
        // Each pass restarts from the host's input, as the test refills rig.data before each
        // block; only engine state carries over, so the second pass shows level matching to the
        // reference.
        out = { given[0], mono ? given[0] : given[1] };
        // With one buffer, left's memory is passed as right too, and the engine writes both
        // outputs into it.
        float* right = oneBuffer ? out.left.data() : out.right.data();
        // A null pair stands for the shapes without a reference.
        dsp_engine_process (engine.get(), out.left.data(), right, reference ? reference->left.data() : nullptr,
                            reference ? reference->right.data() : nullptr, (uint64_t) s.samples);
    }
    // out.right still holds the unprocessed copy, so it is replaced by the processed left.
    if (oneBuffer)
        out.right = out.left;
    return out;
}

// One row of everyParameterMoved: a plain tree value, the engine index it maps to and the engine
// value expected after one block.
struct Push
{
    const char* id;
    float value;     // set in the tree
    uint32_t index;  // engine index it must reach
    float expected;  // what the engine then holds
};

/// Every parameter at a value far from its default and from the others, the
/// switches in a pattern so that a shifted band index shows up.
const std::vector<Push>& everyParameterMoved()
{
    // Values sit away from the defaults (hp 120 Hz against Off, band gain 12.3 dB against 9.0,
    // output 4.2 dB against 0.0). Listen bits run 1,0,1,0,0,1,1 and trouble bits 0,1,1,0,1, so a
    // bit shift off by one misreads at least one band.
    static const std::vector<Push> pushes {
        { "hp.freq", 120.0f, ENGINE_PARAM_HP_FREQ, 120.0f },
        { "lp.freq", 8000.0f, ENGINE_PARAM_LP_FREQ, 8000.0f },
        { "band.mode", 3.0f, ENGINE_PARAM_BAND_MODE, 3.0f },
        { "band.freq", 2500.0f, ENGINE_PARAM_BAND_FREQ, 2500.0f },
        { "band.q", 4.5f, ENGINE_PARAM_BAND_Q, 4.5f },
        { "band.gain", 12.3f, ENGINE_PARAM_BAND_GAIN, 12.3f }, // dB, not a gain factor
        { "trainer", 1.0f, ENGINE_PARAM_TRAINER, 1.0f },
        { "simulate", 6.0f, ENGINE_PARAM_SIMULATE, 6.0f },
        { "listen.sub", 1.0f, ENGINE_PARAM_LISTEN_FIRST + 0, 1.0f },
        { "listen.kickbass", 0.0f, ENGINE_PARAM_LISTEN_FIRST + 1, 0.0f },
        { "listen.lowmid", 1.0f, ENGINE_PARAM_LISTEN_FIRST + 2, 1.0f },
        { "listen.mid", 0.0f, ENGINE_PARAM_LISTEN_FIRST + 3, 0.0f },
        { "listen.presence", 0.0f, ENGINE_PARAM_LISTEN_FIRST + 4, 0.0f },
        { "listen.highs", 1.0f, ENGINE_PARAM_LISTEN_FIRST + 5, 1.0f },
        { "listen.air", 1.0f, ENGINE_PARAM_LISTEN_FIRST + 6, 1.0f },
        { "trouble.100", 0.0f, ENGINE_PARAM_TROUBLE_FIRST + 0, 0.0f },
        { "trouble.250", 1.0f, ENGINE_PARAM_TROUBLE_FIRST + 1, 1.0f },
        { "trouble.500", 1.0f, ENGINE_PARAM_TROUBLE_FIRST + 2, 1.0f },
        { "trouble.4k", 0.0f, ENGINE_PARAM_TROUBLE_FIRST + 3, 0.0f },
        { "trouble.6k", 1.0f, ENGINE_PARAM_TROUBLE_FIRST + 4, 1.0f },
        { "trouble.cut", 1.0f, ENGINE_PARAM_TROUBLE_CUT, 1.0f },
        { "polarity.left", 1.0f, ENGINE_PARAM_POLARITY_LEFT, 1.0f },
        { "polarity.right", 0.0f, ENGINE_PARAM_POLARITY_RIGHT, 0.0f },
        { "monitor", 2.0f, ENGINE_PARAM_MONITOR, 2.0f },
        { "output.gain", 4.2f, ENGINE_PARAM_OUTPUT_GAIN, gainOf (4.2f) },
        { "xover.low", 150.0f, ENGINE_PARAM_XOVER_LOW, 150.0f },
        { "xover.high", 6000.0f, ENGINE_PARAM_XOVER_HIGH, 6000.0f },
        { "xover.slope", 1.0f, ENGINE_PARAM_XOVER_SLOPE48, 1.0f },
        { "xover.gain.low", -6.0f, ENGINE_PARAM_XOVER_GAIN_LOW, gainOf (-6.0f) },
        { "xover.gain.mid", 3.5f, ENGINE_PARAM_XOVER_GAIN_MID, gainOf (3.5f) },
        { "xover.gain.high", -12.5f, ENGINE_PARAM_XOVER_GAIN_HIGH, gainOf (-12.5f) },
        { "xover.solo.low", 1.0f, ENGINE_PARAM_XOVER_SOLO_LOW, 1.0f },
        { "xover.solo.mid", 0.0f, ENGINE_PARAM_XOVER_SOLO_MID, 0.0f },
        { "xover.solo.high", 1.0f, ENGINE_PARAM_XOVER_SOLO_HIGH, 1.0f },
        { "levelmatch", 1.0f, ENGINE_PARAM_LEVEL_MATCH, 1.0f },
    };
    return pushes;
}

//==============================================================================
// The beat table as one comparable value.
using BeatTableState = std::array<int64_t, BeatTable::maxBeats * (BeatTable::marksPerBeat + 1)>;

BeatTableState stateOf (const BeatTable& table)
{
    // Zero-filled, then each beat's write index followed by its marksPerBeat marks, so two
    // snapshots are equal only if every index and mark matches.
    BeatTableState s {};
    size_t k = 0;
    for (int beat = 0; beat < BeatTable::maxBeats; ++beat)
    {
        s[k++] = table.index (beat);
        for (int entry = 0; entry < BeatTable::marksPerBeat; ++entry)
            s[k++] = table.mark (beat, entry);
    }
    return s;
}
} // namespace

//==============================================================================
TEST (AudioCallback, EveryBlockShapeGivesTheHostTheEngineOutputAndTheRightReference)
{
    // Each shape gets a fresh rig and processor; SCOPED_TRACE names the shape in any failure.
    for (const auto& shape : shapes())
    {
        SCOPED_TRACE (shape.what);
        Rig rig (shape);
        // Copy of the input taken before any block, since processing overwrites rig.data in place.
        const Channels given = rig.data;
        const int sideChannels = shape.side.size();

        std::optional<Stereo> reference;
        // A side-chain reference is its first channel as left and its second as right, or the
        // first for both when mono: stereo main with a mono side gives given[2] twice.
        if (shape.source == Source::sideChainReference)
            reference = Stereo { given[(size_t) rig.mainChannels],
                                 given[(size_t) (rig.mainChannels + (sideChannels > 1 ? 1 : 0))] };
        if (shape.source == Source::peerReference)
            reference = published (*rig.peer, shape.samples);

        for (int b = 0; b < blocksToRevealTheReference; ++b)
        {
            // Refills from given before each block so both blocks see the same input instead of
            // the first block's output.
            for (size_t ch = 0; ch < given.size(); ++ch)
                std::copy (given[ch].begin(), given[ch].end(), rig.data[ch].begin());
            rig.process();
        }
        // Checked after both blocks.
        EXPECT_EQ (rig.processor.getReferenceSource(), shape.source);

        if (shape.samples == 0)
        {
            // An empty block must leave the host's memory untouched; failing even a one-frame read
            // shows nothing was published.
            EXPECT_EQ (rig.data, given);
            EXPECT_FALSE (published (rig.processor, 1)) << "empty blocks publish nothing";
            continue;
        }

        const auto expected = engineOutput (shape, given, reference);
        // Exact equality: the callback must hand the engine exactly the same samples and return
        // its output unaltered.
        EXPECT_EQ (rig.data[0], expected.left);
        if (rig.mainChannels == 2)
        {
            EXPECT_EQ (rig.data[1], expected.right);
        }
        // Side-chain channels must come back as the host gave them.
        for (size_t ch = (size_t) rig.mainChannels; ch < rig.data.size(); ++ch)
            EXPECT_EQ (rig.data[ch], given[ch]) << "side chain channel " << ch << " is the host's input";

        // A mono bus publishes the engine's processed copy as its right channel.
        const auto out = published (rig.processor, shape.samples);
        // A non-empty block must have published something.
        ASSERT_TRUE (out);
        EXPECT_EQ (out->left, expected.left);
        EXPECT_EQ (out->right, expected.right);
    }
}

// Sets up a side-chain reference first, then runs two degenerate blocks that must change neither
// the choice nor the published audio.
TEST (AudioCallback, BlocksWithoutSamplesOrChannelsKeepTheLastReferenceAndPublishNothing)
{
    VelorinAudioProcessor p;
    setUp (p, Set::stereo(), Set::stereo(), 512);
    auto data = testSignal (4, 512);
    processBlock (p, data, 512);
    ASSERT_EQ (p.getReferenceSource(), Source::sideChainReference);

    // A buffer with zero channels but 512 samples; the array has one null entry only because C++
    // forbids a zero-length array.
    float* noChannels[1] {};
    juce::AudioBuffer<float> channelless (noChannels, 0, 512);
    juce::MidiBuffer midi;
    p.processBlock (channelless, midi);
    // Then a block with channels but zero samples.
    processBlock (p, data, 0);

    EXPECT_EQ (p.getReferenceSource(), Source::sideChainReference);
    EXPECT_TRUE (published (p, 512));
    // 512 frames can be read but 513 cannot, so neither later block added frames.
    EXPECT_FALSE (published (p, 513)) << "only the first block was published";
}

TEST (AudioCallback, NeverAllocatesOrLocks)
{
    // Without the counting hooks linked in, the test skips instead of passing with nothing
    // counted.
    if (! tripwire::linked)
        GTEST_SKIP() << tripwire::notLinkedReason;

    for (const auto& shape : shapes())
    {
        SCOPED_TRACE (shape.what);
        Rig rig (shape);
        // Positions from the play head make the transport and beat-table code run inside the
        // counted blocks.
        HostPlayHead host;
        rig.processor.setPlayHead (&host);

        // The first block may touch memory the host's preparation left cold.
        host.position = playingAt (0);
        // Uncounted warm-up block.
        rig.process();

        // Blocks start on a beat, so the beat table is written too. The engine
        // meets new values of every parameter, and then the defaults.
        const std::pair<const char*, std::function<void()>> settings[] = {
            { "as rigged", [] {} },
            { "every parameter moved", [&] {
                 for (const auto& push : everyParameterMoved())
                     setParameter (rig.processor, push.id, push.value);
             } },
            { "every parameter at its default", [&] {
                 // The cast selects AudioProcessor::getParameters(), the flat list of every
                 // parameter, rather than the processor's own getParameters(), which returns the
                 // state object setParameter uses.
                 for (auto* parameter : static_cast<juce::AudioProcessor&> (rig.processor).getParameters())
                     parameter->setValueNotifyingHost (parameter->getDefaultValue());
             } },
        };
        // Each counted block starts 24000 samples later; at 120 bpm and 48 kHz that is one quarter
        // note, so blocks start at 24000, 48000 and 72000, all on beats.
        int64_t sample = 0;
        for (const auto& [what, apply] : settings)
        {
            SCOPED_TRACE (what);
            apply();
            sample += 24000;
            host.position = playingAt (sample);
            // Only the block is counted; apply() runs before, outside the counters.
            const auto counts = tripwire::countDuring ([&] { rig.process(); });
            EXPECT_EQ (counts.allocations, 0);
            EXPECT_EQ (counts.deallocations, 0);
            EXPECT_EQ (counts.locks, 0);
            // The reference choice must survive parameter moves and transport.
            EXPECT_EQ (rig.processor.getReferenceSource(), shape.source);
        }
    }
}

//==============================================================================
TEST (AudioCallback, EveryParameterReachesItsEngineIndex)
{
    const auto& pushes = everyParameterMoved();
    VelorinAudioProcessor p;
    setUp (p, Set::stereo(), Set::stereo(), 512);
    // Tree and engine index space must be the same size, and so must the push table, so a missing
    // parameter or row fails here before any value check.
    ASSERT_EQ (static_cast<juce::AudioProcessor&> (p).getParameters().size(), (int) ENGINE_PARAM_COUNT);
    ASSERT_EQ (pushes.size(), (size_t) ENGINE_PARAM_COUNT);
    for (const auto& push : pushes)
    {
        setParameter (p, push.id, push.value);
        // The tree must first hold the plain value, so a later engine mismatch points at the
        // callback, not at setParameter.
        expectClose (p.getParameters().getRawParameterValue (push.id)->load(), push.value,
                     std::string ("tree value of ") + push.id);
    }

    auto data = testSignal (4, 512);
    // One block carries the tree values into the engine.
    processBlock (p, data, 512);

    for (const auto& push : pushes)
        expectClose (stored (p, push.index), push.expected, push.id);
}

// Each round turns one switch on and all the others off, then checks every engine switch, so a
// switch wired to a neighbour's index or bit shows up as two values wrong.
TEST (AudioCallback, EachSwitchMovesOnlyItsOwnEngineSwitch)
{
    const std::pair<const char*, uint32_t> switches[] = {
        { "trainer", ENGINE_PARAM_TRAINER },
        { "listen.sub", ENGINE_PARAM_LISTEN_FIRST + 0 },
        { "listen.kickbass", ENGINE_PARAM_LISTEN_FIRST + 1 },
        { "listen.lowmid", ENGINE_PARAM_LISTEN_FIRST + 2 },
        { "listen.mid", ENGINE_PARAM_LISTEN_FIRST + 3 },
        { "listen.presence", ENGINE_PARAM_LISTEN_FIRST + 4 },
        { "listen.highs", ENGINE_PARAM_LISTEN_FIRST + 5 },
        { "listen.air", ENGINE_PARAM_LISTEN_FIRST + 6 },
        { "trouble.100", ENGINE_PARAM_TROUBLE_FIRST + 0 },
        { "trouble.250", ENGINE_PARAM_TROUBLE_FIRST + 1 },
        { "trouble.500", ENGINE_PARAM_TROUBLE_FIRST + 2 },
        { "trouble.4k", ENGINE_PARAM_TROUBLE_FIRST + 3 },
        { "trouble.6k", ENGINE_PARAM_TROUBLE_FIRST + 4 },
        { "trouble.cut", ENGINE_PARAM_TROUBLE_CUT },
        { "polarity.left", ENGINE_PARAM_POLARITY_LEFT },
        { "polarity.right", ENGINE_PARAM_POLARITY_RIGHT },
        { "xover.slope", ENGINE_PARAM_XOVER_SLOPE48 },
        { "xover.solo.low", ENGINE_PARAM_XOVER_SOLO_LOW },
        { "xover.solo.mid", ENGINE_PARAM_XOVER_SOLO_MID },
        { "xover.solo.high", ENGINE_PARAM_XOVER_SOLO_HIGH },
        { "levelmatch", ENGINE_PARAM_LEVEL_MATCH },
    };

    VelorinAudioProcessor p;
    // No side chain: only switches are under test here.
    setUp (p, Set::stereo(), Set::disabled(), 512);
    auto data = testSignal (2, 512);

    for (const auto& [onId, onIndex] : switches)
    {
        SCOPED_TRACE (onId);
        for (const auto& [id, index] : switches)
            setParameter (p, id, index == onIndex ? 1.0f : 0.0f);
        processBlock (p, data, 512);
        for (const auto& [id, index] : switches)
            EXPECT_EQ (stored (p, index), index == onIndex ? 1.0f : 0.0f) << id;
    }
}

// Each case first gives the engine a finite value, then poisons the tree and checks the engine
// keeps that value while other parameters still update.
TEST (AudioCallback, NonFiniteTreeValueLeavesTheEnginesPreviousValue)
{
    struct Case
    {
        const char* id;
        float legal, poison;
        uint32_t index;
    };
    // Through the dB rule either would become a gain of 0: silence.
    const Case cases[] = {
        { "output.gain", 4.2f, notANumber, ENGINE_PARAM_OUTPUT_GAIN },
        { "output.gain", 4.2f, -infinity, ENGINE_PARAM_OUTPUT_GAIN },
        { "xover.gain.mid", -3.0f, infinity, ENGINE_PARAM_XOVER_GAIN_MID },
        { "band.gain", 15.0f, notANumber, ENGINE_PARAM_BAND_GAIN },
        { "hp.freq", 200.0f, notANumber, ENGINE_PARAM_HP_FREQ },
        { "trainer", 1.0f, notANumber, ENGINE_PARAM_TRAINER },
        { "simulate", 3.0f, -infinity, ENGINE_PARAM_SIMULATE },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + std::to_string (c.poison));
        VelorinAudioProcessor p;
        setUp (p, Set::stereo(), Set::disabled(), 512);
        auto data = testSignal (2, 512);

        // A known finite value reaches the engine first.
        setParameter (p, c.id, c.legal);
        processBlock (p, data, 512);
        const float before = stored (p, c.index);

        // The poison is stored straight into the tree's raw value, a path that setParameter's
        // normalised route does not take.
        p.getParameters().getRawParameterValue (c.id)->store (c.poison);
        setParameter (p, "lp.freq", 5000.0f); // the same block still pushes the others
        processBlock (p, data, 512);

        // EXPECT_EQ on floats: the engine must hold exactly the earlier value.
        EXPECT_EQ (stored (p, c.index), before);
        expectClose (stored (p, ENGINE_PARAM_LP_FREQ), 5000.0f, "lp.freq");
    }
}

//==============================================================================
TEST (AudioCallback, TransportFollowsTheHostAndTheBeatTableOnlyWhilePlaying)
{
    struct Step
    {
        const char* what;
        juce::Optional<Position> position;
        bool playing;
        double bpm, ppq, barStart;
        int sigNum, sigDen;
        // Whether this block must change the beat table.
        bool marksBeats;
    };
    const juce::AudioPlayHead::TimeSignature threeFour { 3, 4 };
    // Double NaN and infinity, since Position takes doubles.
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    const double dinf = std::numeric_limits<double>::infinity();
    // Every position lies on a beat, so a table that is not frozen would move.
    const Step steps[] = {
        { "playing", hostPosition (true, 120.0, 8.0, 8.0, juce::AudioPlayHead::TimeSignature { 4, 4 }, 0),
          true, 120.0, 8.0, 8.0, 4, 4, true },
        { "stopped, the host still reports", hostPosition (false, 90.0, 6.0, 6.0, threeFour, 0),
          false, 90.0, 6.0, 6.0, 3, 4, false },
        { "playing without tempo, position or signature", hostPosition (true, {}, {}, {}, {}, 4800),
          true, 90.0, 6.0, 6.0, 3, 4, false },
        { "playing with values no host should send", hostPosition (true, dnan, dinf, dnan, threeFour, 9600),
          true, 90.0, 6.0, 6.0, 3, 4, false },
        { "no position", {}, true, 90.0, 6.0, 6.0, 3, 4, false },
    };

    // One processor runs every step in order, so each expectation builds on what the step before
    // left.
    VelorinAudioProcessor p;
    setUp (p, Set::stereo(), Set::disabled(), 512);
    HostPlayHead host;
    p.setPlayHead (&host);
    auto data = testSignal (2, 512);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        host.position = step.position;
        // Snapshot before the block, to tell whether the block wrote any mark.
        const auto tableBefore = stateOf (p.getBeatTable());
        processBlock (p, data, 512);

        const auto& t = p.getTransport();
        EXPECT_EQ (t.playing.load(), step.playing);
        EXPECT_DOUBLE_EQ (t.bpm.load(), step.bpm);
        EXPECT_DOUBLE_EQ (t.ppq.load(), step.ppq);
        EXPECT_DOUBLE_EQ (t.barStart.load(), step.barStart);
        EXPECT_EQ (t.sigNum.load(), step.sigNum);
        EXPECT_EQ (t.sigDen.load(), step.sigDen);
        // The table must change exactly in the playing step with usable values, and never while
        // stopped or with missing or non-finite values.
        EXPECT_EQ (stateOf (p.getBeatTable()) != tableBefore, step.marksBeats);
    }

    // A host's reset clears the engine, not what the host last reported.
    const auto tableBefore = stateOf (p.getBeatTable());
    // reset() must leave both the beat table and the last reported transport as they were.
    p.reset();
    EXPECT_EQ (stateOf (p.getBeatTable()), tableBefore);
    // 90 bpm and 3/4 come from the second step, the last with usable values.
    EXPECT_DOUBLE_EQ (p.getTransport().bpm.load(), 90.0);
    EXPECT_EQ (p.getTransport().sigNum.load(), 3);
}

TEST (AudioCallback, BeatsAreMarkedOnceEachAtTheirSampleWhilePlaying)
{
    struct Meter
    {
        const char* what;
        double bpm;
        int num, den;
        double rate;
        int blockSize, blocks;
        int64_t beatSpacing; // samples
        int firstBarBeat;    // the timeline beat on which bars start
    };
    // 120 bpm at 48 kHz: a quarter note every 24000 samples, so the first
    // block marks beat 0 at its first sample and beat 1 falls into block 46
    // at offset 448. In 6/8 the beat is an eighth note.
    const Meter meters[] = {
        { "120 bpm in 4/4 at 48 kHz", 120.0, 4, 4, 48000.0, 512, 200, 24000, 0 },
        { "bars starting on the second beat", 120.0, 4, 4, 48000.0, 512, 200, 24000, 1 },
        { "90 bpm in 6/8 at 44.1 kHz, beats on block boundaries", 90.0, 6, 8, 44100.0, 294, 400, 14700, 0 },
    };
    // Expected marks are reduced modulo the value dsp_max_scope_frames returns, the same wrap the
    // test expects in the stored marks.
    const auto modulus = (int64_t) dsp_max_scope_frames();

    for (const auto& m : meters)
    {
        SCOPED_TRACE (m.what);
        VelorinAudioProcessor p;
        setUp (p, Set::stereo(), Set::disabled(), m.blockSize, m.rate);
        HostPlayHead host;
        p.setPlayHead (&host);
        auto data = testSignal (2, m.blockSize);

        // Per beat of the bar, every mark in the order it should be stored.
        std::vector<std::vector<int64_t>> expected ((size_t) m.num);
        for (int b = 0; b < m.blocks; ++b)
        {
            // Timeline sample where block b starts; the play head is set from it, so host time and
            // block count agree.
            const int64_t start = (int64_t) b * m.blockSize;
            // History position read before the block: a mark is expected at this position plus the
            // beat's offset into the block.
            const auto historyPosition = (int64_t) dsp_engine_history_position (p.getEngine());
            // k runs over every beat whose sample falls in [start, start + blockSize); the first
            // is start / spacing rounded up. At 120 bpm, block 46 starts at 23552: (23552 + 23999)
            // / 24000 = 1, and 24000 < 24064, so beat 1 sits at offset 448.
            for (int64_t k = (start + m.beatSpacing - 1) / m.beatSpacing; k * m.beatSpacing < start + m.blockSize; ++k)
            {
                // Beat within the bar, counted from the beat bars start on; adding num keeps it
                // non-negative. With bars on beat 1 in 4/4, timeline beat 0 is (0 − 1 + 4) % 4 =
                // 3.
                const auto beat = (size_t) ((k - m.firstBarBeat + m.num) % m.num);
                expected[beat].push_back ((historyPosition + k * m.beatSpacing - start) % modulus);
            }

            // barPhase turns firstBarBeat into quarter notes: one 4/4 beat is 1.0 and one 6/8 beat
            // would be 0.5.
            host.position = playingAt (start, m.bpm, m.num, m.den, m.rate, m.firstBarBeat * 4.0 / m.den);
            processBlock (p, data, m.blockSize);
        }

        // Guards that some beat is marked more than once, so the ordering checks below are not
        // trivial.
        ASSERT_TRUE (std::any_of (expected.begin(), expected.end(), [] (const auto& marks) { return marks.size() > 1; }))
            << "the run reaches into a second bar";

        const auto& table = p.getBeatTable();
        for (int beat = 0; beat < BeatTable::maxBeats; ++beat)
        {
            SCOPED_TRACE ("beat " + std::to_string (beat));
            // Beats beyond the meter's count must hold no marks.
            const auto marks = beat < m.num ? expected[(size_t) beat] : std::vector<int64_t> {};
            const int count = (int) marks.size();
            // The test expects the index to step once per mark and wrap at marksPerBeat, so after
            // count marks it is count mod marksPerBeat.
            EXPECT_EQ (table.index (beat), count % BeatTable::marksPerBeat);
            for (int age = 0; age < BeatTable::marksPerBeat; ++age)
            {
                // Steps back age entries from the index; the double modulo keeps negative
                // differences in range, so index 0 and age 1 give marksPerBeat − 1.
                const int entry = ((table.index (beat) - age) % BeatTable::marksPerBeat + BeatTable::marksPerBeat)
                                  % BeatTable::marksPerBeat;
                // Newest mark at age 0; ages beyond the number of marks expect −1.
                const int64_t want = age < count ? marks[(size_t) (count - 1 - age)] : -1;
                EXPECT_EQ (table.mark (beat, entry), want) << "age " << age;
            }
        }
    }
}

TEST (AudioCallback, PublishesEachBlockStampedWithTheEndOfItsTimelineSpan)
{
    struct Case
    {
        const char* what;
        bool playing, givesTime;
        int64_t readerStamp; // the end of the reader's block on the same timeline
        int expectedBlock;   // whose audio the reader gets back
    };
    // Four 512-sample blocks from timeline 0, so the last one ends at 2048.
    const Case cases[] = {
        { "playing, reader level with the peer", true, true, 2048, 3 },
        { "playing, reader one block behind", true, true, 1536, 2 },
        { "playing, reader two blocks behind", true, true, 1024, 1 },
        { "stopped: no stamp, newest frames", false, true, 1536, 3 },
        { "playing without a time: no stamp, newest frames", true, false, 1536, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Fresh processor per case, so audio from an earlier case cannot answer the read.
        VelorinAudioProcessor p;
        setUp (p, Set::stereo(), Set::disabled(), 512);
        HostPlayHead host;
        p.setPlayHead (&host);

        std::vector<Channels> outputs;
        for (int b = 0; b < 4; ++b)
        {
            // Block b spans timeline samples b·512 to b·512 + 512, so the last block ends at 2048.
            auto position = playingAt (b * 512);
            // A stopped host, or one with no sample time, leaves the block without a stamp.
            position.setIsPlaying (c.playing);
            if (! c.givesTime)
                position.setTimeInSamples ({});
            host.position = position;
            // Variant b makes each block's audio differ, so the returned block can be identified.
            auto data = testSignal (2, 512, b);
            processBlock (p, data, 512);
            // Keeps the processed output, the audio the block published.
            outputs.push_back (data);
        }

        const auto read = published (p, 512, c.readerStamp);
        ASSERT_TRUE (read);
        EXPECT_EQ (read->left, outputs[(size_t) c.expectedBlock][0]);
        EXPECT_EQ (read->right, outputs[(size_t) c.expectedBlock][1]);
    }
}

//==============================================================================
TEST (AudioCallback, PeerReferenceEndsWhenItsSlotChangesOwner)
{
    // Without a usable peer a block falls back to its side chain, if any.
    for (const auto& [side, fallback] : { std::pair { Set::disabled(), Source::noReference },
                                          std::pair { Set::stereo(), Source::sideChainReference } })
    {
        // Each pass runs with and without a side chain, checking the fallback both ways.
        SCOPED_TRACE (side.isDisabled() ? "no side chain" : "side chain");
        auto peer = std::make_unique<VelorinAudioProcessor>();
        VelorinAudioProcessor reader;
        setUp (*peer, Set::stereo(), Set::disabled(), 512);
        setUp (reader, Set::stereo(), side, 512);
        auto peerData = testSignal (2, 512, 1);
        auto readerData = testSignal (2 + side.size(), 512);

        const int slot = peer->getRegistrySlot();
        int peerNumber = 0;
        {
            InstanceRegistry::Lock lock (registry());
            for (const auto& info : registry().listPeers (lock, reader.getRegistrySlot()))
                if (info.slot == slot)
                    peerNumber = info.number;
        }
        // A positive number means the peer is listed.
        ASSERT_GT (peerNumber, 0);

        processBlock (*peer, peerData, 512);
        reader.setPeerSource (slot, peerNumber);
        processBlock (reader, readerData, 512);
        EXPECT_EQ (reader.getReferenceSource(), Source::peerReference);

        // Destroying the peer vacates its slot while the reader still holds its old slot and
        // number.
        peer.reset();
        processBlock (reader, readerData, 512);
        EXPECT_EQ (reader.getReferenceSource(), fallback) << "the peer has left";

        // A newcomer in the same slot publishes, but it is not the chosen peer.
        auto newcomer = std::make_unique<VelorinAudioProcessor>();
        // The test only means something if the freed slot is reused, so this is asserted.
        ASSERT_EQ (newcomer->getRegistrySlot(), slot);
        setUp (*newcomer, Set::stereo(), Set::disabled(), 512);
        processBlock (*newcomer, peerData, 512);
        processBlock (reader, readerData, 512);
        // The slot matches but its owner has changed, so the stored choice no longer resolves to
        // it.
        EXPECT_EQ (reader.getReferenceSource(), fallback) << "the slot has a new owner";

        // Chosen by name, the reference resolves to the newcomer's slot and number.
        reader.setReferencePeer (newcomer->getInstanceName());
        processBlock (reader, readerData, 512);
        EXPECT_EQ (reader.getReferenceSource(), Source::peerReference) << "the newcomer chosen by name";

        // An empty name clears the choice.
        reader.setReferencePeer ({});
        processBlock (reader, readerData, 512);
        EXPECT_EQ (reader.getReferenceSource(), fallback) << "no peer chosen";
    }
}

TEST (AudioCallback, InstancesAreNamedInOrderAndTheTreeHoldsTheName)
{
    std::vector<std::unique_ptr<VelorinAudioProcessor>> instances;
    for (int i = 0; i < 3; ++i)
        instances.push_back (std::make_unique<VelorinAudioProcessor>());

    // Only consecutive numbering is fixed, starting from whatever the first instance got.
    const int first = numberOf (*instances[0]);
    ASSERT_GT (first, 0);
    for (int i = 0; i < 3; ++i)
    {
        auto& p = *instances[(size_t) i];
        // If the first is 5, the names are Velorin 5, Velorin 6 and Velorin 7.
        const std::string name = "Velorin " + std::to_string (first + i);
        EXPECT_EQ (numberOf (p), first + i);
        EXPECT_EQ (registry().nameOf (p.getRegistrySlot()), name);
        // The name must also be stored as the instanceName property on the state tree.
        EXPECT_EQ (p.getParameters().state.getProperty ("instanceName").toString().toStdString(), name);
    }
}
