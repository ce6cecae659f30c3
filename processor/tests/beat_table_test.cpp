/*
 * Tests BeatTable, which records the sample at which each beat of the bar falls. Each beat has a
 * ring of `marksPerBeat` slots; `index(beat)` names the newest slot and is 0 before any mark, and
 * an empty slot holds -1. Playback feeds `markBeats` one block at a time with a steady transport.
 * The tests read marks back and compare them with positions worked out from tempo, signature and
 * sample rate, reduced modulo `modulus`.
 */
#include "BeatTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Marks are stored modulo this value. For example, 12 × 24000 = 288000 is stored as 288000 −
// 262144 = 25856.
constexpr uint64_t modulus = 262144;

// Plays a steady transport from ppq 0 in blocks of `blockSize`, with the
// history position running along the timeline as the engine's would.
struct Playback
{
    double bpm = 120.0, sampleRate = 48000.0;
    int sigNum = 4, sigDen = 4;
    int64_t blockSize = 512;
    int64_t played = 0;
    BeatTable table;

    // Quarter notes per sample. At 120 bpm and 48 kHz this is 2 / 48000, or one quarter note every
    // 24000 samples.
    double qn() const { return bpm / 60.0 / sampleRate; }

    void playBlock()
    {
        BeatTable::Block b;
        b.bpm = bpm;
        b.ppq = (double) played * qn(); // as hosts derive it from the sample position
        b.barStart = 0.0;
        b.sigNum = sigNum;
        b.sigDen = sigDen;
        b.sampleRate = sampleRate;
        b.samples = blockSize;
        // The history position wraps at twice `modulus`, independently of the mark reduction.
        b.historyPosition = (uint64_t) played % 524288;
        b.modulus = modulus;
        table.markBeats (b);
        played += blockSize;
    }

    // The newest mark sits in the slot that `index` names, so the ring advances before it writes.
    int64_t newestMark (int beat) const { return table.mark (beat, table.index (beat)); }
};
} // namespace

TEST (BeatTable, StartsEmpty)
{
    BeatTable t;
    for (int beat = 0; beat < BeatTable::maxBeats; ++beat)
    {
        EXPECT_EQ (t.index (beat), 0);
        for (int i = 0; i < BeatTable::marksPerBeat; ++i)
            EXPECT_EQ (t.mark (beat, i), -1);
    }
}

// The first block covers samples 0 to 511, so beat 0 is marked at sample 0 in slot 1. 24000 / 512
// = 46.875, so the loop stops after block 47, at 24064 samples played.
TEST (BeatTable, MarksBeatsAtTheirSampleIn120Bpm)
{
    Playback p; // 120 bpm, 4/4, 48 kHz: a beat every 24000 samples
    p.playBlock();
    EXPECT_EQ (p.table.index (0), 1);
    EXPECT_EQ (p.newestMark (0), 0);
    EXPECT_EQ (p.table.mark (1, p.table.index (1)), -1);

    while (p.played <= 24000)
        p.playBlock();
    // Beat 1 lands in the block holding sample 24000, at that very sample.
    EXPECT_EQ (p.newestMark (1), 24000);
    EXPECT_EQ (p.played, 24064);

    // Running past 96010 samples takes in the bar-2 downbeat at 4 × 24000 = 96000. That is beat
    // 0's second mark.
    while (p.played <= 4 * 24000 + 10)
        p.playBlock();
    EXPECT_EQ (p.table.index (0), 2); // the second bar's first beat
    EXPECT_EQ (p.newestMark (0), 96000);
}

TEST (BeatTable, BeatLengthFollowsTheSignature)
{
    Playback sixEight;
    sixEight.sigNum = 6;
    sixEight.sigDen = 8; // an eighth is 0.5 quarter notes: a beat every 12000 samples
    while (sixEight.played <= 7 * 12000)
        sixEight.playBlock();
    EXPECT_EQ (sixEight.newestMark (5), 5 * 12000);
    EXPECT_EQ (sixEight.newestMark (0), 6 * 12000); // bar 2 starts after six beats
    EXPECT_EQ (sixEight.newestMark (1), 7 * 12000 % (int64_t) modulus);

    // At 17/16 a sixteenth lasts 6000 samples, so the seventeenth beat, number 16, falls at 96000.
    // The test expects that no beat's ring holds it.
    Playback longBar;
    longBar.sigNum = 17;
    longBar.sigDen = 16;
    while (longBar.played <= 17 * 6000)
        longBar.playBlock();
    EXPECT_EQ (longBar.newestMark (15), 15 * 6000);
    for (int beat = 0; beat < BeatTable::maxBeats; ++beat) // beat 16 went nowhere
        for (int i = 0; i < BeatTable::marksPerBeat; ++i)
            EXPECT_NE (longBar.table.mark (beat, i), 16 * 6000);
}

