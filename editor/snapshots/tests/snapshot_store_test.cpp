// The snapshot files in a real temporary folder: their exact bytes, file
// names, finding, renaming and deleting.
#include "FloatBase64.h"
#include "SnapshotStore.h"
#include "SpectrumCurves.h"
#include "TempFolder.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Gives a three-point spectrum and a fixed default creation stamp, so only the name differs
// between snapshots unless a test sets more.
Snapshot snapshotNamed (const juce::String& name, const juce::String& created = "2026-01-01T00:00:00")
{
    Snapshot s;
    s.name = name;
    s.created = created;
    s.spectrum = { -10.0f, -20.0f, -30.0f };
    return s;
}

void writeText (const juce::File& file, const juce::String& text)
{
    // Writes without a Unicode header and with CR LF line ends, the way the store's own files are
    // expected to look.
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\r\n"));
}

juce::StringArray fileNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    // Sorted with case counted, so the comparison does not depend on the order the file system
    // returns.
    names.sort (false);
    return names;
}

juce::StringArray listedNames (const SnapshotStore& store)
{
    juce::StringArray names;
    // The store's list order is kept as given, so tests can check how list() orders snapshots.
    for (const auto& s : store.list())
        names.add (s.name);
    return names;
}
} // namespace

TEST (SnapshotStore, FileHoldsTheKeysInOrderWithCrLfAndReadsBackExactly)
{
    TempFolder temp;
    SnapshotStore store (temp.root().getChildFile ("snapshots"));

    Snapshot s = snapshotNamed ("Mix", "2026-03-04T05:06:07");
    s.sampleRate = 44100;
    s.block = 4096;
    // A -140 floor, a value of many digits and a tiny 1e-7 test that each float survives the trip
    // through text unchanged.
    s.spectrum = { -140.0f, 0.1f, -3.3333333f, 1.0e-7f };
    s.spaceL = { 1.0f };
    s.spaceR = {};
    s.lufsI = -14.123456f;
    s.lufsS = -9.87654321f;
    s.lra = 5.5f;
    s.truePeak = 1.0000001f;
    s.rms = 1.234567e-6f;
    s.peak = 0.987654f;
    s.correlation = -0.333333343f;
    s.source = "10 s of what was playing";
    ASSERT_TRUE (store.save (s));

    const auto file = temp.root().getChildFile ("snapshots/Mix.json");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("{\r\n")) << "no byte-order mark, multi-line layout";
    EXPECT_TRUE (text.endsWith ("}\r\n"));
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CR LF";
    // A one-float curve is stored as a base64 string, and an empty curve as an empty string rather
    // than a missing key.
    EXPECT_TRUE (text.contains ("\"spaceL\": \"AACAPw==\"")) << text;
    EXPECT_TRUE (text.contains ("\"spaceR\": \"\""));

    // Each key must appear after the one before it; a missing key gives -1 from indexOf and fails
    // the EXPECT_GT.
    int last = -1;
    for (const char* key : { "name", "created", "sampleRate", "block", "spectrum", "spaceL", "spaceR", "lufsI",
                             "lufsS", "lra", "truePeak", "rms", "peak", "correlation", "source" })
    {
        const int at = text.indexOf ("\"" + juce::String (key) + "\":");
        EXPECT_GT (at, last) << key;
        last = at;
    }

    Snapshot back;
    ASSERT_TRUE (store.load ("Mix", back));
    EXPECT_EQ (back.name, s.name);
    EXPECT_EQ (back.created, s.created);
    EXPECT_EQ (back.sampleRate, s.sampleRate);
    EXPECT_EQ (back.block, s.block);
    EXPECT_EQ (back.spectrum, s.spectrum);
    EXPECT_EQ (back.spaceL, s.spaceL);
    EXPECT_TRUE (back.spaceR.empty());
    // Exact equality, not a tolerance: every measurement must read back as the same float it was
    // saved as.
    for (auto [a, b] : { std::pair { back.lufsI, s.lufsI }, { back.lufsS, s.lufsS }, { back.lra, s.lra },
                         { back.truePeak, s.truePeak }, { back.rms, s.rms }, { back.peak, s.peak },
                         { back.correlation, s.correlation } })
        EXPECT_EQ (a, b);
    EXPECT_EQ (back.source, s.source);
}

