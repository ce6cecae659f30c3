// The meter event: the wave window's rules as one table, windows anchored to
// a beat of a real processor's host transport, "velorinSetScope", and the
// frame's keys and its whole text with a real processor.
#include "DistinctMeters.h"
#include "DoNothing.h"
#include "FakeClock.h"
#include "HostedProcessor.h"
#include "MeterPush.h"
#include "StrictBase64.h"
#include "VarHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

// Each case plans with an empty beat table and write position 1000, so no window can be anchored.
// Only the settings, tempo, signature and rate vary from case to case.
TEST (WaveWindow, Rules)
{
    using S = ScopeSettings::Values;
    // Settings braces read windowMs, trigger, windowBeats, windowBars, anchorBeat, the order the
    // scope reply lists them; transport braces read bpm, sigNum, sigDen.
    struct Case
    {
        const char* what;
        S settings;
        TransportValues transport;
        double rate;
        uint64_t frames;
        // A beat counts in units of the signature's denominator. So 2 beats of 6/8 at 90 bpm are 2
        // × 16000 = 32000 frames, and one bar of 3/4 at 120 bpm is 3 × 24000 = 72000. 8 beats at
        // 60 bpm would be 384000 and stop at 131072, with waveMs derived back from those frames.
        double waveMs, waveBeats;
        // No beat window here is triggered. A beat setting with no tempo falls back to the plain
        // 100 ms window with the trigger off, although the settings ask for it. 0.0001 beats at
        // 120 bpm is 2.4 frames, read as 2.
        bool envelope, trigger;
    };
    // Value-initialised settings: 100 ms, triggered, no beats or bars, anchor beat 1, as the scope
    // reply's first case shows.
    const S defaults;
    // 100 ms at 48 kHz is 4800 frames, above maxPoints 1200, so an envelope. 5 ms at 44.1 kHz is
    // 220.5, read as 220. 5000 ms at 96 kHz would be 480000 and stops at 262144, half the ring,
    // while waveMs still reports 5000.
    const Case cases[] = {
        { "defaults at 48 kHz", defaults, { 0, 4, 4 }, 48000, 4800, 100, 0, true, true },
        { "20 ms raw", { 20, true, 0, 0, 1 }, { 0, 4, 4 }, 48000, 960, 20, 0, false, true },
        { "5 ms at 44.1 kHz", { 5, false, 0, 0, 1 }, { 0, 4, 4 }, 44100, 220, 5, 0, false, false },
        { "5000 ms at 96 kHz is clamped", { 5000, true, 0, 0, 1 }, { 0, 4, 4 }, 96000, 262144, 5000, 0, true, true },
        { "no rate yet reads as 1000 Hz", defaults, { 0, 4, 4 }, 0, 100, 100, 0, false, true },
        { "one bar at 120 bpm in 4/4", { 100, true, 0, 1, 1 }, { 120, 4, 4 }, 48000, 96000, 2000, 4, true, false },
        { "8 beats at 60 bpm, half a ring", { 100, true, 8, 0, 1 }, { 60, 4, 4 }, 48000, 131072,
          131072 * 1000.0 / 48000, 8, true, false },
        { "2 beats in 6/8 at 90 bpm", { 100, true, 2, 0, 1 }, { 90, 6, 8 }, 48000, 32000, 32000 * 1000.0 / 48000, 2,
          true, false },
        { "bars replace beats", { 100, true, 5, 1, 1 }, { 120, 3, 4 }, 48000, 72000, 1500, 3, true, false },
        { "signature 0/0 reads as 1/1", { 100, true, 0, 1, 1 }, { 120, 0, 0 }, 48000, 96000, 2000, 1, true, false },
        { "a tiny beat window is 2 frames", { 100, true, 0.0001, 0, 1 }, { 120, 4, 4 }, 48000, 2, 2000.0 / 48000,
          0.0001, false, false },
        { "beats without tempo: plain window, untriggered", { 100, true, 4, 0, 1 }, { 0, 4, 4 }, 48000, 4800, 100, 0,
          true, false },
    };
    const BeatTable noMarks;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // With no marks, anchoring cannot apply, and the loop checks that for every case.
        const auto w = planWaveWindow (c.settings, c.transport, c.rate, 1000, noMarks);
        EXPECT_EQ (w.frames, c.frames);
        EXPECT_NEAR (w.waveMs, c.waveMs, 1e-9);
        EXPECT_DOUBLE_EQ (w.waveBeats, c.waveBeats);
        EXPECT_EQ (w.envelope(), c.envelope);
        EXPECT_EQ (w.trigger, c.trigger);
        EXPECT_FALSE (w.anchored);
    }
}