TEST (BeatTable, MarksKeepTheirPositionModuloTheLongestScopeWindow)
{
    Playback p;
    while (p.played <= 12 * 24000)
        p.playBlock();
    EXPECT_EQ (p.newestMark (0), (int64_t) (12 * 24000 % modulus));
}

// Every beat of a long run is marked once, at the sample nearest its exact
// position, whatever the block length and tempo; beats falling into the last
// half sample of a block are the ones easily lost.
TEST (BeatTable, SweepMarksEveryBeatExactlyOnce)
{
    struct Case { double bpm, rate; int64_t block; int sigDen; };
    const Case cases[] = {
        { 120.0, 48000.0, 64, 4 },   { 123.7, 44100.0, 64, 4 }, { 97.3, 48000.0, 100, 8 },
        { 140.0, 44100.0, 441, 4 },  { 172.9, 96000.0, 480, 16 }, { 61.1, 44100.0, 33, 4 },
        { 133.33, 48000.0, 128, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm, " << c.rate << " Hz, blocks of " << c.block);
        Playback p;
        p.bpm = c.bpm;
        p.sampleRate = c.rate;
        p.blockSize = c.block;
        p.sigNum = 16;
        p.sigDen = c.sigDen;

        // Beat length in quarter notes divided by quarter notes per sample. At 120 bpm, 48 kHz and
        // sigDen 4 this gives 1 / (1 / 24000) = 24000 samples.
        const double samplesPerBeat = (4.0 / c.sigDen) / p.qn();
        std::vector<int64_t> marked;
        // The integer division comes first, so each case plays about two million samples. With
        // blocks of 33 that is 6060 × 10 = 60600 blocks, or 1999800 samples.
        for (int block = 0; block < 200000 / c.block * 10; ++block)
        {
            int before[BeatTable::maxBeats];
            for (int beat = 0; beat < BeatTable::maxBeats; ++beat)
                before[beat] = p.table.index (beat);
            p.playBlock();
            // Collects each beat's new marks in order by walking its ring from the old index to
            // the new one. This assumes one block adds fewer than `marksPerBeat` marks to any
            // beat.
            for (int beat = 0; beat < BeatTable::maxBeats; ++beat)
                for (int i = before[beat]; i != p.table.index (beat);)
                {
                    i = (i + 1) % BeatTable::marksPerBeat;
                    marked.push_back (p.table.mark (beat, i));
                }
        }

        int64_t expected = 0;
        for (int64_t k = 0;; ++k)
        {
            // floor(x + 0.5) rounds the exact beat position to the nearest sample, where the table
            // is expected to put it.
            const auto sample = (int64_t) std::floor ((double) k * samplesPerBeat + 0.5);
            if (sample >= p.played)
                break;
            ASSERT_LT ((size_t) expected, marked.size());
            EXPECT_EQ (marked[(size_t) expected], sample % (int64_t) modulus) << "beat " << k;
            ++expected;
        }
        // Equal counts mean no mark was added twice or beyond the beats due in the played samples.
        EXPECT_EQ ((size_t) expected, marked.size());
    }
}

// At 1e-25 bpm a beat lasts far longer than one block, so no slot advances.
TEST (BeatTable, VanishingTempoMarksNothing)
{
    BeatTable t;
    BeatTable::Block b;
    b.bpm = 1e-25;
    b.ppq = 1e-7;
    b.sampleRate = 48000.0;
    b.samples = 512;
    b.modulus = modulus;
    t.markBeats (b);
    for (int beat = 0; beat < BeatTable::maxBeats; ++beat)
        EXPECT_EQ (t.index (beat), 0);
}

TEST (BeatTable, IgnoresUnusableTransport)
{
    // Each value goes into `bpm`, `ppq` or `barStart` in turn, with the other fields sane. Slot 1
    // is where a first mark would go, so it must stay -1.
    const double bad[] = { std::nan (""), INFINITY, -INFINITY, 1e300, -1e300 };
    for (double v : bad)
    {
        for (int field = 0; field < 3; ++field)
        {
            BeatTable t;
            BeatTable::Block b;
            b.bpm = field == 0 ? v : 120.0;
            b.ppq = field == 1 ? v : 0.0;
            b.barStart = field == 2 ? v : 0.0;
            b.sampleRate = 48000.0;
            b.samples = 512;
            b.modulus = modulus;
            t.markBeats (b);
            EXPECT_EQ (t.index (0), 0) << v << " in field " << field;
            EXPECT_EQ (t.mark (0, 1), -1) << v << " in field " << field;
        }
    }
}