TEST (SnapshotStore, MissingKeysTakeTheDefaults)
{
    Snapshot s;
    ASSERT_TRUE (snapshotFromVar (juce::JSON::parse (R"({"name": "n", "spectrum": "AAAAAAAAAAAAAAAA"})"), s));
    EXPECT_EQ (s.sampleRate, 48000);
    EXPECT_EQ (s.block, 8192);
    EXPECT_EQ (s.lufsI, -100.0f);
    EXPECT_EQ (s.lufsS, -100.0f);
    EXPECT_EQ (s.peak, 0.0f);
    EXPECT_EQ (s.created, "");

    Snapshot untouched = snapshotNamed ("keep");
    // Input that is not an object is refused, and the snapshot passed in keeps its earlier fields.
    EXPECT_FALSE (snapshotFromVar (juce::var ("text"), untouched));
    EXPECT_EQ (untouched.name, "keep");
}

TEST (SnapshotStore, FileNamesStayInsideTheFolder)
{
    TempFolder temp;
    SnapshotStore store (temp.root());
    const juce::String seventy = juce::String::repeatedString ("x", 70);
    // Repeats one UTF-8 character n times, so the cases below can count characters and bytes
    // separately.
    const auto times = [] (const char* utf8, int n) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), n); };

    // The file name is cut to 64 characters, and further to whole characters
    // when those take more than 250 bytes, which with ".json" is all a file
    // system takes.
    struct Case { juce::String name; juce::String fileName; };
    const Case cases[] = {
        { "Mix: take 2?", "Mix take 2" },
        { "   Mix: take 2?  ", "Mix take 2" },
        { "~Mix", "~Mix" },
        { ". .Mix", "Mix" }, // not hidden
        { "..", "" },
        { "a/b\\c", "abc" },
        { seventy, juce::String::repeatedString ("x", 64) },
        { times ("\xc3\xa9", 70), times ("\xc3\xa9", 64) },
        { times ("\xf0\x9f\x8e\xb9", 58), times ("\xf0\x9f\x8e\xb9", 58) },
        { times ("\xf0\x9f\x8e\xb9", 64), times ("\xf0\x9f\x8e\xb9", 62) },
        { "x" + times ("\xf0\x9f\x8e\xb9", 63), "x" + times ("\xf0\x9f\x8e\xb9", 62) },
        { "  ", "" },
        { "???", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SnapshotStore::fileNameFor (c.name), c.fileName) << c.name;
        // A name that leaves no file name cannot be saved; the remaining checks are skipped for
        // it.
        if (c.fileName.isEmpty())
        {
            EXPECT_FALSE (store.save (snapshotNamed (c.name))) << c.name;
            continue;
        }
        ASSERT_TRUE (store.save (snapshotNamed (c.name))) << c.name;
        const auto file = store.fileFor (c.name);
        // Slashes and backslashes are stripped, so no name reaches a subfolder.
        EXPECT_EQ (file.getParentDirectory(), temp.root()) << c.name;
        EXPECT_EQ (file.getFileName(), c.fileName + ".json");
        EXPECT_TRUE (file.existsAsFile()) << c.name;
        Snapshot back;
        EXPECT_TRUE (store.load (c.name, back)) << c.name;
    }
    // Finding by the full name, forbidden characters included, reaches the file made from the
    // cleaned name.
    EXPECT_TRUE (store.find ("Mix: take 2?").existsAsFile());
    // The list shows the name stored inside the file, not the file name, so "~Mix" and ". .Mix"
    // appear as given.
    EXPECT_TRUE (listedNames (store).contains ("~Mix"));
    EXPECT_TRUE (listedNames (store).contains (". .Mix"));

    // Two names with one file name share the file: the last save wins.
    ASSERT_TRUE (store.save (snapshotNamed ("A:B")));
    ASSERT_TRUE (store.save (snapshotNamed ("AB")));
    Snapshot shared;
    ASSERT_TRUE (store.load ("A:B", shared));
    // Loading "A:B" opens AB.json through its file name and returns what is inside, the snapshot
    // named "AB".
    EXPECT_EQ (shared.name, "AB");
}