// A mark is usable once the whole window after it has been written, and
// while it is younger than the marks' modulus less a quarter window: an older
// mark may stand for a later turn of the ring.
TEST (WaveWindow, AnAnchorMarkIsUsedOnlyWithinItsAges)
{
    const uint64_t markedAt = 700000; // ring frames written when beat 1 fell
    BeatTable beats;
    BeatTable::Block block;
    block.bpm = 120;
    block.sampleRate = 48000;
    block.samples = 512;
    block.historyPosition = markedAt;
    // Marks are kept modulo this, which is why an old mark could be taken for a frame of a later
    // turn.
    block.modulus = dsp_max_scope_frames();
    beats.markBeats (block);

    const ScopeSettings::Values oneBar { 100, true, 0, 1, 1 }; // 96000 frames at 120 bpm in 4/4
    // The upper age bound is the modulus less a quarter of the 96000-frame window, that is 24000;
    // from this age on the mark is refused.
    const uint64_t upper = dsp_max_scope_frames() - 96000 / 4;
    const struct
    {
        uint64_t age;
        bool anchored;
    } cases[] = { { 95999, false }, { 96000, true }, { upper - 1, true }, { upper, false }, { upper + 20000, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.age);
        // The write position is markedAt plus the age, so the age is exactly the number of frames
        // written after the mark.
        const auto w = planWaveWindow (oneBar, { 120, 4, 4 }, 48000, markedAt + c.age, beats);
        EXPECT_EQ (w.frames, 96000u);
        EXPECT_EQ (w.anchored, c.anchored);
        if (c.anchored)
        {
            // 700000 modulo the 524288-frame ring is 175712: start is a ring frame, not a count of
            // frames written.
            EXPECT_EQ (w.start, markedAt % WaveWindow::ringFrames);
        }
    }
}

// 2880 bpm at 48 kHz puts a quarter note every 1000 frames. The test plays a
// host from the start of its timeline and puts an impulse on a downbeat.
struct AnchoredRun
{
    static constexpr double bpm = 2880;
    static constexpr int framesPerBeat = 1000;
    HostedProcessor host { 48000, 500 };
    // Timeline frames handed to the host so far; each block is played from this position.
    juce::int64 played = 0;

    /// Plays silence until the next downbeat (a multiple of 4 beats) at or
    /// after `from`, puts an impulse there, and returns the ring frame it went to.
    uint64_t impulseOnDownbeatAfter (juce::int64 from)
    {
        const juce::int64 bar = 4 * framesPerBeat;
        // Rounds `from` up to a multiple of the 4000-frame bar: 4001 gives 8000, while 300000
        // stays 300000.
        const juce::int64 at = (from + bar - 1) / bar * bar;
        uint64_t ringFrame = 0;
        // Keeps playing until the block holding `at` has been processed, so `played` ends past the
        // impulse.
        while (played <= at)
        {
            // The ring frame is read before the block is processed. The engine's position is then
            // where the block's first frame goes; the offset of `at` inside the block is added and
            // the sum wrapped at 524288.
            const bool hit = at >= played && at < played + host.blockSize;
            if (hit)
                ringFrame = (dsp_engine_history_position (host.processor->getEngine()) + (uint64_t) (at - played)) % 524288;
            host.playAt (played, bpm);
            // Only the frame at `at` carries the 0.5 impulse; every other frame is silent.
            host.process ([&] (int i) { return played + i == at ? 0.5f : 0.0f; });
            played += host.blockSize;
        }
        return ringFrame;
    }

