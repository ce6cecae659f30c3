// The spectrum event with real processors: which pushes carry which keys, the
// analyser settings, peak lines, the reference curve and the snapshot overlay,
// overlay traces, and other instances of the process as peers.
#include "InstanceRegistry.h"
#include "SpectrumCurves.h"
#include "SpectrumRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// An empty curve gives -1000, lower than any level checked here, so a missing key fails the
// greater-than checks.
float maxOf (const std::vector<float>& values)
{
    return values.empty() ? -1000.0f : *std::max_element (values.begin(), values.end());
}

// A flat spectrum of `level` dB at 44100 Hz with block 4096, so 4096 / 2 + 1 = 2049 bins; the
// space curves sit 1 and 2 dB lower, so that left, right and main can be told apart. Its rate and
// block differ from the rig's 48000 Hz and 8192, so every use of it goes through a resample.
Snapshot storedSnapshot (const juce::String& name, float level)
{
    Snapshot s;
    s.name = name;
    s.created = "2026-01-01T00:00:00";
    s.sampleRate = 44100;
    s.block = 4096;
    s.spectrum.assign (2049, level);
    s.spaceL.assign (2049, level - 1);
    s.spaceR.assign (2049, level - 2);
    s.rms = 0.25f;
    return s;
}

// Instance numbers of the frame's peer traces, in frame order; empty when the frame carries no
// peerTraces key at all.
juce::Array<int> traceIds (const juce::var& frame)
{
    juce::Array<int> ids;
    if (const auto* traces = frame["peerTraces"].getArray())
        for (const auto& t : *traces)
            ids.add ((int) t["id"]);
    return ids;
}

// The number the registry gives the processor's slot, read under the registry lock; peer traces
// carry it as their id.
int numberOf (VelorinAudioProcessor& p)
{
    auto& registry = InstanceRegistry::instance();
    const InstanceRegistry::Lock lock (registry);
    return registry.numberOf (lock, p.getRegistrySlot());
}
} // namespace

TEST (SpectrumPush, PeerAndSnapshotTracesTakeTurns)
{
    SpectrumRig rig;
    // The first push carries snapshot traces (empty, as no overlay names are set) and no peer
    // traces; the expected key list also fixes the frame's key order.
    const auto first = rig.push();
    EXPECT_EQ (keysOf (first).joinIntoString (","),
               "bins,block,sampleRate,avg,ref,snapshot,chroma,peers,snapshotTraces,spaceBlock,spaceL,spaceR,key");
    EXPECT_EQ (first["snapshotTraces"].size(), 0);
    EXPECT_EQ ((int) first["bins"], 4097);
    EXPECT_EQ (floatsOf (first["avg"]).size(), 4097u);
    EXPECT_EQ (floatsOf (first["spaceL"]).size(), 4097u);
    EXPECT_EQ (first["chroma"].size(), 12);
    EXPECT_EQ (keysOf (first["key"]).joinIntoString (","), "capturing,progress,valid,index,runnerUp,correlation,margin,chroma");
    EXPECT_EQ (keysOf (first["snapshot"]).joinIntoString (","), "list,active,wanted,capturing,name,progress,waiting,source,error");

    // Peer traces come on the second push, empty because no other instance is playing.
    const auto second = rig.push();
    EXPECT_TRUE (second.hasProperty ("peerTraces"));
    EXPECT_EQ (second["peerTraces"].size(), 0);
    EXPECT_FALSE (second.hasProperty ("snapshotTraces"));

    // Push 3 carries neither kind: peer traces are not on every push, and snapshot traces need a
    // request or the periodic push.
    const auto third = rig.push();
    EXPECT_FALSE (third.hasProperty ("peerTraces"));
    EXPECT_FALSE (third.hasProperty ("snapshotTraces"));

    // Any object, even an empty one, asks for snapshot traces; no argument does not.
    rig.call ("velorinSetAnalyser");
    EXPECT_FALSE (rig.push().hasProperty ("snapshotTraces")); // push 4
    rig.call ("velorinSetAnalyser", { object ({}) });
    EXPECT_TRUE (rig.push().hasProperty ("snapshotTraces"));  // push 5
    // Pushes 6 to 63 carry none; the push after them, the 64th, carries them again without a
    // request.
    for (int push = 6; push < 64; ++push)
        EXPECT_FALSE (rig.push().hasProperty ("snapshotTraces")) << push;
    EXPECT_TRUE (rig.push().hasProperty ("snapshotTraces")) << "every 64th push";
}

