// "velorinDebug" with real files: the page's trace lines, the dump's folder,
// state.json and trace.txt of an editor that sits in no window, a folder that
// cannot be made, and opening a dump's folder without a shell.
#include "CallAtOnce.h"
#include "CaptureRig.h"
#include "DebugDump.h"
#include "DebugState.h"
#include "DistinctMeters.h"
#include "DoNothing.h"
#include "IdleExperiment.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The core's own dump, reached through "velorinDebug".
struct DebugRig : CaptureRig
{
    // The folder the tests expect the core's dump to write into: folderIn applied to the rig's
    // temporary root.
    juce::File debugFolder = DebugDump::folderIn (temp.root());

    juce::var debug (const juce::var& argument) { return callAtOnce (functions, "velorinDebug", { argument }); }
};

// For a dump of the test's own, apart from the core's.
juce::var noState (const juce::var&) { return {}; }
// With noState, these let a test build a DebugDump of its own with no state and no bridge log.
juce::StringArray noBridgeLines() { return {}; }

TEST (DebugFunction, TraceLinesAndUnknownActions)
{
    DebugRig rig;
    // Only the time of day shows in the trace lines checked here.
    rig.clock.localTime = juce::Time (2026, 8, 5, 9, 3, 7, 0, true);
    const struct
    {
        juce::var argument;
        juce::var reply;
        // Each case gives the argument, the expected reply and the trace line it should add.
        const char* traceLine; // nullptr: none added
    } cases[] = {
        { object ({ { "action", "trace" }, { "line", "card opened" } }), true, "09:03:07 page    card opened" },
        { object ({ { "action", "trace" } }), true, "09:03:07 page    " },
        { object ({ { "action", "Dump" } }), "Unknown action: Dump", nullptr },
        { object ({ { "action", "TRACE" }, { "line", "x" } }), "Unknown action: TRACE", nullptr },
        { juce::var(), "Unknown action: ", nullptr },
        { "dump", "Unknown action: ", nullptr },
    };
    // "Dump" and "TRACE" show that actions match case-sensitively. A void or string argument has
    // no "action" key, so it gives an empty action and an empty suffix.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.argument, true));
        const auto before = rig.trace.lines().size();
        EXPECT_EQ (rig.debug (c.argument), c.reply);
        if (c.traceLine != nullptr)
            EXPECT_EQ (rig.trace.lines().back(), c.traceLine);
        else
            EXPECT_EQ (rig.trace.lines().size(), before);
    }
    // None of the cases was a dump, so no debug folder was ever made.
    EXPECT_FALSE (rig.debugFolder.exists());
}