    void playSilence (juce::int64 frames)
    {
        // Plays whole blocks only, so the frames played round up to a multiple of the block size.
        for (const auto end = played + frames; played < end; played += host.blockSize)
        {
            host.playAt (played, bpm);
            host.processSilence();
        }
    }

    // Plans from what the processor itself holds: its rate, its current write position and its
    // beat marks, always as 4/4 at the run's tempo.
    WaveWindow plan (ScopeSettings::Values s) const
    {
        const auto& p = *host.processor;
        return planWaveWindow (s, { bpm, 4, 4 }, p.getSampleRate(), dsp_engine_history_position (p.getEngine()),
                               p.getBeatTable());
    }
};

TEST (WaveWindow, StartsExactlyWhereTheAnchorBeatFell)
{
    struct Case { const char* what; juce::int64 from; bool upperHalf; };
    // The impulse goes to timeline frames 4000, 300000 and 524000. The last lies 288 frames before
    // 524288, so the 1500 frames played later carry the write position past the ring's end.
    const Case cases[] = {
        { "lower half of the ring", 4000, false },
        { "upper half of the ring", 300000, true },
        { "read after the write position wrapped past the ring's end", 524000, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh run per case, so each one starts its timeline at 0.
        AnchoredRun run;
        const uint64_t ringFrame = run.impulseOnDownbeatAfter (c.from);
        ASSERT_EQ (ringFrame >= 262144, c.upperHalf);

        // Default settings with a one-beat window on anchor beat 1: 1000 frames from a downbeat.
        ScopeSettings::Values oneBeat;
        oneBeat.windowBeats = 1;
        const auto early = run.plan (oneBeat);
        ASSERT_TRUE (early.anchored);
        // Adding 524288 before the modulo keeps the distance right when start lies on the far side
        // of the ring's end; 4000 frames is one bar.
        EXPECT_EQ ((ringFrame + 524288 - early.start) % 524288, 4000u)
            << "the window after the newest mark is not written yet: the bar before";

        // After 1500 more frames, the 1000-frame window after the impulse's downbeat is fully
        // written.
        run.playSilence (1500);
        const auto position = dsp_engine_history_position (run.host.processor->getEngine());
        // Only in the last case has the position wrapped to below the impulse's ring frame.
        EXPECT_EQ (position < ringFrame, c.from == 524000) << "the write position wrapped after the beat";
        const auto w = run.plan (oneBeat);
        ASSERT_TRUE (w.anchored);
        EXPECT_EQ (w.start, ringFrame);
        EXPECT_EQ (w.frames, 1000u);

        // Each readout holds 2 × maxPoints = 2400 floats. The reference is filled with −1, so a 0
        // there shows that readWave wrote it.
        std::vector<float> wave (2400), waveRef (2400, -1.0f);
        // 1000 frames fit in 1200 points, so there is no envelope: one point per frame, 1000
        // points.
        ASSERT_EQ (readWave (run.host.processor->getEngine(), w, wave.data(), waveRef.data()), 1000u);
        int loudest = 0;
        // Points are read from the even slots; the loudest must be the first, the impulse.
        for (int i = 0; i < 1000; ++i)
            if (std::abs (wave[(size_t) (2 * i)]) > std::abs (wave[(size_t) (2 * loudest)]))
                loudest = i;
        EXPECT_EQ (loudest, 0) << "the impulse opens the window";
        EXPECT_GT (std::abs (wave[0]), 0.1f);
        EXPECT_EQ (waveRef[0], 0.0f) << "the reference's same frames";

        // Beat 4 of 3/4 reads beat 3's marks; the downbeat's marks stay unused.
        ScopeSettings::Values fourth = oneBeat;
        // Anchor beat 4 with a 3/4 transport, one beat more than the bar holds.
        fourth.anchorBeat = 4;
        const auto& p = *run.host.processor;
        const auto w3 = planWaveWindow (fourth, { AnchoredRun::bpm, 3, 4 }, 48000,
                                        dsp_engine_history_position (p.getEngine()), p.getBeatTable());
        ASSERT_TRUE (w3.anchored);
        EXPECT_NE (w3.start, ringFrame);
        // Two beats of 1000 frames each.
        EXPECT_EQ ((ringFrame + 524288 - w3.start) % 524288, 2000u) << "beat 3 fell two beats before the impulse";
    }
}

// One settings object takes every case in turn, so keys a call leaves out keep what the call
// before set. That is why the last case keeps trigger false, bars 16 and anchor beat 16.
TEST (ScopeSettings, SetScopeClampsAndReportsTheLongestWindow)
{
    struct Case { juce::var argument; juce::String reply; };
    // The clamps seen here: windowMs runs 5 to 5000 and is truncated (250.9 gives 250),
    // windowBeats runs 0 to 64, windowBars 0 to 16 and anchorBeat 1 to 16. A void argument gives
    // the defaults.
    const Case cases[] = {
        { juce::var(), R"({"windowMs": 100, "trigger": true, "windowBeats": 0.0, "windowBars": 0.0, "anchorBeat": 1, "maxWindowMs": 5461})" },
        { object ({ { "windowMs", 1 }, { "trigger", false }, { "windowBeats", -3 }, { "windowBars", -1 }, { "anchorBeat", 0 } }),
          R"({"windowMs": 5, "trigger": false, "windowBeats": 0.0, "windowBars": 0.0, "anchorBeat": 1, "maxWindowMs": 5461})" },
        { object ({ { "windowMs", 1e12 }, { "windowBeats", 100 }, { "windowBars", 17.5 }, { "anchorBeat", 99 } }),
          R"({"windowMs": 5000, "trigger": false, "windowBeats": 64.0, "windowBars": 16.0, "anchorBeat": 16, "maxWindowMs": 5461})" },
        { object ({ { "windowMs", 250.9 }, { "windowBeats", 2.5 } }),
          R"({"windowMs": 250, "trigger": false, "windowBeats": 2.5, "windowBars": 16.0, "anchorBeat": 16, "maxWindowMs": 5461})" },
    };
    ScopeSettings settings;
    for (const auto& c : cases)
        EXPECT_EQ (juce::JSON::toString (settings.set (c.argument, 48000), true), c.reply);

    // maxWindowMs is the 262144-frame longest window in whole ms. 262144000 / 48000 = 5461.3 gives
    // 5461, and / 96000 gives 2730. Rate 0 reports 262144000, as if the rate were 1 Hz.
    for (auto [rate, ms] : { std::pair { 48000.0, 5461 }, { 44100.0, 5944 }, { 96000.0, 2730 }, { 0.0, 262144000 } })
        EXPECT_EQ (settings.reply (rate)["maxWindowMs"], juce::var ((juce::int64) ms)) << rate;
}

TEST (MeterPush, FrameKeysSourcesAndTransport)
{
    HostedProcessor host;
    FakeClock clock;
    EditorTicker ticker { clock, host.processor->getEngine(), DoNothing::tickSteps() };
    ScopeSettings settings;
    // The reference loads "Mix" whenever the test lets it.
    Snapshot mix;
    bool mixLoads = false;
    // The loader hands back the test's snapshot and reports success as mixLoads says at the time
    // of the call.
    ActiveReference active { *host.processor, [&] (const juce::String&, Snapshot& out)
                             {
                                 out = mix;
                                 return mixLoads;
                             } };
    // forget drops what the reference holds, so that refresh calls the loader again under the new
    // mixLoads.
    const auto loadMix = [&] (bool loads)
    {
        mixLoads = loads;
        active.forget();
        active.refresh();
    };
    std::vector<juce::var> sent;
    // Every frame sent must carry the event name velorinMeters, and each is kept for the checks
    // below.
    MeterPush push (*host.processor, settings, active, ticker,
                    [&] (const juce::Identifier& name, const juce::var& frame)
                    {
                        EXPECT_EQ (name.toString(), "velorinMeters");
                        sent.push_back (frame);
                    });

    // Value-initialised meters with three fields set, so the reference figures and the clip count
    // can be told apart from zeros.
    TarnMeters meters {};
    meters.refRms = 0.25f;
    meters.refPeak = 0.5f;
    meters.clips = 3.0f;
    // push sends exactly one frame through the callback.
    push.push (meters, false);
    ASSERT_EQ (sent.size(), 1u);
    const auto frame = sent[0];
    // Keys in the order the frame is built; a change of order fails this check.
    EXPECT_EQ (keysOf (frame).joinIntoString (","),
               "rmsL,rmsR,peakL,peakR,corr,refActive,refRms,refPeak,refCorr,matchGain,refLowCorr,refLowSum,"
               "refLowBandSum,refLowBandLevel,refSource,refPeer,refSnapshot,truePeakL,truePeakR,maxTruePeak,clips,"
               "lufsM,lufsS,lufsI,lra,maxM,maxS,scope,wave,waveRef,hostMs,hostBreakdown,transport,waveMs,waveBeats,"
               "waveAnchored,waveEnvelope");
    EXPECT_EQ (keysOf (frame["transport"]).joinIntoString (","), "playing,bpm,ppq,barStart,sigNum,sigDen");
    EXPECT_EQ (keysOf (frame["hostBreakdown"]).joinIntoString (","), "meters,spectrum,peers");
    // The meters hold clips as a float, but the frame sends an integer.
    EXPECT_TRUE (frame["clips"].isInt());
    EXPECT_EQ ((int) frame["clips"], 3);
    // Readouts are Base64 of floats: 1024 for the scope, 2400 for the default 100 ms envelope, and
    // an empty string for the reference wave in this frame.
    EXPECT_EQ (decodeFloats (frame["scope"]).size(), 1024u);
    EXPECT_EQ (decodeFloats (frame["wave"]).size(), 2400u) << "the default window is an envelope of 1200 points";
    EXPECT_EQ (frame["waveRef"].toString(), "");
    EXPECT_TRUE ((bool) frame["waveEnvelope"]);

    // Where the reference comes from: no block yet (none), then blocks with a
    // side chain; a loaded snapshot counts only while no other reference runs.
    mix.rms = 0.125f;
    mix.peak = 0.75f;
    host.processor->setReferenceSnapshot ("Mix");
    struct Case { bool processed, snapshotLoaded; const char* source; double rms, peak; const char* name; };
    // Before any block, the source is none when no snapshot is loaded, and with one loaded the
    // frame carries the snapshot's figures and name. Once blocks run, the side chain wins and the
    // meters' figures are sent, with the snapshot's name still reported while it is loaded.
    const Case cases[] = {
        { false, false, "none", 0.25, 0.5, "" },
        { false, true, "snapshot", 0.125, 0.75, "Mix" },
        { true, true, "sidechain", 0.25, 0.5, "Mix" },
        { true, false, "sidechain", 0.25, 0.5, "" },
    };
    for (const auto& c : cases)
    {
        if (c.processed)
        {
            host.playAt (0, 120, 0, 0); // a host reporting a signature of 0/0
            host.processSilence();
        }
        loadMix (c.snapshotLoaded);
        const auto f = push.makeFrame (meters, true);
        EXPECT_EQ (f["refSource"].toString(), c.source);
        EXPECT_DOUBLE_EQ ((double) f["refRms"], c.rms) << c.source;
        EXPECT_DOUBLE_EQ ((double) f["refPeak"], c.peak) << c.source;
        EXPECT_EQ (f["refSnapshot"].toString(), c.name);
        EXPECT_EQ (decodeFloats (f["waveRef"]).size(), decodeFloats (f["wave"]).size()) << "both readouts cover the same frames";
    }
    // A peer reference wins over the side chain (and a loaded snapshot) in
    // every block whose peer read succeeds.
    HostedProcessor peer;
    // The peer, named Bass, processes a block. The host then selects it by that name and processes
    // one of its own before its frame is made.
    peer.processor->setInstanceName ("Bass");
    peer.playAt (0, 120, 0, 0);
    peer.processSilence();
    host.processor->setReferencePeer ("Bass");
    host.processSilence();
    // A loaded snapshot as well, to show that the peer still wins.
    loadMix (true);
    const auto fromPeer = push.makeFrame (meters, true);
    EXPECT_EQ (fromPeer["refSource"].toString(), "peer");
    EXPECT_EQ (fromPeer["refPeer"].toString(), "Bass");
    EXPECT_DOUBLE_EQ ((double) fromPeer["refRms"], 0.25) << "the engine's figures, not the snapshot's";
    // Clears the peer again before the transport check.
    host.processor->setReferencePeer ({});

    // The last transport the host saw came from playAt (0, 120, 0, 0); its 0/0 signature is
    // reported as 1/1.
    const auto transport = push.makeFrame (meters, false)["transport"];
    EXPECT_EQ (juce::JSON::toString (transport, true),
               R"({"playing": true, "bpm": 120.0, "ppq": 0.0, "barStart": 0.0, "sigNum": 1, "sigDen": 1})");
}

// The frame's whole text for a snapshot whose every field differs, on a host
// playing 7/8 at 96 bpm with no side chain; a tick without a reference says
// so even though the snapshot's flag is up. The readouts' Base64 is held above; here only where
// they stand and how many floats they hold.
TEST (MeterPush, FrameText)
{
    HostedProcessor host (48000, 480, false);
    // Timeline frame 144000 is 3 s, which at 96 bpm is 4.8 quarter notes. A 7/8 bar is 3.5
    // quarters, so the bar holding 4.8 began at ppq 3.5.
    host.playAt (3 * 48000, 96, 7, 8);
    host.processSilence();
    FakeClock clock;
    EditorTicker ticker { clock, host.processor->getEngine(), DoNothing::tickSteps() };
    ScopeSettings settings;
    // This loader never loads, so the reference source stays none.
    ActiveReference noReference { *host.processor, [] (const juce::String&, Snapshot&) { return false; } };
    MeterPush push (*host.processor, settings, noReference, ticker, DoNothing::emit());

    // distinctMeters gives each field its own value, so a field sent under the wrong key shows in
    // the text.
    auto frame = push.makeFrame (distinctMeters(), false);
    // Each readout is replaced by its float count, so the expected text holds no Base64.
    for (const char* readout : { "scope", "wave", "waveRef" })
        frame.getDynamicObject()->setProperty (readout, (int) floatsOf (frame[readout]).size());
    // The whole text: keys, their order, number formats (clips 17 as an integer) and the transport
    // traced above.
    EXPECT_EQ (juce::JSON::toString (frame, true),
               R"({"rmsL": 0.5, "rmsR": 1.5, "peakL": 2.5, "peakR": 3.5, "corr": -0.25, "refActive": false, )"
               R"("refRms": 4.5, "refPeak": 5.5, "refCorr": -0.75, "matchGain": 13.5, "refLowCorr": 0.125, )"
               R"("refLowSum": -6.5, "refLowBandSum": [-7.5, -8.5, -9.5], "refLowBandLevel": [-10.5, -11.5, -12.5], )"
               R"("refSource": "none", "refPeer": "", "refSnapshot": "", "truePeakL": 14.5, "truePeakR": 15.5, )"
               R"("maxTruePeak": 16.5, "clips": 17, "lufsM": -18.5, "lufsS": -19.5, "lufsI": -20.5, "lra": 21.5, )"
               R"("maxM": -22.5, "maxS": -23.5, "scope": 1024, "wave": 2400, "waveRef": 0, "hostMs": 0.0, )"
               R"("hostBreakdown": {"meters": 0.0, "spectrum": 0.0, "peers": 0.0}, )"
               R"("transport": {"playing": true, "bpm": 96.0, "ppq": 4.8, "barStart": 3.5, "sigNum": 7, "sigDen": 8}, )"
               R"("waveMs": 100.0, "waveBeats": 0.0, "waveAnchored": false, "waveEnvelope": true})");
}