TEST (SpectrumPush, SetAnalyserClampsAndTheAnalysersFollow)
{
    SpectrumRig rig;
    struct Case { juce::var argument; juce::String reply; };
    // The cases run in order on one rig: a non-object gives the defaults, and the others are
    // clamped, e.g. refreshMs 5 to 16 and 5000 to 1000, slope -20 to -12, avg 0 to 1 and 65 to 64,
    // channel -1 to 0 and 7 to 3, smoothing to 0..1, block 1e9 to 65536 and 100 to 256.
    const Case cases[] = {
        { juce::var ("not an object"),
          R"({"block": 8192, "channel": 2, "refreshMs": 60, "avg": 1, "maxMode": 0, "slope": 0.0, "smoothing": 0.0, "showRef": true})" },
        { object ({ { "block", 5000 }, { "channel", -1 }, { "refreshMs", 5 }, { "avg", 0 }, { "maxMode", -3 },
                    { "slope", -20 }, { "smoothing", -1 }, { "showRef", false } }),
          R"({"block": 5000, "channel": 0, "refreshMs": 16, "avg": 1, "maxMode": 0, "slope": -12.0, "smoothing": 0.0, "showRef": false})" },
        { object ({ { "block", 1e9 }, { "channel", 7 }, { "refreshMs", 5000 }, { "avg", 65 }, { "maxMode", 3 },
                    { "slope", 12.5 }, { "smoothing", 1.5 } }),
          R"({"block": 65536, "channel": 3, "refreshMs": 1000, "avg": 64, "maxMode": 2, "slope": 12.0, "smoothing": 1.0, "showRef": false})" },
        { object ({ { "block", 100 } }),
          R"({"block": 256, "channel": 3, "refreshMs": 1000, "avg": 64, "maxMode": 2, "slope": 12.0, "smoothing": 1.0, "showRef": false})" },
    };
    // Each reply is the whole setting after the call, so a field a case leaves out keeps what the
    // case before set: the last case changes only the block and still shows channel 3, refresh
    // 1000 and avg 64.
    for (const auto& c : cases)
        EXPECT_EQ (juce::JSON::toString (rig.call ("velorinSetAnalyser", { c.argument }), true), c.reply);
    // The third case's clamped 1000 ms reached the ticker; the fourth, leaving refreshMs out, did
    // not change it.
    EXPECT_EQ (rig.ticker.getRefreshPeriodMs(), 1000);

    // The scope window's function answers through the same table.
    EXPECT_EQ (juce::JSON::toString (rig.call ("velorinSetScope", { object ({ { "windowMs", 1 } }) }), true),
               R"({"windowMs": 5, "trigger": true, "windowBeats": 0.0, "windowBars": 0.0, "anchorBeat": 1, "maxWindowMs": 5461})");

    // 5000 is kept as asked; the analysers round it up to 8192.
    rig.call ("velorinSetAnalyser", { object ({ { "block", 5000 }, { "showRef", true }, { "overlaySnapshots", juce::Array<juce::var> { "Mix" } } }) });
    ASSERT_TRUE (rig.store.save (storedSnapshot ("Mix", -30)));
    rig.host.processor->setReferenceSnapshot ("Mix");
    const auto frame = rig.push();
    EXPECT_EQ ((int) rig.call ("velorinSetAnalyser")["block"], 5000);
    EXPECT_EQ ((int) frame["block"], 8192);
    // 8192 points give 8192 / 2 + 1 = 4097 bins; the reference and overlay trace are resampled
    // from the snapshot's 2049 bins onto these.
    EXPECT_EQ ((int) frame["bins"], 4097);
    EXPECT_EQ (floatsOf (frame["ref"]).size(), 4097u) << "the overlay on the analysers' bins";
    ASSERT_EQ (frame["snapshotTraces"].size(), 1);
    EXPECT_EQ (floatsOf (frame["snapshotTraces"][0]["avg"]).size(), 4097u);
    // maxMode is still 2 from the third case, as this call leaves it out.
    EXPECT_TRUE (frame.hasProperty ("peak")) << "maxMode 2";
}

TEST (SpectrumPush, PeakLinesAndResetStats)
{
    SpectrumRig rig;
    EXPECT_FALSE (rig.push().hasProperty ("peak")) << "maxMode 0 sends no peak line";

    rig.call ("velorinSetAnalyser", { object ({ { "maxMode", 2 } }) });
    // A loud tone, then silence: with maxMode 2 the peak line keeps the loudest level instead of
    // following the quiet signal.
    rig.play (200, 1000, 0.9f);
    const float loud = maxOf (floatsOf (rig.push()["peak"]));
    EXPECT_GT (loud, -20.0f);
    rig.play (300, 0);
    EXPECT_FLOAT_EQ (maxOf (floatsOf (rig.push()["peak"])), loud) << "held";

    // The engine's own true peak confirms the tone reached it before the reset.
    TarnMeters before {};
    dsp_engine_get_meters (rig.host.processor->getEngine(), &before);
    EXPECT_GT (before.maxTruePeak, 0.5f);

    // The reset acts in two places: the peak line clears at the next push, the engine's statistics
    // only at its next block, which is why audio is played before the meters are read again.
    EXPECT_EQ (rig.call ("velorinResetStats"), juce::var (true));
    EXPECT_LT (maxOf (floatsOf (rig.push()["peak"])), -100.0f) << "the peak line starts again";
    rig.play (20, 0);
    TarnMeters after {};
    dsp_engine_get_meters (rig.host.processor->getEngine(), &after);
    EXPECT_LT (after.maxTruePeak, 0.01f) << "the engine restarted its statistics";
}