TEST (DebugFunction, ADumpWithoutAWindowWritesTheStateAndTheTrace)
{
    DebugRig rig;
    rig.host.processor->setInstanceName ("Lead");
    rig.push();
    rig.trace.append ("first");
    // juce::Time counts months from 0, so month 7 with day 5 gives the "0805" in the folder name
    // below.
    rig.clock.localTime = juce::Time (2026, 7, 5, 14, 5, 9, 0, true);

    // No "page" key is given, so the dump receives void for the page.
    const auto reply = rig.debug (object ({ { "action", "dump" } }));
    const auto dir = rig.debugFolder.getChildFile ("20260805-140509-Lead");
    EXPECT_EQ (juce::JSON::toString (reply, true),
               juce::JSON::toString (object ({ { "ok", true }, { "dir", dir.getFullPathName() },
                                               { "files", juce::Array<juce::var> { "state.json", "trace.txt" } },
                                               { "screenshot", false } }), true));
    EXPECT_EQ (namesIn (dir), juce::StringArray ("state.json", "trace.txt"));
    EXPECT_EQ (rig.trace.lines().back(), "14:05:09 debug dump -> " + dir.getFullPathName());

    const auto state = juce::JSON::parse (dir.getChildFile ("state.json").loadFileAsString());
    EXPECT_EQ (keysOf (state).joinIntoString (","),
               "version,format,host,os,sampleRate,blockSize,instance,refPeer,refSnapshot,refSource,peers,snapshots,"
               "live,experiment,hostCostMs,hostMetersMs,hostSpectrumMs,hostPeersMs,transport,meters,scope,page,parameters");
    EXPECT_EQ (keysOf (state["meters"]).joinIntoString (","),
               "rmsL,rmsR,peakL,peakR,corr,refActive,refRms,refCorr,refLowCorr,refLowSum,refLowBandSum,"
               "refLowBandLevel,truePeak,clips,lufsM,lufsS,lufsI,lra,matchGain");
    EXPECT_EQ (keysOf (state["scope"]).joinIntoString (","),
               "windowMs,windowBeats,windowBars,anchorBeat,trigger,anBlock,anRefreshMs,showPeers");
    EXPECT_EQ (keysOf (state["transport"]).joinIntoString (","), "playing,bpm,ppq,barStart,sigNum,sigDen");
    EXPECT_EQ (state["version"].toString(), "0.1.0");
    EXPECT_EQ (state["instance"].toString(), "Lead");
    EXPECT_EQ (state["peers"]["self"]["name"].toString(), "Lead");
    // The rig's host block size is expected here.
    EXPECT_EQ ((int) state["blockSize"], 480);
    EXPECT_TRUE (state["page"].isVoid()) << "page absent: null";
    // No reference: the meter event would say false and "none".
    EXPECT_EQ (state["meters"]["refActive"], juce::var (0));
    // refSource is written as a number, 0 when there is no reference.
    EXPECT_EQ (state["refSource"], juce::var (0));
    EXPECT_EQ (keysOf (state["snapshots"]).joinIntoString (","), "list,active,wanted,capturing,name,progress,waiting,source,error");
    EXPECT_EQ (state["experiment"]["phase"].toString(), IdleExperiment::idleStatus()["phase"].toString());

    juce::StringArray parameterIds;
    // The cast reaches juce::AudioProcessor's parameter list, since the processor's own
    // getParameters returns an object looked up by ID (used below).
    for (auto* p : static_cast<juce::AudioProcessor&> (*rig.host.processor).getParameters())
        parameterIds.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID());
    EXPECT_EQ (keysOf (state["parameters"]), parameterIds);
    EXPECT_EQ (state["parameters"]["hp.freq"].toString(),
               rig.host.processor->getParameters().getParameter ("hp.freq")->getCurrentValueAsText());

    // The line was stamped 14:05:00, before localTime moved to 14:05:09. The expected bytes end in
    // CR LF even though traceText joins its lines with "\n".
    EXPECT_EQ (bytesOf (dir.getChildFile ("trace.txt")), "editor  14:05:00 first\r\n");

    // The page's own object goes in as it came.
    rig.debug (object ({ { "action", "dump" }, { "page", object ({ { "tab", "key" }, { "n", 3 } }) } }));
    // The same second gives the same folder name, so the second dump rewrites state.json and
    // trace.txt in the folder of the first.
    const auto again = juce::JSON::parse (dir.getChildFile ("state.json").loadFileAsString());
    EXPECT_EQ (juce::JSON::toString (again["page"], true), R"({"tab": "key", "n": 3})");
    // trace.txt now holds the first dump's "debug dump ->" line, which was appended after that
    // dump's files were written.
    EXPECT_TRUE (bytesOf (dir.getChildFile ("trace.txt")).find ("debug dump -> ") != std::string::npos);
}

// The state's meters and transport as whole text, for a snapshot whose every
// field differs, on a host playing 7/8 at 96 bpm.
TEST (DebugFunction, TheStateWritesTheMetersAndTheTransportAsText)
{
    DebugRig rig;
    // At 7/8 a bar is 7 * 4 / 8 = 3.5 quarter notes, so ppq 4.8 falls in the bar that starts at
    // 3.5, the barStart expected below.
    rig.transportAt (4.8, true, 7, 8, 96);
    // The empty snapshots function makes the "snapshots" key void.
    const auto state = makeDebugState ({ *rig.host.processor, rig.identity, {}, rig.share.bridge(), rig.core.experiment,
                                         rig.ticker, rig.scope, rig.spectrum.settings(), distinctMeters() },
                                       {});
    // The meter snapshot's fields all differ, so any swapped field shows up in the text; clips is
    // written as a double (17.0).
    EXPECT_EQ (juce::JSON::toString (state["meters"], true),
               R"({"rmsL": 0.5, "rmsR": 1.5, "peakL": 2.5, "peakR": 3.5, "corr": -0.25, "refActive": 1, )"
               R"("refRms": 4.5, "refCorr": -0.75, "refLowCorr": 0.125, "refLowSum": -6.5, )"
               R"("refLowBandSum": [-7.5, -8.5, -9.5], "refLowBandLevel": [-10.5, -11.5, -12.5], )"
               R"("truePeak": 16.5, "clips": 17.0, "lufsM": -18.5, "lufsS": -19.5, "lufsI": -20.5, "lra": 21.5, )"
               R"("matchGain": 13.5})");
    EXPECT_EQ (juce::JSON::toString (state["transport"], true),
               R"({"playing": true, "bpm": 96.0, "ppq": 4.8, "barStart": 3.5, "sigNum": 7, "sigDen": 8})");
}