TEST (SnapshotStore, ListsValidFilesByCreationTimeAndFindsByInnerName)
{
    TempFolder temp;
    SnapshotStore store (temp.root());
    ASSERT_TRUE (store.save (snapshotNamed ("late", "2026-05-01")));
    ASSERT_TRUE (store.save (snapshotNamed ("early", "2026-01-01")));
    ASSERT_TRUE (store.save (snapshotNamed ("undated", "")));

    const auto spectrum = floatsToBase64 (std::vector<float> { 1, 2, 3 }.data(), 3);
    // Each file below is invalid in one way (block 0, a short or undecodable spectrum, no name, a
    // blank name, text that is not JSON), except number.json and hand renamed.json, which are
    // valid.
    writeText (temp.root().getChildFile ("block0.json"), R"({"name": "block0", "block": 0, "spectrum": ")" + spectrum + "\"}");
    writeText (temp.root().getChildFile ("short.json"), R"({"name": "short", "spectrum": "AAAAAAAAAAA="})");
    writeText (temp.root().getChildFile ("broken64.json"), R"({"name": "broken64", "spectrum": "not base64"})");
    writeText (temp.root().getChildFile ("noname.json"), R"({"spectrum": ")" + spectrum + "\"}");
    writeText (temp.root().getChildFile ("blank.json"), R"({"name": "", "spectrum": ")" + spectrum + "\"}");
    writeText (temp.root().getChildFile ("number.json"), R"({"name": 5, "created": "2026-03-01", "spectrum": ")" + spectrum + "\"}");
    writeText (temp.root().getChildFile ("garbage.json"), "{ not json");
    writeText (temp.root().getChildFile ("hand renamed.json"), R"({"name": "Original", "created": "2026-04-01", "spectrum": ")" + spectrum + "\"}");

    // The order follows "created" as text: the empty stamp first, then 2026-01-01, -03-01, -04-01
    // and -05-01. The numeric name 5 is listed as the string "5", and every invalid file is left
    // out.
    EXPECT_EQ (listedNames (store), juce::StringArray ({ "undated", "early", "5", "Original", "late" }));

    // Found through the name inside, once its own file does not exist.
    EXPECT_EQ (store.find ("Original").getFileName(), "hand renamed.json");
    Snapshot found;
    EXPECT_TRUE (store.load ("Original", found));
    // With nothing found, find still returns the path the name would be saved under, which does
    // not exist.
    EXPECT_EQ (store.find ("Missing").getFileName(), "Missing.json");
    EXPECT_FALSE (store.find ("Missing").exists());

    // Invalid files are not listed, but can be deleted by their inner name.
    EXPECT_TRUE (store.remove ("broken64"));
    EXPECT_FALSE (temp.root().getChildFile ("broken64.json").exists());

    // A blank or missing name matches nothing: it must not take the first file
    // without a name with it.
    for (const char* blank : { "", "   " })
    {
        // Neither a blank nor a whitespace-only name may match noname.json or blank.json, which
        // the checks after the loop confirm are still there.
        EXPECT_FALSE (store.remove (blank));
        Snapshot none;
        EXPECT_FALSE (store.load (blank, none));
        EXPECT_EQ (store.find (blank), juce::File());
    }
    EXPECT_TRUE (temp.root().getChildFile ("noname.json").existsAsFile());
    EXPECT_TRUE (temp.root().getChildFile ("blank.json").existsAsFile());
}