TEST (SpectrumPush, ReferenceCurveAndSnapshotOverlay)
{
    SpectrumRig rig;
    rig.play (200, 440); // the side chain is present and silent: a reference
    ASSERT_TRUE (rig.store.save (storedSnapshot ("Mix", -30)));
    rig.host.processor->setReferenceSnapshot ("Mix");

    // The expected curves: the snapshot's 2049 bins at 44100 Hz resampled by the same function
    // onto the push's 4097 bins at 48000 Hz with slope 0, so the frame must match them exactly.
    std::vector<float> overlay;
    SpectrumCurves::resampleSpectrum (storedSnapshot ("Mix", -30).spectrum, 44100, 4096, overlay, 4097, 48000, 8192, 0);
    std::vector<float> spaceOverlay;
    SpectrumCurves::resampleSpectrum (storedSnapshot ("Mix", -30).spaceL, 44100, 4096, spaceOverlay, 4097, 48000, 8192, 0);

    // A live side chain wins over the stored reference, and showRef off drops both the ref curve
    // and the space reference curves, whether a side chain is present or not.
    struct Case { const char* what; bool refActive, showRef; const char* ref; };
    const Case cases[] = {
        { "no live reference: the snapshot's curve", false, true, "overlay" },
        { "a side chain hides the overlay", true, true, "live" },
        { "showRef off: nothing, even with a side chain", true, false, "none" },
        { "showRef off: nothing", false, false, "none" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.call ("velorinSetAnalyser", { object ({ { "showRef", c.showRef } }) });
        // The argument is the refActive that a tick passes to the push.
        const auto frame = rig.push (c.refActive);
        const auto ref = floatsOf (frame["ref"]);
        const juce::String expected = c.ref;
        if (expected == "overlay")
        {
            EXPECT_EQ (ref, overlay);
            EXPECT_EQ (floatsOf (frame["spaceRefL"]), spaceOverlay);
        }
        else if (expected == "live")
        {
            ASSERT_EQ (ref.size(), 4097u);
            EXPECT_LT (maxOf (ref), -100.0f) << "the silent side chain";
            EXPECT_LT (maxOf (floatsOf (frame["spaceRefL"])), -100.0f);
        }
        else
        {
            // An absent key reads as an empty string.
            EXPECT_EQ (frame["ref"].toString(), "");
            EXPECT_FALSE (frame.hasProperty ("spaceRefL"));
        }
        // The reference stays loaded in every case; only whether it is drawn changes.
        EXPECT_EQ (frame["snapshot"]["active"].toString(), "Mix");
    }
    // The rms of 0.25 shows that the loaded reference is the stored snapshot itself.
    EXPECT_EQ (rig.reference.snapshot().rms, 0.25f);
}

TEST (SpectrumPush, OverlayTracesFollowChangesThisEditorMakes)
{
    SpectrumRig rig;
    ASSERT_TRUE (rig.store.save (storedSnapshot ("Mix", -30)));
    rig.host.processor->setReferenceSnapshot ("Mix");
    // "Missing" is never saved, so it stands for a name that does not load.
    rig.call ("velorinSetAnalyser", { object ({ { "overlaySnapshots", juce::Array<juce::var> { "Mix", "Missing" } } }) });

    auto frame = rig.push();
    ASSERT_EQ (frame["snapshotTraces"].size(), 1) << "a name that does not load gives no trace";
    const auto trace = frame["snapshotTraces"][0];
    // Crowd is on by default, so the trace also carries left and right bands, 121 of each.
    EXPECT_EQ (keysOf (trace).joinIntoString (","), "name,avg,bandsL,bandsR");
    EXPECT_NEAR (maxOf (floatsOf (trace["avg"])), -30.0f, 1e-4);
    EXPECT_EQ (floatsOf (trace["bandsL"]).size(), 121u);
    EXPECT_NEAR (maxOf (floatsOf (frame["ref"])), -30.0f, 1e-4);

    // The editor recaptures "Mix": without being told, its traces and the
    // loaded reference would stay as they were.
    ASSERT_TRUE (rig.store.save (storedSnapshot ("Mix", -10)));
    rig.snapshots.changed ("Mix");
    // Any object asks for snapshot traces, so this call also makes the next push carry them.
    rig.call ("velorinSetAnalyser", { object ({ { "crowd", false } }) });
    frame = rig.push();
    ASSERT_EQ (frame["snapshotTraces"].size(), 1);
    EXPECT_NEAR (maxOf (floatsOf (frame["snapshotTraces"][0]["avg"])), -10.0f, 1e-4);
    EXPECT_FALSE (frame["snapshotTraces"][0].hasProperty ("bandsL")) << "crowd off";
    EXPECT_NEAR (maxOf (floatsOf (frame["ref"])), -10.0f, 1e-4);

    // Deleted by this editor, the reference no longer loads.
    rig.store.remove ("Mix");
    // The reference no longer loads, so active empties while wanted keeps the name the processor
    // was set to.
    rig.snapshots.changed ("Mix");
    frame = rig.push();
    EXPECT_EQ (frame["ref"].toString(), "");
    EXPECT_EQ (frame["snapshot"]["active"].toString(), "");
    EXPECT_EQ (frame["snapshot"]["wanted"].toString(), "Mix");
}

TEST (SpectrumPush, PeersAreTracedByFilterAndFollowTheRate)
{
    SpectrumRig rig;
    HostedProcessor other;
    other.processor->setInstanceName ("Bass");
    HostedProcessor third;
    third.processor->setInstanceName ("Drums");
    // Both peers process audio before the pushes; Drums gets only silence.
    for (int i = 0; i < 20; ++i)
    {
        other.process ([i] (int n) { return 0.5f * (float) std::sin (0.05 * (i * 480 + n)); });
        third.processSilence();
    }
    const int bass = numberOf (*other.processor), drums = numberOf (*third.processor);

    // Names match exactly and letter case counts, ids stay in instance-number order whatever the
    // list order, and anything but a list traces every peer.
    struct Case { const char* what; juce::var filter; juce::Array<int> traced; };
    const Case cases[] = {
        { "no filter set traces every peer", juce::var(), { bass, drums } },
        { "one name", juce::Array<juce::var> { "Bass" }, { bass } },
        { "a text instead of a list traces every peer", juce::var ("Bass"), { bass, drums } },
        { "an empty list traces none", juce::Array<juce::var> {}, {} },
        { "letter case counts", juce::Array<juce::var> { "bass", "DRUMS" }, {} },
        { "both by name", juce::Array<juce::var> { "Drums", "Bass" }, { bass, drums } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.call ("velorinSetAnalyser", { object ({ { "peerFilter", c.filter } }) });
        // Two pushes per case, as peer traces do not come on every push; the second one carries
        // them.
        rig.push();
        const auto frame = rig.push();
        ASSERT_TRUE (frame.hasProperty ("peerTraces"));
        EXPECT_EQ (traceIds (frame), c.traced);
    }

    // The last case's frame, whose first trace is Bass, as its expected id order puts it first.
    const auto frame = rig.frames.back();
    const auto trace = frame["peerTraces"][0];
    EXPECT_EQ (keysOf (trace).joinIntoString (","), "id,name,colour,bands,bandsL,bandsR");
    EXPECT_EQ (trace["name"].toString(), "Bass");
    const auto colour = trace["colour"].toString();
    EXPECT_TRUE (colour.length() == 7 && colour.startsWith ("#") && colour.substring (1).containsOnly ("0123456789ABCDEF"))
        << colour;
    EXPECT_EQ (floatsOf (trace["bands"]).size(), 121u);

    // A new rate at the same block makes new peer analysers: their bands then
    // match those of an editor that starts at that rate.
    rig.call ("velorinSetAnalyser", { object ({ { "slope", 6 }, { "crowd", false } }) });
    // The last case's filter of both names still applies, since this call leaves peerFilter out.
    rig.push();
    rig.push();
    rig.host.processor->setRateAndBufferSizeDetails (96000, 480);
    rig.host.processor->prepareToPlay (96000, 480);
    // After the rate change this push is discarded and the next one is read, as it is the one with
    // peer traces.
    rig.push();
    const auto moved = rig.push()["peerTraces"][0]["bands"];

    // A rig that starts at 96000 Hz with the same settings gives the expected bands; they must be
    // equal exactly, so nothing from the 48000 Hz peer analysers may remain.
    SpectrumRig fresh (96000);
    fresh.call ("velorinSetAnalyser", { object ({ { "slope", 6 }, { "crowd", false }, { "peerFilter", juce::Array<juce::var> { "Bass" } } }) });
    fresh.push();
    const auto started = fresh.push()["peerTraces"];
    ASSERT_EQ (started.size(), 1);
    EXPECT_EQ (floatsOf (moved), floatsOf (started[0]["bands"]));
}
