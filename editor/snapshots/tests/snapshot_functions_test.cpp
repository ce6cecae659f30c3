// The snapshot functions on real files: the two built-in references, and
// delete and rename with the instance's reference following its snapshot.
#include "CaptureRig.h"

#include <gtest/gtest.h>

namespace
{
// Collects each entry's "name" from the state's "list" array, in the order the state gives; the
// state must hold such an array, since getArray() is dereferenced without a check.
juce::StringArray listed (const juce::var& state)
{
    juce::StringArray names;
    for (const auto& entry : *state["list"].getArray())
        names.add (entry["name"].toString());
    return names;
}

// A 4097-point spectrum flat at `level` makes every bin read the same, so later tests can tell
// which snapshot the reference holds by any one bin. A failing ASSERT_TRUE here ends only this
// helper, not the calling test.
void saveFlat (CaptureRig& rig, const juce::String& name, const char* created, float level)
{
    Snapshot s;
    s.name = name;
    s.created = created;
    s.spectrum.assign (4097, level);
    ASSERT_TRUE (rig.store.save (s));
}

TEST (SnapshotFunctions, TheBuiltInReferencesArePinkLinesThroughOneKilohertz)
{
    CaptureRig rig;
    rig.call ("velorinSimSnapshots"); // replaces whatever was there by these names
    // The reply checked is the one from the second call, so the test does not depend on what the
    // folder held before the first.
    const auto reply = rig.call ("velorinSimSnapshots");
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (juce::JSON::toString ((*reply)["names"], true), R"(["Sim reference A", "Sim reference B"])");
    auto names = listed ((*reply)["snapshots"]); // made in the same millisecond: either order
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (","), "Sim reference A,Sim reference B");