// Whole lines in byte order: the bridge's first, each group by time of day.
// A bridge of the test's own lines, since the real one stamps the time it ran.
TEST (DebugFunction, TheTraceFilePutsTheBridgeLinesFirst)
{
    DebugRig rig;
    rig.trace.append ("first");
    // The bridge log gives "23:59:58 connected" before "00:00:01 get_tracks ok", but the byte sort
    // puts "00:00:01" first. "bridge" sorts before "editor", so both bridge lines come before the
    // editor's.
    DebugDump withBridgeLines { { rig.debugFolder, rig.clock, rig.trace, [] { return juce::String ("Lead"); }, noState,
                                  [] { return juce::StringArray { "23:59:58 connected", "00:00:01 get_tracks ok" }; },
                                  DoNothing::noPicture } };
    const auto dir = juce::File (withBridgeLines.writeDump ({})["dir"].toString());
    EXPECT_EQ (bytesOf (dir.getChildFile ("trace.txt")),
               "bridge  00:00:01 get_tracks ok\r\n"
               "bridge  23:59:58 connected\r\n"
               "editor  14:05:00 first\r\n");
}

TEST (DebugFunction, TheTraceFileHoldsTheNewest600EditorLinesOrOneEmptyLine)
{
    DebugRig rig;
    // Each call makes a dump and returns its trace.txt as bytes.
    const auto written = [&rig]
    { return bytesOf (juce::File (rig.debug (object ({ { "action", "dump" } }))["dir"].toString()).getChildFile ("trace.txt")); };

    // An empty trace still writes one empty line.
    EXPECT_EQ (written(), "\r\n");

    // A second rig, so that the first rig's "debug dump ->" line does not count toward the 600.
    DebugRig full;
    // The lines "001" to "601", zero-padded so each one is three characters.
    for (int i = 1; i <= 601; ++i)
        full.trace.append (juce::String (i).paddedLeft ('0', 3));
    const auto text = bytesOf (juce::File (full.debug (object ({ { "action", "dump" } }))["dir"].toString()).getChildFile ("trace.txt"));
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (text)).size(), 601); // 600 lines and the empty one after the last CR LF
    // The oldest line, "001", is expected to have been dropped, leaving the newest 600.
    EXPECT_EQ (text.find ("001\r\n"), std::string::npos);
    EXPECT_NE (text.find ("editor  14:05:00 601\r\n"), std::string::npos);
}

TEST (DebugFunction, DumpFolderNamesStayInsideTheDebugFolder)
{
    // The name is cut to whole characters that fit the file system's 255
    // bytes after the stamp.
    const auto keys = [] (int n) { return juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), n); };
    const struct
    {
        juce::String instance;
        juce::String folder;
    } cases[] = {
        { "Bass/Drums", "20260805-140500-BassDrums" },
        { "$(touch pwned) `id` a b", "20260805-140500-$(touch pwned) `id` a b" },
        { "~root", "20260805-140500-~root" },
        { keys (64), "20260805-140500-" + keys (59) },
    };
    // "Bass/Drums" loses its separator, while shell syntax and a leading "~" stay as they are. The
    // folder is joined as text, so "~" is never read as a home folder.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.instance);
        DebugRig rig;
        rig.host.processor->setInstanceName (c.instance);
        const auto reply = rig.debug (object ({ { "action", "dump" } }));
        ASSERT_TRUE ((bool) reply["ok"]) << reply["error"].toString();
        EXPECT_EQ (reply["dir"].toString(), rig.debugFolder.getChildFile (c.folder).getFullPathName());
        // A fresh rig each time, so its debug folder holds only this dump's folder.
        EXPECT_EQ (namesIn (rig.debugFolder), juce::StringArray (c.folder));
    }

    // A name the registry never handed out (no slot): the name part is empty.
    DebugRig rig;
    // An instance name of "" leaves nothing after the stamp.
    DebugDump noSlot { { rig.debugFolder, rig.clock, rig.trace, [] { return juce::String(); }, noState, noBridgeLines,
                         DoNothing::noPicture } };
    // The check expects "/" as the path separator.
    EXPECT_TRUE (noSlot.writeDump ({})["dir"].toString().endsWith ("/20260805-140500-"));
}

TEST (DebugFunction, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten)
{
    DebugRig rig;
    rig.host.processor->setInstanceName ("Solo");
    // A plain file at the debug folder's path means no folder can be created below it.
    ASSERT_TRUE (write (rig.debugFolder, "a file in the way"));
    const auto before = rig.trace.lines().size();

    const auto reply = rig.debug (object ({ { "action", "dump" } }));

    // On failure the reply holds only "ok" and "error", with a reason after the prefix.
    EXPECT_EQ (keysOf (reply).joinIntoString (","), "ok,error");
    EXPECT_FALSE ((bool) reply["ok"]);
    const auto prefix = "Could not create " + rig.debugFolder.getChildFile ("20260805-140500-Solo").getFullPathName() + ": ";
    EXPECT_TRUE (reply["error"].toString().startsWith (prefix)) << reply["error"].toString();
    EXPECT_GT (reply["error"].toString().length(), prefix.length());
    // writeDump returns before its trace line, so the trace is unchanged and the file in the way
    // is left intact.
    EXPECT_EQ (rig.trace.lines().size(), before);
    EXPECT_EQ (rig.debugFolder.loadFileAsString(), "a file in the way");
}