// Load, rename and delete find a snapshot by the name the list shows, in
// whatever file it lies.
TEST (SnapshotStore, EveryListedSnapshotCanBeLoadedRenamedAndDeleted)
{
    const struct
    {
        // Kept as raw JSON text so a case can store a number, a blank string or a name that cleans
        // to nothing.
        const char* nameInFile; // as JSON
        const char* shown;
    } cases[] = {
        { R"("???")", "???" },           // leaves no file name
        { "5", "5" },                    // a number
        { R"("  ")", "  " },
        { R"("Original")", "Original" }, // in a file renamed by hand
        { R"("Mix?")", "Mix?" },         // Mix.json, its own file, holds another snapshot
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        TempFolder temp;
        SnapshotStore store (temp.root());
        ASSERT_TRUE (store.save (snapshotNamed ("Mix", "2026-01-01")));
        const auto byHand = temp.root().getChildFile ("by hand.json");
        const auto spectrum = floatsToBase64 (std::vector<float> { 1, 2, 3 }.data(), 3);
        const auto text = "{\"name\": " + juce::String (c.nameInFile) + R"(, "created": "2026-02-02", "spectrum": ")" + spectrum + "\"}";
        writeText (byHand, text);
        // Mix, created 2026-01-01, lists before the hand-written file from 2026-02-02.
        ASSERT_EQ (listedNames (store), juce::StringArray ({ "Mix", c.shown }));

        Snapshot loaded;
        ASSERT_TRUE (store.load (c.shown, loaded));
        EXPECT_EQ (loaded.name, c.shown);
        EXPECT_EQ (loaded.created, "2026-02-02");

        // Renaming moves the snapshot into the new name's own file and removes "by hand.json",
        // leaving exactly two files.
        ASSERT_TRUE (store.rename (c.shown, "Renamed"));
        EXPECT_EQ (fileNames (temp.root()), juce::StringArray ({ "Mix.json", "Renamed.json" }));
        EXPECT_EQ (listedNames (store), juce::StringArray ({ "Mix", "Renamed" }));

        // The file is written again so remove has something to find by inner name; afterwards only
        // the two other files must remain. For "Mix?", Mix.json must survive even though "Mix?"
        // cleans to "Mix".
        writeText (byHand, text);
        EXPECT_TRUE (store.remove (c.shown));
        EXPECT_EQ (fileNames (temp.root()), juce::StringArray ({ "Mix.json", "Renamed.json" }));
    }
}

// A hidden file is a writer's temporary file, left by a crash or still being
// written by another instance.
TEST (SnapshotStore, HiddenFilesAreNoSnapshots)
{
    TempFolder temp;
    SnapshotStore store (temp.root());
    ASSERT_TRUE (store.save (snapshotNamed ("Mix")));
    // The dotted name ends in ".json" yet holds a valid snapshot named "Mix"; listing it would
    // show Mix twice.
    writeText (temp.root().getChildFile (".Mix_temp5f3a2c1d.json"), juce::JSON::toString (snapshotToVar (snapshotNamed ("Mix"))));
    writeText (temp.root().getChildFile (".Other.json"), juce::JSON::toString (snapshotToVar (snapshotNamed ("Other"))));

    EXPECT_EQ (listedNames (store), juce::StringArray ("Mix"));
    Snapshot none;
    // Other.json does not exist and the hidden .Other.json is not scanned, so loading by that name
    // fails.
    EXPECT_FALSE (store.load ("Other", none));
}

// Only a regular file of a size a snapshot can have is read: a FIFO would
// block the listing for ever, a file of hundreds of megabytes stall it.
TEST (SnapshotStore, PassesOverFilesNoSnapshotCanBe)
{
    TempFolder temp;
    juce::StringArray notes;
    // The second argument receives one line for each file passed over, collected here to check the
    // wording.
    SnapshotStore store (temp.root(), [&notes] (const juce::String& line) { notes.add (line); });
    ASSERT_TRUE (store.save (snapshotNamed ("Mix")));
    const auto text = juce::JSON::toString (snapshotToVar (snapshotNamed ("Padded"))).toStdString();
    ASSERT_TRUE (makeFifo (temp.root().getChildFile ("pipe.json")));
    // Padded to 4194305 bytes, one more than the 4194304-byte limit the note names.
    ASSERT_TRUE (writePadded (temp.root().getChildFile ("big.json"), text, 4 * 1024 * 1024 + 1));

    EXPECT_EQ (listedNames (store), juce::StringArray ("Mix"));
    notes.sort (false);
    // Sorted because the folder may be read in any order.
    EXPECT_EQ (notes, juce::StringArray ({ "snapshot file big.json passed over: larger than the 4194304 bytes such a file can have",
                                           "snapshot file pipe.json passed over: not a regular file" }));
    Snapshot none;
    EXPECT_FALSE (store.load ("Padded", none));
    // The FIFO is not opened, so this call returns instead of blocking.
    EXPECT_FALSE (store.load ("pipe", none));
}