    // Each reference is a straight line in dB over log frequency through its 1 kHz level: A falls
    // 3 dB per octave from -62, B 2.4 dB from -58. For A, 20 Hz gives -62 + 3·5.644 ≈ -45.07 dB
    // and 24 kHz gives -62 - 3·4.585 ≈ -75.75 dB.
    const struct
    {
        const char* name;
        double at20Hz, atNyquist, lufsI, lufsS, truePeak, rms;
    } cases[] = {
        // 20 Hz lies log2(50) octaves below 1 kHz, 24 kHz log2(24) above.
        { "Sim reference A", -62 + 3 * std::log2 (50.0), -62 - 3 * std::log2 (24.0), -16, -15, 0.5, 0.11 },
        { "Sim reference B", -58 + 2.4 * std::log2 (50.0), -58 - 2.4 * std::log2 (24.0), -12, -11, 0.79, 0.17 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Snapshot s;
        ASSERT_TRUE (rig.store.load (c.name, s));
        ASSERT_EQ (s.spectrum.size(), 4097u);
        EXPECT_NEAR (s.spectrum[0], c.at20Hz, 1e-4);  // 0 Hz is flat at the 20 Hz level
        EXPECT_NEAR (s.spectrum[3], c.at20Hz, 1e-4);  // 17.6 Hz too
        // With 4097 points at 48 kHz the bins are 24000/4096 ≈ 5.86 Hz apart, so bin 4096 is the
        // 24 kHz Nyquist.
        EXPECT_NEAR (s.spectrum[4096], c.atNyquist, 1e-4);
        // Bin 100 (about 586 Hz) checks that the left space curve runs 3 dB below the spectrum.
        EXPECT_NEAR (s.spaceL[100], s.spectrum[100] - 3, 1e-4);
        EXPECT_EQ (s.spaceR, s.spaceL);
        EXPECT_EQ (s.sampleRate, 48000.0); // no analyser yet
        EXPECT_EQ (s.block, 8192);
        EXPECT_FLOAT_EQ (s.lufsI, (float) c.lufsI);
        EXPECT_FLOAT_EQ (s.lufsS, (float) c.lufsS);
        EXPECT_FLOAT_EQ (s.lra, 5.0f);
        EXPECT_FLOAT_EQ (s.truePeak, (float) c.truePeak);
        EXPECT_FLOAT_EQ (s.peak, (float) c.truePeak);
        EXPECT_FLOAT_EQ (s.rms, (float) c.rms);
        EXPECT_FLOAT_EQ (s.correlation, 0.6f);
        EXPECT_EQ (s.source, "built-in flat pink reference");
        // The creation stamp comes from the rig's clock, written as ISO 8601 with divider
        // characters, so both references carry the same time.
        EXPECT_EQ (s.created, rig.clock.localTime.toISO8601 (true));
    }
}

TEST (SnapshotFunctions, DeleteClearsTheReferenceOnlyWhenItNamesIt)
{
    const struct
    {
        juce::var name;
        const char* left;
        const char* reference;
    } cases[] = {
        { "Bass", "Mix", "Mix" },
        { "Mix", "Bass", "" },
        { "  Mix ", "Bass", "" }, // the reference is stored trimmed
        { "Nothing", "Bass,Mix", "Mix" },
        { {}, "Bass,Mix", "Mix" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toString());
        CaptureRig rig;
        saveFlat (rig, "Bass", "2026-01-01T00:00:00.000+00:00", -50);
        saveFlat (rig, "Mix", "2026-01-02T00:00:00.000+00:00", -40);
        rig.host.processor->setReferenceSnapshot ("Mix");
        // Pushing makes the rig take up the processor's reference, checked on the next line before
        // anything is deleted.
        rig.push();
        EXPECT_EQ (rig.reference.name(), "Mix");

        // An empty object is built first, so the void case still sends an object, only without
        // "name".
        auto argument = object ({});
        if (! c.name.isVoid())
            argument.getDynamicObject()->setProperty ("name", c.name);
        const auto state = rig.call ("velorinSnapshotDelete", argument);
        ASSERT_TRUE (state.has_value());
        EXPECT_EQ (listed (*state).joinIntoString (","), c.left);
        EXPECT_EQ ((*state)["wanted"].toString(), c.reference);
        EXPECT_EQ (rig.host.processor->getReferenceSnapshot(), c.reference);
        // A second push carries the processor's reference into the rig's state, where "active"
        // must agree with what delete left.
        rig.push();
        EXPECT_EQ (rig.state()["active"].toString(), c.reference);
    }
}

TEST (SnapshotFunctions, RenameCarriesTheReferenceAlong)
{
    const struct
    {
        const char* name;
        const char* newName;
        const char* files;
        const char* reference;
    } cases[] = {
        { "Mix", "  Master ", "Bass,Master", "Master" },
        { " Mix", "Master", "Bass,Master", "Master" },
        { "Bass", "Low end", "Low end,Mix", "Mix" },
        { "Mix", "   ", "Bass,Mix", "Mix" },        // a blank new name renames nothing
        { "Nothing", "Other", "Bass,Mix", "Mix" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureRig rig;
        saveFlat (rig, "Bass", "2026-01-01T00:00:00.000+00:00", -50);
        saveFlat (rig, "Mix", "2026-01-02T00:00:00.000+00:00", -40);
        rig.host.processor->setReferenceSnapshot ("Mix");
        rig.push();

        const auto state = rig.call ("velorinSnapshotRename", object ({ { "name", c.name }, { "newName", c.newName } }));
        ASSERT_TRUE (state.has_value());
        auto names = listed (*state);
        names.sort (false);
        EXPECT_EQ (names.joinIntoString (","), c.files);
        EXPECT_EQ (rig.host.processor->getReferenceSnapshot(), c.reference);
        rig.push();
        EXPECT_EQ (rig.state()["active"].toString(), c.reference);
        // Bin 10 still at Mix's -40 dB shows the reference keeps its spectrum whether its name
        // changes or not.
        EXPECT_NEAR (rig.reference.snapshot().spectrum[10], -40.0f, 1e-6) << "the reference's content changed";
    }
}

TEST (SnapshotFunctions, TheListIsReadAgainOnlyWhenAskedOrAfterOwnChanges)
{
    CaptureRig rig;
    saveFlat (rig, "Bass", "2026-01-01T00:00:00.000+00:00", -50);
    EXPECT_EQ (listed (rig.state()).joinIntoString (","), "Bass");

    // This save goes to the store directly, bypassing the functions, so the next state() still
    // shows only "Bass" until velorinSnapshots reads the folder again.
    saveFlat (rig, "Made elsewhere", "2026-01-03T00:00:00.000+00:00", -50);
    EXPECT_EQ (listed (rig.state()).joinIntoString (","), "Bass");
    EXPECT_EQ (listed (*rig.call ("velorinSnapshots")).joinIntoString (","), "Bass,Made elsewhere");

    const auto state = *rig.call ("velorinSnapshots");
    // The key order of the state and of each list entry is compared exactly, not only the set of
    // keys.
    EXPECT_EQ (keysOf (state).joinIntoString (","), "list,active,wanted,capturing,name,progress,waiting,source,error");
    EXPECT_EQ (keysOf (state["list"][0]).joinIntoString (","), "name,created,lufsI,lufsS,lra,truePeak,corr,rms,peak,source");
}
} // namespace