TEST (DebugFunction, OpenShowsOnlyExistingDumpFolders)
{
    DebugRig rig;
    const auto dir = juce::File (rig.debug (object ({ { "action", "dump" } }))["dir"].toString());
    const auto outside = rig.temp.root().getChildFile ("elsewhere");
    ASSERT_TRUE (outside.createDirectory());
    // The link sits inside the debug folder but points outside it; resolving it leads outside, so
    // it is refused.
    ASSERT_TRUE (outside.createSymbolicLink (rig.debugFolder.getChildFile ("link"), false));

    // Resolving accepts a trailing "/". The debug folder itself, a path that climbs out with "..",
    // a folder that does not exist and a file are all refused. "~" paths are refused explicitly,
    // since JUCE counts them as absolute, and relative or empty paths are refused as well.
    const struct
    {
        juce::String dir;
        bool opened;
    } cases[] = {
        { dir.getFullPathName(), true },
        { dir.getFullPathName() + "/", true },
        { rig.debugFolder.getFullPathName(), false },
        { outside.getFullPathName(), false },
        { dir.getFullPathName() + "/../../..", false },
        { rig.debugFolder.getChildFile ("link").getFullPathName(), false },
        { rig.debugFolder.getChildFile ("20990101-000000-Gone").getFullPathName(), false },
        { dir.getChildFile ("state.json").getFullPathName(), false },
        { "~/.config", false },
        { "relative/folder", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dir);
        // A refused dir gives juce::File(), whose full path is "".
        EXPECT_EQ (rig.core.debugDump.folderToOpen (c.dir).getFullPathName(), c.opened ? dir.getFullPathName() : juce::String());
    }
}

TEST (DebugFunction, OpenStartsTheFileManagerWithoutAShell)
{
    // An xdg-open of the test's own comes first on PATH and writes down its
    // argument; a shell would have run the instance name's command instead.
    TempFolder bin;
    const auto record = bin.root().getChildFile ("arguments.txt");
    const auto script = bin.root().getChildFile ("xdg-open");
    // The script writes each argument followed by "|" into a ".part" file, then renames it. The
    // record therefore appears only once it is complete.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s|' \"$@\" > '" + record.getFullPathName() + ".part'\nmv '"
                                         + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));

    DebugRig rig;
    // The name holds two command substitutions, which a shell would run inside the working
    // directory set below.
    rig.host.processor->setInstanceName ("$(touch pwned)`touch pwned2`");
    // This dump takes its name from registryNameOf, so the folder it writes carries the command
    // syntax.
    DebugDump real { { rig.debugFolder, rig.clock, rig.trace, [&rig] { return registryNameOf (*rig.host.processor); }, noState,
                       noBridgeLines, DoNothing::noPicture } };
    // dir names the real dump folder, which folderToOpen accepts.
    const auto dir = real.writeDump ({})["dir"].toString();

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const auto oldDir = juce::File::getCurrentWorkingDirectory();
    ::setenv ("PATH", (bin.root().getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    // Any "touch" a shell ran would create its files here, where the checks below look for them.
    rig.temp.root().setAsCurrentWorkingDirectory();
    // call answers true even when the folder is refused; this relative dir starts nothing.
    EXPECT_EQ (real.call (object ({ { "action", "open" }, { "dir", "relative/folder" } })), juce::var (true));
    EXPECT_EQ (real.call (object ({ { "action", "open" }, { "dir", dir } })), juce::var (true));
    // The child runs on its own, so this waits up to 10000 ms for the record to appear.
    const bool ran = pumpUntil ([&] { return record.existsAsFile(); }, 10000);
    // PATH and the working directory are put back before the asserts, so a failing check does not
    // leave them changed.
    oldDir.setAsCurrentWorkingDirectory();
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    ASSERT_TRUE (ran);
    // Exactly one argument arrived, the path unchanged.
    EXPECT_EQ (record.loadFileAsString(), dir + "|");
    EXPECT_FALSE (rig.temp.root().getChildFile ("pwned").exists());
    EXPECT_FALSE (rig.temp.root().getChildFile ("pwned2").exists());
}
} // namespace