TEST (SnapshotStore, Renames)
{
    TempFolder temp;
    SnapshotStore store (temp.root());

    ASSERT_TRUE (store.save (snapshotNamed ("mix", "2026-02-02")));
    // Only the case changes, yet exactly one file must remain, as the check after this line
    // demands.
    EXPECT_TRUE (store.rename ("mix", "Mix"));
    EXPECT_EQ (fileNames (temp.root()), juce::StringArray ({ "Mix.json" })) << "a change of case keeps one file";
    Snapshot renamed;
    ASSERT_TRUE (store.load ("Mix", renamed));
    EXPECT_EQ (renamed.name, "Mix");
    EXPECT_EQ (renamed.created, "2026-02-02");

    // The new name is trimmed before it is stored and before the file name is made.
    EXPECT_TRUE (store.rename ("Mix", "  Master  "));
    EXPECT_EQ (fileNames (temp.root()), juce::StringArray ({ "Master.json" }));
    ASSERT_TRUE (store.load ("Master", renamed));
    EXPECT_EQ (renamed.name, "Master");

    EXPECT_TRUE (store.rename ("Master", "Master")) << "the same name keeps its file";
    EXPECT_EQ (fileNames (temp.root()), juce::StringArray ({ "Master.json" }));

    // A blank name and one that cleans to no file name are both refused, and the old file stays.
    for (const char* refused : { "   ", "?:*" })
        EXPECT_FALSE (store.rename ("Master", refused));
    EXPECT_FALSE (store.rename ("Nothing", "Other"));
    EXPECT_EQ (fileNames (temp.root()), juce::StringArray ({ "Master.json" }));

    // Onto another stored snapshot: that one is replaced.
    ASSERT_TRUE (store.save (snapshotNamed ("Other", "2026-09-09")));
    // Renaming onto an existing snapshot replaces it, and the moved snapshot keeps its own
    // creation stamp, 2026-02-02.
    EXPECT_TRUE (store.rename ("Master", "Other"));
    EXPECT_EQ (fileNames (temp.root()), juce::StringArray ({ "Other.json" }));
    ASSERT_TRUE (store.load ("Other", renamed));
    EXPECT_EQ (renamed.created, "2026-02-02");

    // A hand-renamed file moves to the new name's file.
    writeText (temp.root().getChildFile ("by hand.json"), juce::JSON::toString (snapshotToVar (snapshotNamed ("Inner"))));
    // Found through its inner name, the hand-written file moves to Outer.json instead of being
    // rewritten in place.
    EXPECT_TRUE (store.rename ("Inner", "Outer"));
    EXPECT_EQ (fileNames (temp.root()), juce::StringArray ({ "Other.json", "Outer.json" }));
}

TEST (SpectrumCurves, ResampleSpectrum)
{
    std::vector<float> source (4097);
    // A ramp of -0.01 dB per bin makes each output show which source bin or point between bins it
    // came from.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = -(float) i * 0.01f;
    std::vector<float> out;

    // 8192 points onto 4096 at one rate: every second source bin.
    SpectrumCurves::resampleSpectrum (source, 48000, 8192, out, 2049, 48000, 4096, 0);
    ASSERT_EQ (out.size(), 2049u);
    for (size_t i : { 0u, 1u, 100u, 2048u })
        EXPECT_FLOAT_EQ (out[i], source[2 * i]) << i;

    // Above the source's top the last value repeats; halfway between bins interpolates.
    SpectrumCurves::resampleSpectrum (source, 24000, 8192, out, 4097, 48000, 8192, 0);
    EXPECT_FLOAT_EQ (out[4096], source[4096]);
    EXPECT_FLOAT_EQ (out[2048], source[4096]);
    // A 16384-point target has bins 2.93 Hz apart, so target bin 3 lies at 8.79 Hz, halfway
    // between source bins 1 and 2.
    SpectrumCurves::resampleSpectrum (source, 48000, 8192, out, 8193, 48000, 16384, 0);
    EXPECT_NEAR (out[3], (source[1] + source[2]) / 2, 1e-5);

    // Tilt around 1 kHz: bins that fall on 2000 Hz and 500 Hz with a flat source.
    const std::vector<float> flat (4097, -20.0f);
    // A 48000-point target at 48 kHz puts bin k at k Hz, so bins 2000 and 500 lie one octave above
    // and one below 1 kHz, shifted by +3 and -3 dB.
    SpectrumCurves::resampleSpectrum (flat, 48000, 8192, out, 4097, 48000, 48000, 3.0f);
    EXPECT_FLOAT_EQ (out[2000], -17.0f);
    EXPECT_FLOAT_EQ (out[500], -23.0f);
    EXPECT_FLOAT_EQ (out[1], -20.0f) << "no tilt at 1 Hz";
    // 2 Hz lies log2(2/1000) ≈ -8.97 octaves from 1 kHz, so the expected value is about -20 - 26.9
    // = -46.9 dB.
    EXPECT_FLOAT_EQ (out[2], -20.0f + 3.0f * (float) std::log2 (2.0 / 1000.0));
    EXPECT_FLOAT_EQ (out[0], -20.0f);

    // Nothing to map from: the floor.
    struct Bad { std::vector<float> source; double sourceRate; int sourceBlock; double targetRate; int targetBlock; };
    // Each bad input (a one-point source, a zero source rate or block, a negative target rate, a
    // zero target block) must fill the whole output with the -140 dB floor.
    for (const auto& b : { Bad { { -1.0f }, 48000, 8192, 48000, 8192 }, Bad { flat, 0, 8192, 48000, 8192 },
                           Bad { flat, 48000, 0, 48000, 8192 }, Bad { flat, 48000, 8192, -1, 8192 },
                           Bad { flat, 48000, 8192, 48000, 0 } })
    {
        SpectrumCurves::resampleSpectrum (b.source, b.sourceRate, b.sourceBlock, out, 5, b.targetRate, b.targetBlock, 3.0f);
        EXPECT_EQ (out, std::vector<float> (5, -140.0f));
    }
}

