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
struct TestFolders : ::testing::Test
{
    TempLinkFolders home;
};

juce::StringArray keysOf (const juce::var& v)
{
    juce::StringArray keys;
    if (auto* o = v.getDynamicObject())
        for (auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

juce::File installedScript (const juce::File& remoteScripts)
{
    return remoteScripts.getChildFile ("VelorinLive").getChildFile ("__init__.py");
}

//==============================================================================
using Settings = TestFolders;

TEST_F (Settings, AreReadOnceAtStartWithDefaultsForWhateverIsMissingOrUnusable)
{
    const auto defaultDir = ScriptInstaller::defaultRemoteScriptsFolder (home.documents()).getFullPathName();
    const juce::String custom ("/opt/Remote Scripts");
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
        file.deleteFile();
        if (c.content)
        {
            ASSERT_TRUE (write (file, *c.content));
        }

        LiveBridge bridge { home.folders() };
        const auto status = bridge.getStatus();
        EXPECT_EQ (status.port, c.port);
        EXPECT_EQ (status.scriptDir, c.scriptDir);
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
        EXPECT_EQ (bridge.getLog()[0].substring (9), file.getFullPathName() + " not read: " + c.why);
    }
}

TEST_F (Settings, ChangesAreSavedAsCrlfJsonAndRelativeFoldersAreRefused)
{
    const auto folder = home.root().getChildFile ("My Scripts");
    const auto file = BridgeSettings::fileIn (home.productData());
    EXPECT_EQ (file, home.root().getChildFile ("config/Ombrafex/Velorin/live-bridge.json"));

    {
        LiveBridge bridge { home.folders() };
        bridge.setPort (12345);
        juce::String error;
        ASSERT_TRUE (bridge.setScriptFolder ("  " + folder.getFullPathName() + " ", error)) << error;

        const auto saved = bytesOf (file);
        EXPECT_EQ (saved, "{\r\n  \"port\": 12345,\r\n  \"scriptDir\": \"" + folder.getFullPathName().toStdString() + "\"\r\n}\r\n");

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
        LiveBridge again { home.folders() };
        EXPECT_EQ (again.getPort(), 12345);
        EXPECT_EQ (again.scriptDir(), folder);

        juce::String error;
        ASSERT_TRUE (again.setScriptFolder ("   ", error));
        EXPECT_EQ (again.scriptDir(), ScriptInstaller::defaultRemoteScriptsFolder (home.documents()));
        EXPECT_EQ (AtomicFile::readJson (file, BridgeSettings::maxFileBytes).getProperty ("scriptDir", "unset"), juce::var (""));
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
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (c.content.data(), c.content.size()));
        {
            LiveBridge bridge { home.folders() };
            const auto status = bridge.getStatus();
            EXPECT_EQ (status.port, 9880);
            EXPECT_EQ (status.scriptDir, c.expected);
            EXPECT_EQ (bridge.getLog().joinIntoString ("\n").contains ("is not valid text"), c.noted);
            bridge.setPort (9881);
        }
        const auto again = BridgeSettings::load (file);
        EXPECT_EQ (again.port, 9881);
        EXPECT_FALSE (again.scriptDirNotText);
        EXPECT_EQ (again.customScriptDir == juce::File() ? defaultDir : again.customScriptDir.getFullPathName(), c.expected);
    }

    LiveBridge bridge { home.folders() };
    const auto saved = bytesOf (file);
    juce::String error;
    EXPECT_FALSE (bridge.setScriptFolder ("/opt/a\tb", error));
    EXPECT_EQ (error, "The Remote Scripts folder's name is not valid text.");
    EXPECT_EQ (bytesOf (file), saved);
    EXPECT_TRUE (bridge.setScriptFolder ("/opt/x/ /", error)) << error;
    EXPECT_EQ (bridge.scriptDir(), juce::File ("/opt/x"));
}

//==============================================================================
TEST (BridgeVersion, IsTheTextOfTheFirstAssignmentTrimmed)
{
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

TEST_F (Install, TheBuildCarriesAVersionedScript)
{
    const auto script = findBundledScript();
    ASSERT_FALSE (script.empty());
    EXPECT_FALSE (ScriptInstaller().bundledVersion().isEmpty());
}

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

TEST_F (Install, WritesTheEmbeddedScriptIntoNestedNewFoldersAndTheStatusShowsItAtOnce)
{
    const auto remoteScripts = home.root().getChildFile ("a/b/c/Remote Scripts");
    LiveBridge bridge { home.folders() };
    juce::String error;
    ASSERT_TRUE (bridge.setScriptFolder (remoteScripts.getFullPathName(), error));

    error = "left alone on success";
    ASSERT_TRUE (bridge.installScript (error));
    EXPECT_EQ (error, "left alone on success");

    const auto script = findBundledScript();
    EXPECT_EQ (bytesOf (installedScript (remoteScripts)), std::string (script));
    const auto status = bridge.getStatus();
    EXPECT_TRUE (status.installed);
    EXPECT_EQ (status.installedVersion, status.bundledVersion);
    EXPECT_EQ (namesIn (remoteScripts.getChildFile ("VelorinLive")), juce::StringArray ("__init__.py"));
}

TEST_F (Install, GoesToTheDocumentsFolderUnlessTheUserPickedOne)
{
    LiveBridge bridge { home.folders() };
    juce::String error;
    ASSERT_TRUE (bridge.installScript (error)) << error;
    EXPECT_TRUE (installedScript (home.root().getChildFile ("Documents/Ableton/User Library/Remote Scripts")).existsAsFile());
}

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
        remoteScripts.deleteRecursively();
        ASSERT_TRUE (cache.getParentDirectory().createDirectory());
        c.arrange (cache);
        ASSERT_TRUE (cache.exists());

        juce::String error;
        ASSERT_TRUE (ScriptInstaller().install (remoteScripts, error)) << error;
        EXPECT_FALSE (cache.exists() || cache.isSymbolicLink());
        EXPECT_EQ (outside.getChildFile ("precious.txt").loadFileAsString(), "keep me");
    }
}

TEST_F (Install, FailuresAreSentencesNamingThePath)
{
    const auto remoteScripts = home.root().getChildFile ("rs");
    const auto folder = remoteScripts.getChildFile ("VelorinLive");
    const auto file = folder.getChildFile ("__init__.py");

    const struct
    {
        const char* name;
        std::function<void()> arrange;
        std::string_view script;
        juce::String error;
    } cases[] = {
        { "no script in the build", [] {}, {}, "The bundled script is missing from this build." },
        { "a file blocks the script folder", [&] { write (folder, "x"); },
          findBundledScript(), "Could not create " + folder.getFullPathName() + ": File exists" },
        { "a folder blocks the script file", [&] { folder.deleteFile(); write (file.getChildFile ("keep"), "x"); },
          findBundledScript(), "Could not write " + file.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.arrange();
        juce::String error;
        EXPECT_FALSE (ScriptInstaller (c.script).install (remoteScripts, error));
        EXPECT_EQ (error, c.error);
    }
}

//==============================================================================
using Status = TestFolders;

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
    EXPECT_EQ (v["bundledVersion"], juce::var (ScriptInstaller().bundledVersion()));
    EXPECT_EQ (v["installedVersion"], juce::var (""));
    EXPECT_EQ (v["installed"], juce::var (false));
    EXPECT_EQ (v["scriptDir"], v["defaultScriptDir"]);
    EXPECT_EQ (v["platform"], juce::var ("linux"));
}
} // namespace
