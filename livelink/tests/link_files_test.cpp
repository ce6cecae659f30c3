// The Live link's files: "live-bridge.json", the link status and the script
// installer, all on real files in a temporary folder.
#include "AtomicFile.h"
#include "BridgeSettings.h"
#include "LiveBridge.h"
#include "ScriptInstaller.h"
#include "TempLinkFolders.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

namespace
{
// Fixture giving each test its own `home` of link folders, since the test framework constructs the
// fixture anew for every test; the Settings, Install and Status suites below are aliases of it.
struct TestFolders : ::testing::Test
{
    TempLinkFolders home;
};

// Names of the properties of a var's dynamic object, in the order the object holds them, so a test
// can check the order of the status's keys; a var that is no object gives an empty array.
juce::StringArray keysOf (const juce::var& v)
{
    juce::StringArray keys;
    if (auto* o = v.getDynamicObject())
        for (auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

// The file ScriptInstaller::installedVersion reads the version from: the package folder's
// __init__.py under a Remote Scripts folder.
juce::File installedScript (const juce::File& remoteScripts)
{
    return remoteScripts.getChildFile ("VelorinLive").getChildFile ("__init__.py");
}

//==============================================================================
using Settings = TestFolders;

// Each case rewrites or deletes live-bridge.json and then constructs a new bridge, which reads the
// file only at its construction. A missing or unreadable file, or a missing port, leaves 9879. A
// number out of range is clamped: 80 gives 1024 and 70000 gives 65535. A port that is no usable
// number (letters, null, true) gives 1024. A relative scriptDir falls back to the default folder.
TEST_F (Settings, AreReadOnceAtStartWithDefaultsForWhateverIsMissingOrUnusable)
{
    const auto defaultDir = ScriptInstaller::defaultRemoteScriptsFolder (home.documents()).getFullPathName();
    const juce::String custom ("/opt/Remote Scripts");
    // `content` of nullopt means no file at all; `port` and `scriptDir` are what the status must
    // then report.
    const struct
    {
        const char* name;
        std::optional<std::string> content;
        int port;
        juce::String scriptDir;
    } cases[] = {
        { "no file", std::nullopt, 9879, defaultDir },
        { "not JSON", "port = 1234", 9879, defaultDir },
        { "an array", "[10000]", 9879, defaultDir },
        { "empty object", "{}", 9879, defaultDir },
        { "port 80", R"({"port": 80})", 1024, defaultDir },
        { "port 70000", R"({"port": 70000})", 65535, defaultDir },
        { "port as text of digits", R"({"port": "9999"})", 9999, defaultDir },
        { "port as text with letters", R"({"port": "12ab"})", 1024, defaultDir },
        { "port null", R"({"port": null})", 1024, defaultDir },
        { "port true", R"({"port": true})", 1024, defaultDir },
        { "port far too large", R"({"port": 1e12})", 65535, defaultDir },
        { "port 2^32 + 9879 does not wrap", R"({"port": 4294977175})", 65535, defaultDir },
        { "both keys", R"({"port": 10000, "scriptDir": "/opt/Remote Scripts"})", 10000, custom },
        { "scriptDir empty", R"({"port": 10000, "scriptDir": ""})", 10000, defaultDir },
        { "scriptDir missing", R"({"port": 10001})", 10001, defaultDir },
        { "scriptDir relative", R"({"scriptDir": "Music/Remote Scripts"})", 9879, defaultDir },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = BridgeSettings::fileIn (home.productData());
        // Deleting first keeps the previous case's file from carrying over into the "no file"
        // case.
        file.deleteFile();
        if (c.content)
        {
            ASSERT_TRUE (write (file, *c.content));
        }

        LiveBridge bridge { home.folders() };
        const auto status = bridge.getStatus();
        EXPECT_EQ (status.port, c.port);
        EXPECT_EQ (status.scriptDir, c.scriptDir);
        // The default folder is reported whatever the file says, so the page can always offer it.
        EXPECT_EQ (status.defaultScriptDir, defaultDir);
    }
}

// A FIFO would block the bridge's start for ever, and a file far larger than
// any settings file is not read either: both leave the defaults and a line
// in the bridge's log.
TEST_F (Settings, AFileThatIsNoSettingsFileLeavesTheDefaults)
{
    const auto file = BridgeSettings::fileIn (home.productData());
    const struct
    {
        const char* name;
        // `arrange` puts the non-settings file in place and returns false when it could not, which
        // stops the case before the bridge is built.
        std::function<bool()> arrange;
        const char* why;
    } cases[] = {
        { "a FIFO", [&] { return makeFifo (file); }, "not a regular file" },
        { "settings padded to 64 KiB and a byte", [&] { return writePadded (file, R"({"port": 10000})", 64 * 1024 + 1); },
          "larger than the 65536 bytes such a file can have" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.deleteFile();
        ASSERT_TRUE (c.arrange());

        LiveBridge bridge { home.folders() };
        EXPECT_EQ (bridge.getPort(), BridgeSettings::defaultPort);
        ASSERT_FALSE (bridge.getLog().isEmpty());
        // Skips the first nine characters of the log line, so only the message itself is compared.
        EXPECT_EQ (bridge.getLog()[0].substring (9), file.getFullPathName() + " not read: " + c.why);
    }
}

TEST_F (Settings, ChangesAreSavedAsCrlfJsonAndRelativeFoldersAreRefused)
{
    const auto folder = home.root().getChildFile ("My Scripts");
    const auto file = BridgeSettings::fileIn (home.productData());
    // The settings file sits under productData, in the product's own folder of the config tree.
    EXPECT_EQ (file, home.root().getChildFile ("config/Ombrafex/Velorin/live-bridge.json"));

    {
        LiveBridge bridge { home.folders() };
        bridge.setPort (12345);
        juce::String error;
        // The surrounding spaces must be trimmed before the folder is checked and saved.
        ASSERT_TRUE (bridge.setScriptFolder ("  " + folder.getFullPathName() + " ", error)) << error;

        const auto saved = bytesOf (file);
        // Exact bytes: CRLF line endings, a two-space indent, the keys in this order and a CRLF at
        // the end.
        EXPECT_EQ (saved, "{\r\n  \"port\": 12345,\r\n  \"scriptDir\": \"" + folder.getFullPathName().toStdString() + "\"\r\n}\r\n");

        // A tilde or a leading dot counts as relative too; each refusal must leave both the folder
        // in use and the saved bytes untouched.
        for (const char* refused : { "relative/folder", "~/Music", "./here" })
        {
            SCOPED_TRACE (refused);
            error.clear();
            EXPECT_FALSE (bridge.setScriptFolder (refused, error));
            EXPECT_EQ (error, "The Remote Scripts folder must be a full path: \"" + juce::String (refused) + "\" is not one.");
            EXPECT_EQ (bridge.scriptDir(), folder);
            EXPECT_EQ (bytesOf (file), saved);
        }
    }

    {
        // A second bridge in a new scope, so what it reports can only come from the file the first
        // one saved.
        LiveBridge again { home.folders() };
        EXPECT_EQ (again.getPort(), 12345);
        EXPECT_EQ (again.scriptDir(), folder);

        juce::String error;
        // A blank name resets to the default folder. The file then stores an empty scriptDir
        // rather than the default path; the "unset" fallback tells a missing key apart from an
        // empty one.
        ASSERT_TRUE (again.setScriptFolder ("   ", error));
        EXPECT_EQ (again.scriptDir(), ScriptInstaller::defaultRemoteScriptsFolder (home.documents()));
        EXPECT_EQ (AtomicFile::readJson (file, BridgeSettings::maxFileBytes).getProperty ("scriptDir", "unset"), juce::var (""));
        // Only the settings file lies in its folder, so saving left no temporary file beside it.
        EXPECT_EQ (namesIn (file.getParentDirectory()), juce::StringArray ("live-bridge.json"));
    }
}

// Every folder the file names reads back as itself once saved; a name with
// control characters inside is no folder anyone picked and reads as none.
TEST_F (Settings, AFolderWhoseNameIsNotTextReadsAsNoneSaysSoAndEveryOtherReadsBackAsItself)
{
    const auto defaultDir = ScriptInstaller::defaultRemoteScriptsFolder (home.documents()).getFullPathName();
    const auto file = BridgeSettings::fileIn (home.productData());
    const struct
    {
        const char* name;
        std::string content;
        juce::String expected;
        // `noted` is whether the bridge's log says that the folder's name "is not valid text".
        bool noted;
    } cases[] = {
        { "line breaks and bytes that are not UTF-8, around separators",
          "{\"port\": 9880, \"scriptDir\": \"//\n\n\n|\x99=\x96\x7f\xff" "em\x06\x96R Se\x11\n/\n\n\n/\n\n\"}",
          defaultDir, true },
        { "a control character", R"({"port": 9880, "scriptDir": "/opt/a\u001fb"})", defaultDir, true },
        { "a tab inside", R"({"port": 9880, "scriptDir": "/opt/a\tb"})", defaultDir, true },
        { "white space uncovered by the trailing separator", R"({"port": 9880, "scriptDir": "/opt/Remote Scripts/ /"})",
          "/opt/Remote Scripts", false },
        { "white space around", R"({"port": 9880, "scriptDir": " /opt/Remote Scripts \n"})", "/opt/Remote Scripts", false },
        { "beyond ASCII", R"({"port": 9880, "scriptDir": "/opt/M\u00fcsik"})",
          juce::String (juce::CharPointer_UTF8 ("/opt/M\xc3\xbcsik")), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // replaceWithData writes the case's bytes as they are, so the bytes that are not UTF-8
        // reach the disk unchanged; the parent folder is created for the first case.
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (c.content.data(), c.content.size()));
        {
            LiveBridge bridge { home.folders() };
            const auto status = bridge.getStatus();
            EXPECT_EQ (status.port, 9880);
            EXPECT_EQ (status.scriptDir, c.expected);
            EXPECT_EQ (bridge.getLog().joinIntoString ("\n").contains ("is not valid text"), c.noted);
            // Changing the port saves the file again; the reload below shows what that save kept.
            bridge.setPort (9881);
        }
        const auto again = BridgeSettings::load (file);
        EXPECT_EQ (again.port, 9881);
        // Once saved, no name is flagged as not text: an unreadable name was dropped rather than
        // written back.
        EXPECT_FALSE (again.scriptDirNotText);
        // An empty customScriptDir means no custom folder, so it is compared as the default path.
        EXPECT_EQ (again.customScriptDir == juce::File() ? defaultDir : again.customScriptDir.getFullPathName(), c.expected);
    }

    LiveBridge bridge { home.folders() };
    const auto saved = bytesOf (file);
    juce::String error;
    // Setting a name with a tab is refused, as reading one was, and the saved bytes stay as they
    // were.
    EXPECT_FALSE (bridge.setScriptFolder ("/opt/a\tb", error));
    EXPECT_EQ (error, "The Remote Scripts folder's name is not valid text.");
    EXPECT_EQ (bytesOf (file), saved);
    // The trailing separator and the blank component before it are dropped, so "/opt/x/ /" becomes
    // /opt/x.
    EXPECT_TRUE (bridge.setScriptFolder ("/opt/x/ /", error)) << error;
    EXPECT_EQ (bridge.scriptDir(), juce::File ("/opt/x"));
}

//==============================================================================
TEST (BridgeVersion, IsTheTextOfTheFirstAssignmentTrimmed)
{
    // The marker must match exactly, spaces included, so `BRIDGE_VERSION="0.1.0"` yields empty.
    // Only the first assignment counts. Without a closing quote, the rest of the text is taken and
    // trimmed: `" 0.3.1\n  \n` gives "0.3.1".
    const struct
    {
        const char* script;
        const char* version;
    } cases[] = {
        { "BRIDGE_VERSION = \"0.1.0\"\r\nHOST = \"127.0.0.1\"\r\n", "0.1.0" },
        { "# header\nBRIDGE_VERSION = \"  2.0 beta \"\n", "2.0 beta" },
        { "BRIDGE_VERSION = \"1\"\nBRIDGE_VERSION = \"2\"\n", "1" },
        { "BRIDGE_VERSION = \" 0.3.1\n  \n", "0.3.1" },
        { "BRIDGE_VERSION = \"\"", "" },
        { "BRIDGE_VERSION=\"0.1.0\"", "" },
        { "VERSION = \"0.1.0\"", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseBridgeVersion (c.script), c.version) << c.script;
}

//==============================================================================
using Install = TestFolders;

// A package of two files, for what does not depend on the script itself.
const ScriptPackage smallPackage {
    { "__init__.py", "BRIDGE_VERSION = \"0.2.0\"\nfrom . import tools\n" },
    { "tools.py", "TOOLS = 1\n" },
};

// The package's file names sorted with case counted, so they compare with a sorted listing of a
// folder.
juce::StringArray namesOf (const ScriptPackage& package)
{
    juce::StringArray names;
    for (const auto& file : package)
        names.add (file.name);
    names.sort (false);
    return names;
}

// The embedded package must match the source folder VELORIN_SCRIPT_PACKAGE_DIR: the same top-level
// .py names, no more and no fewer, the same bytes for each, and a version that is not empty.
TEST_F (Install, TheBuildCarriesEveryModuleOfThePackageAsTheSourceTreeHasIt)
{
    const juce::File source (VELORIN_SCRIPT_PACKAGE_DIR);
    juce::StringArray modules;
    for (const auto& f : source.findChildFiles (juce::File::findFiles, false, "*.py"))
        modules.add (f.getFileName());
    modules.sort (false);
    ASSERT_TRUE (modules.contains ("__init__.py"));

    EXPECT_EQ (namesOf (bundledScriptPackage()), modules);
    for (const auto& file : bundledScriptPackage())
        EXPECT_EQ (std::string (file.bytes), bytesOf (source.getChildFile (file.name))) << file.name;
    EXPECT_FALSE (ScriptInstaller (bundledScriptPackage()).bundledVersion().isEmpty());
}

// The bridge's wait for a command on Live's main thread is reckoned from the
// script's: the two must name the same time.
TEST (ScriptWait, IsTheOneTheShippedScriptWaitsForLivesMainThread)
{
    // Takes the text after "\nCOMMAND_TIMEOUT_S = " in settings.py up to the line's end; the
    // leading newline means the assignment must start a line below the first. A value of 2.5 would
    // have to equal a scriptWaitMs of 2500.
    juce::String settings;
    for (const auto& file : bundledScriptPackage())
        if (file.name == "settings.py")
            settings = juce::String::fromUTF8 (file.bytes.data(), (int) file.bytes.size());
    const juce::String marker ("\nCOMMAND_TIMEOUT_S = ");
    ASSERT_TRUE (settings.contains (marker));
    const auto seconds = settings.fromFirstOccurrenceOf (marker, false, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_EQ (juce::roundToInt (seconds.getDoubleValue() * 1000.0), LiveBridge::scriptWaitMs) << seconds;
}

// The cases run in order without a reset, each arranging on what the previous one left, so their
// order matters. `installed` must be true exactly when a version is reported. A folder in place of
// __init__.py reads as nothing installed, while a FIFO or an oversized file reads as "unknown".
TEST_F (Install, InstalledStatesAreReadFromDiskOnEveryStatus)
{
    const auto remoteScripts = home.root().getChildFile ("rs");
    const auto file = installedScript (remoteScripts);
    LiveBridge bridge { home.folders() };
    juce::String error;
    ASSERT_TRUE (bridge.setScriptFolder (remoteScripts.getFullPathName(), error));

    const struct
    {
        const char* name;
        std::function<void()> arrange;
        const char* version;
    } cases[] = {
        { "nothing installed", [] {}, "" },
        { "an older script", [&] { write (file, "BRIDGE_VERSION = \"0.0.9\"\r\n"); }, "0.0.9" },
        { "a script without a version", [&] { file.replaceWithText ("import socket\r\n"); }, "unknown" },
        { "a folder where the file belongs", [&] { file.deleteFile(); file.createDirectory(); }, "" },
        // Something lies there, but nothing a version can be read from without waiting.
        { "a FIFO where the file belongs", [&] { file.deleteFile(); makeFifo (file); }, "unknown" },
        { "a script padded to 1 MiB and a byte", [&] { file.deleteFile(); writePadded (file, "BRIDGE_VERSION = \"0.0.9\"\n", 1024 * 1024 + 1); }, "unknown" },
    };

    // getStatus is called again for every case with no new bridge, so each result shows that the
    // status reads the disk on every call.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.arrange();
        const auto status = bridge.getStatus();
        EXPECT_EQ (status.installedVersion, c.version);
        EXPECT_EQ (status.installed, juce::String (c.version).isNotEmpty());
        EXPECT_EQ (status.scriptDir, remoteScripts.getFullPathName());
    }
}

// Live runs this build's script only when every module lies there as the
// build ships it: an older script of the same version (the script was once a
// single file) or an install cut short must not read as current.
TEST_F (Install, TheInstalledVersionSaysWhenTheFolderIsNotThePackageAsItShips)
{
    // Each case starts from a fresh install of the two-file package, so its arrange changes one
    // thing against the package as it ships.
    const auto remoteScripts = home.root().getChildFile ("rs");
    const auto folder = ScriptInstaller::scriptFolderIn (remoteScripts);
    const auto init = folder.getChildFile ("__init__.py");
    const auto tools = folder.getChildFile ("tools.py");
    const ScriptInstaller installer (smallPackage);

    const struct
    {
        const char* name;
        std::function<void()> arrange;
        const char* version;
    } cases[] = {
        { "the package as it ships", [] {}, "0.2.0" },
        { "a module missing", [&] { tools.deleteFile(); }, "0.2.0 (incomplete)" },
        { "an older script of one file and the same version",
          [&] { tools.deleteFile(); write (init, "BRIDGE_VERSION = \"0.2.0\"\nimport socket\n"); }, "0.2.0 (incomplete)" },
        { "a module changed", [&] { write (tools, "TOOLS = 2\n"); }, "0.2.0 (changed)" },
        { "__init__.py changed", [&] { write (init, "BRIDGE_VERSION = \"0.2.0\"\n"); }, "0.2.0 (changed)" },
        { "a folder where a module belongs", [&] { tools.deleteFile(); write (tools.getChildFile ("keep"), "x"); }, "0.2.0 (incomplete)" },
        { "a FIFO where a module belongs", [&] { tools.deleteFile(); makeFifo (tools); }, "0.2.0 (incomplete)" },
        { "a module the package does not have", [&] { write (folder.getChildFile ("extra.py"), "X = 1\n"); }, "0.2.0" },
        { "another version with a module missing", [&] { tools.deleteFile(); write (init, "BRIDGE_VERSION = \"0.1.0\"\n"); }, "0.1.0" },
    };

    // A module the package does not have leaves the plain version. With another version in
    // __init__.py the files are not compared, so a missing module adds no suffix.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        remoteScripts.deleteRecursively();
        juce::String error;
        ASSERT_TRUE (installer.install (remoteScripts, error)) << error;
        c.arrange();
        EXPECT_EQ (installer.installedVersion (remoteScripts), c.version);
    }
}

// Three missing folders above the Remote Scripts folder must all be created.
TEST_F (Install, WritesEveryModuleIntoNestedNewFoldersAndTheStatusShowsItAtOnce)
{
    const auto remoteScripts = home.root().getChildFile ("a/b/c/Remote Scripts");
    LiveBridge bridge { home.folders() };
    juce::String error;
    ASSERT_TRUE (bridge.setScriptFolder (remoteScripts.getFullPathName(), error));

    // A sentinel text that a successful install must leave as it was.
    error = "left alone on success";
    ASSERT_TRUE (bridge.installScript (error));
    EXPECT_EQ (error, "left alone on success");

    const auto folder = remoteScripts.getChildFile ("VelorinLive");
    for (const auto& file : bundledScriptPackage())
        EXPECT_EQ (bytesOf (folder.getChildFile (file.name)), std::string (file.bytes)) << file.name;
    const auto status = bridge.getStatus();
    EXPECT_TRUE (status.installed);
    EXPECT_EQ (status.installedVersion, status.bundledVersion);
    // The folder holds exactly the package's files, so no temporary file was left beside them.
    EXPECT_EQ (namesIn (folder), namesOf (bundledScriptPackage()));
}

// Before the install, the version matches but the package's other modules are missing, so it reads
// "(incomplete)". After it, the old Python files, the compiled __init__.pyc, the cut-short
// temporary .py and __pycache__ are gone; notes.txt, which is no Python file, stays.
TEST_F (Install, ReplacesAnOlderScriptOfASingleFileWithThePackageLeavingNoOtherPythonFile)
{
    const auto remoteScripts = home.root().getChildFile ("rs");
    const auto folder = ScriptInstaller::scriptFolderIn (remoteScripts);
    const ScriptInstaller installer (bundledScriptPackage());

    // The script as it once was, one __init__.py of the same version with its
    // compiled copy, and what other installs may have left beside it.
    ASSERT_TRUE (write (folder.getChildFile ("__init__.py"), "BRIDGE_VERSION = \"" + installer.bundledVersion() + "\"\nimport socket\n"));
    ASSERT_TRUE (write (folder.getChildFile ("__pycache__/__init__.cpython-37.pyc"), "old"));
    ASSERT_TRUE (write (folder.getChildFile ("__init__.pyc"), "old"));
    ASSERT_TRUE (write (folder.getChildFile ("helpers.py"), "old"));
    ASSERT_TRUE (write (folder.getChildFile (".__init___temp1a2b3c4d.py"), "cut short"));
    ASSERT_TRUE (write (folder.getChildFile ("notes.txt"), "the producer's own"));
    EXPECT_EQ (installer.installedVersion (remoteScripts), installer.bundledVersion() + " (incomplete)");

    juce::String error;
    ASSERT_TRUE (installer.install (remoteScripts, error)) << error;

    auto expected = namesOf (bundledScriptPackage());
    expected.add ("notes.txt");
    expected.sort (false);
    EXPECT_EQ (namesIn (folder), expected);
    for (const auto& file : bundledScriptPackage())
        EXPECT_EQ (bytesOf (folder.getChildFile (file.name)), std::string (file.bytes)) << file.name;
    EXPECT_EQ (installer.installedVersion (remoteScripts), installer.bundledVersion());
}

// With no folder picked, the install lands in the default Remote Scripts folder under home's
// Documents folder.
TEST_F (Install, GoesToTheDocumentsFolderUnlessTheUserPickedOne)
{
    LiveBridge bridge { home.folders() };
    juce::String error;
    ASSERT_TRUE (bridge.installScript (error)) << error;
    EXPECT_TRUE (installedScript (home.root().getChildFile ("Documents/Ableton/User Library/Remote Scripts")).existsAsFile());
}

// In each case, "outside" holds a file that must survive the deletion of the cache. In the first
// case, a link inside the cache points to it; in the second, the cache is itself a link to it.
// Only the links may go.
TEST_F (Install, RemovesTheStaleCompiledCacheWithoutFollowingLinksOutOfIt)
{
    const auto outside = home.root().getChildFile ("outside");
    ASSERT_TRUE (write (outside.getChildFile ("precious.txt"), "keep me"));

    const struct
    {
        const char* name;
        std::function<void (const juce::File& cache)> arrange;
    } cases[] = {
        { "a cache holding files, a folder and a link out", [&] (const juce::File& cache)
          {
              write (cache.getChildFile ("__init__.cpython-37.pyc"), "old");
              write (cache.getChildFile ("nested/x.pyc"), "old");
              outside.createSymbolicLink (cache.getChildFile ("escape"), true);
          } },
        { "a cache that is itself a link out", [&] (const juce::File& cache)
          { outside.createSymbolicLink (cache, true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto remoteScripts = home.root().getChildFile ("rs");
        const auto cache = remoteScripts.getChildFile ("VelorinLive/__pycache__");
        // The tree is removed and the package folder created again for each case, so the cache is
        // arranged on a clean folder.
        remoteScripts.deleteRecursively();
        ASSERT_TRUE (cache.getParentDirectory().createDirectory());
        c.arrange (cache);
        ASSERT_TRUE (cache.exists());

        juce::String error;
        ASSERT_TRUE (ScriptInstaller (bundledScriptPackage()).install (remoteScripts, error)) << error;
        // isSymbolicLink is checked as well, so a link left in place fails the check too.
        EXPECT_FALSE (cache.exists() || cache.isSymbolicLink());
        EXPECT_EQ (outside.getChildFile ("precious.txt").loadFileAsString(), "keep me");
    }
}

// The cases build on each other. First a file takes the package folder's name, and the reason from
// the system is added. Then __init__.py is a folder: tools.py is written, and the failure comes at
// the end, since __init__.py goes last. Last, tools.py is a folder, and the install fails at that
// module.
TEST_F (Install, FailuresAreSentencesNamingThePath)
{
    const auto remoteScripts = home.root().getChildFile ("rs");
    const auto folder = remoteScripts.getChildFile ("VelorinLive");
    const auto file = folder.getChildFile ("__init__.py");

    const struct
    {
        const char* name;
        std::function<void()> arrange;
        juce::String error;
    } cases[] = {
        { "a file blocks the script folder", [&] { write (folder, "x"); },
          "Could not create " + folder.getFullPathName() + ": File exists" },
        { "a folder blocks the script file", [&] { folder.deleteFile(); write (file.getChildFile ("keep"), "x"); },
          "Could not write " + file.getFullPathName() },
        { "a folder blocks a module", [&] { folder.deleteRecursively(); write (folder.getChildFile ("tools.py/keep"), "x"); },
          "Could not write " + folder.getChildFile ("tools.py").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.arrange();
        juce::String error;
        EXPECT_FALSE (ScriptInstaller (smallPackage).install (remoteScripts, error));
        EXPECT_EQ (error, c.error);
    }
}

// __init__.py, which carries the version, is written last: an install cut
// short by a module it could not write leaves the old version to be seen.
TEST_F (Install, AnInstallCutShortLeavesTheOldVersion)
{
    // tools.py is blocked by a folder, so the install stops before it writes __init__.py. The old
    // 0.1.0 stays and, since it is not the package's 0.2.0, it reads without a suffix.
    const auto remoteScripts = home.root().getChildFile ("rs");
    const auto folder = ScriptInstaller::scriptFolderIn (remoteScripts);
    ASSERT_TRUE (write (folder.getChildFile ("__init__.py"), "BRIDGE_VERSION = \"0.1.0\"\n"));
    ASSERT_TRUE (write (folder.getChildFile ("tools.py/keep"), "x"));

    const ScriptInstaller installer (smallPackage);
    juce::String error;
    EXPECT_FALSE (installer.install (remoteScripts, error));
    EXPECT_EQ (installer.installedVersion (remoteScripts), "0.1.0");
}

//==============================================================================
using Status = TestFolders;

// A new bridge with no settings file reports its keys in this order and starts disconnected on
// port 9879. Its folder is the default one, and nothing is installed. The platform is expected to
// read "linux" wherever this test runs.
TEST_F (Status, HasItsKeysInOrderAndStartsDisconnected)
{
    LiveBridge bridge { home.folders() };
    const auto v = bridge.getStatus().toVar();

    EXPECT_EQ (keysOf (v), juce::StringArray ({ "connected", "status", "liveVersion", "remoteVersion", "lastError", "port",
                                                "bundledVersion", "installedVersion", "installed", "scriptDir",
                                                "defaultScriptDir", "platform" }));
    EXPECT_EQ (v["connected"], juce::var (false));
    EXPECT_EQ (v["status"], juce::var ("disconnected"));
    EXPECT_EQ (v["liveVersion"], juce::var (""));
    EXPECT_EQ (v["lastError"], juce::var (""));
    EXPECT_EQ (v["port"], juce::var (9879));
    EXPECT_EQ (v["bundledVersion"], juce::var (ScriptInstaller (bundledScriptPackage()).bundledVersion()));
    EXPECT_EQ (v["installedVersion"], juce::var (""));
    EXPECT_EQ (v["installed"], juce::var (false));
    EXPECT_EQ (v["scriptDir"], v["defaultScriptDir"]);
    EXPECT_EQ (v["platform"], juce::var ("linux"));
}
} // namespace