TEST (SpectrumCurves, BandEnergy)
{
    // 256 points at 48 kHz: bins 187.5 Hz apart; the lowest band centres lie below bin 1.
    const std::vector<float> coarse (129, -30.0f);
    // Bands are twelfth octaves from 20 Hz: a frequency f falls in band floor(12·log2(f/20)).
    auto bands = SpectrumCurves::bandEnergy (coarse.data(), coarse.size(), 48000, 256);
    // No bin falls in these bands and their centres lie below bin 1, so they stay at the -140
    // floor.
    EXPECT_EQ (bands[0], -140.0f);
    EXPECT_EQ (bands[20], -140.0f);
    // A band holding bins sums their power: bins 1 (187.5 Hz) lies in band
    // floor(12 log2(187.5/20)) = 38, alone.
    EXPECT_NEAR (bands[38], -30.0f, 1e-4);

    // 8192 points: the lowest bands hold no bin and interpolate at their centre.
    std::vector<float> fine (4097);
    for (size_t i = 0; i < fine.size(); ++i)
        fine[i] = -(float) i;
    bands = SpectrumCurves::bandEnergy (fine.data(), fine.size(), 48000, 8192);
    // The centre of band 0 is 20·2^(1/24) ≈ 20.58 Hz, about 3.51 bins at 5.86 Hz apiece; since bin
    // i holds -i dB, interpolation gives about -3.51.
    const double centre = 20.0 * std::pow (2.0, 0.5 / 12.0) / (48000.0 / 8192.0);
    EXPECT_NEAR (bands[0], -centre, 1e-4);
    // Two bins in one band of equal level: 3 dB above each.
    const std::vector<float> level (4097, -50.0f);
    bands = SpectrumCurves::bandEnergy (level.data(), level.size(), 48000, 8192);
    EXPECT_NEAR (bands[0], -50.0f, 1e-4) << "between two bins of equal level";
    int binsInBand110 = 0;
    // Counts the bins whose frequency falls in band 110, so the expected sum of n equal bins is
    // -50 + 10·log10(n) dB.
    for (int i = 1; i < 4097; ++i)
        binsInBand110 += (int) std::floor (12.0 * std::log2 (i * 48000.0 / 8192.0 / 20.0)) == 110;
    EXPECT_NEAR (bands[110], -50.0f + 10.0f * (float) std::log10 ((double) binsInBand110), 1e-3) << "bins sum their power";
    // Band 120 starts at 20·2^10 = 20480 Hz; the bins above 20 kHz are not summed into it, so it
    // shows the plain -50.
    EXPECT_NEAR (bands[120], -50.0f, 1e-4) << "above 20 kHz no bin counts";
}
