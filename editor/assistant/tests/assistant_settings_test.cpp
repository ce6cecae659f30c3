// "velorinSettings" on a real settings file in a temporary folder: defaults,
// kept keys and their order, what only reads, broken files, line ends, the
// secret's file and folder modes, and a write that fails.
#include "AssistantSettingsFile.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "VarHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
unsigned modeOf (const juce::File& f)
{
    struct stat info {};
    // Only the permission bits; 01000 lies outside 0777, so a missing path never matches an
    // expected mode.
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 0777 : 01000u;
}

/// Writes the bytes as given, line ends included.
void writeExactly (const juce::File& f, const juce::String& text)
{
    ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
    // No Unicode header, and a null line feed leaves the text's own line ends in place.
    ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
}

// Each test gets a fresh temporary root, with the product folder two levels under a "config"
// folder that does not exist yet, so a test can see which folders a call created.
struct Settings : ::testing::Test
{
    TempFolder temp;
    juce::File productData = temp.root().getChildFile ("config/Ombrafex/Velorin");
    AssistantSettingsFile settings { productData };
    juce::File file = productData.getChildFile ("settings.json");

    // Parses the file straight from disk, past the class, to check what was really written.
    juce::var stored() const { return juce::JSON::parse (file.loadFileAsString()); }
};

TEST_F (Settings, AReadWithoutAFileAnswersTheDefaultsAndCreatesNothing)
{
    // A get, a void argument and the action in the wrong case all only read.
    for (const auto& argument : { object ({ { "action", "get" } }), juce::var(), object ({ { "action", "SET" }, { "apiKey", "k" } }) })
    {
        const auto reply = settings.call (argument);
        EXPECT_EQ (juce::JSON::toString (reply, true),
                   juce::JSON::toString (object ({ { "apiKey", "" }, { "model", "claude-sonnet-5" }, { "assistantName", "Syrra" },
                                                   { "path", file.getFullPathName() } }), true));
        EXPECT_FALSE (productData.exists());
        // Not even the topmost folder on the way to the file was made.
        EXPECT_FALSE (temp.root().getChildFile ("config").exists());
    }
}

TEST_F (Settings, ASetReplacesOnlyTheKeysItCarriesAndKeepsTheOthersInTheirPlace)
{
    // LF line ends, and an unknown nested key between two known ones.
    writeExactly (file, "{\n  \"apiKey\": \"sk-1\",\n  \"theme\": {\"dark\": true},\n  \"assistantName\": \"Nova\"\n}\n");

    const auto reply = settings.call (object ({ { "action", "set" }, { "model", "m-2" } }));

    EXPECT_EQ (reply["apiKey"].toString(), "sk-1");
    EXPECT_EQ (reply["model"].toString(), "m-2");
    EXPECT_EQ (reply["assistantName"].toString(), "Nova");
    EXPECT_EQ (keysOf (reply).joinIntoString (","), "apiKey,model,assistantName,path");
    // "model" was absent, so it goes at the end, while "theme" keeps its place between the other
    // two.
    EXPECT_EQ (keysOf (stored()).joinIntoString (","), "apiKey,theme,assistantName,model");
    EXPECT_TRUE ((bool) stored()["theme"]["dark"]);

    // A hand-written file with LF line ends was read; the rewrite has CR LF throughout.
    const auto bytes = bytesOf (file);
    EXPECT_EQ (bytes.substr (bytes.size() - 2), "\r\n");
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\n')
        {
            ASSERT_EQ (bytes[i - 1], '\r') << "bare LF at " << i;
        }
    }
}

TEST_F (Settings, OnlyTheExactActionSetWrites)
{
    writeExactly (file, R"({"apiKey": "old"})");
    // Case matters, and an empty action counts as another action: each leaves the file byte for
    // byte as it was.
    for (const char* action : { "SET", "Set", "get", "" })
    {
        SCOPED_TRACE (action);
        EXPECT_EQ (settings.call (object ({ { "action", action }, { "apiKey", "new" } }))["apiKey"].toString(), "old");
        EXPECT_EQ (file.loadFileAsString(), R"({"apiKey": "old"})");
    }
}

TEST_F (Settings, AFileThatIsNoObjectReadsAsDefaultsAndASetLeavesOnlyItsKeys)
{
    // An array, truncated JSON, a bare number and an empty file.
    for (const char* content : { "[1, 2]", "{\"apiKey\": ", "42", "" })
    {
        SCOPED_TRACE (content);
        writeExactly (file, content);
        EXPECT_EQ (settings.call ({})["model"].toString(), "claude-sonnet-5");

        settings.call (object ({ { "action", "set" }, { "apiKey", "sk-9" } }));
        // The set starts from an empty object, so the broken content is dropped and only the new
        // key is stored.
        EXPECT_EQ (juce::JSON::toString (stored(), true), R"({"apiKey": "sk-9"})");
    }
}

// A FIFO would block the read for ever; a file far larger than any settings
// file is not read either.
TEST_F (Settings, AFileThatIsNoSettingsFileReadsAsDefaults)
{
    const struct
    {
        const char* name;
        std::function<bool()> arrange;
    } cases[] = {
        { "a FIFO", [&] { return makeFifo (file); } },
        { "settings padded to 1 MiB and a byte", [&] { return writePadded (file, R"({"model": "m-1"})", 1024 * 1024 + 1); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removes the previous case's file before the next one is made.
        file.deleteFile();
        ASSERT_TRUE (c.arrange());
        EXPECT_EQ (settings.call ({})["model"].toString(), "claude-sonnet-5");
    }
}

TEST_F (Settings, StoredValuesComeBackAsTheyAreOnlyAbsentKeysTakeTheirDefault)
{
    // An empty string and a number come back as stored, not replaced by defaults or turned into
    // text.
    writeExactly (file, R"({"model": "", "assistantName": 7})");
    const auto reply = settings.call (object ({ { "action", "get" } }));
    EXPECT_TRUE (reply["model"].isString());
    EXPECT_EQ (reply["model"].toString(), "");
    EXPECT_EQ ((int) reply["assistantName"], 7);
    EXPECT_EQ (reply["apiKey"].toString(), "");
}

TEST_F (Settings, TheKeyIsWrittenOwnerOnlyInFoldersOnlyTheOwnerCanOpen)
{
    const auto reply = settings.call (object ({ { "action", "set" }, { "apiKey", "sk-secret" } }));
    EXPECT_FALSE (reply.hasProperty ("ok"));
    EXPECT_EQ (modeOf (file), 0600u);
    EXPECT_EQ (modeOf (productData), 0700u);
    // The folder above the product folder was also made by the write, with the same mode.
    EXPECT_EQ (modeOf (productData.getParentDirectory()), 0700u);
    EXPECT_EQ (stored()["apiKey"].toString(), "sk-secret");
    // No temporary file stays beside settings.json after the write.
    EXPECT_EQ (namesIn (productData), juce::StringArray ("settings.json"));
}

TEST_F (Settings, AFailedWriteIsReportedWithThePathAndTheReason)
{
    // A file where the product folder should be stops the write even for root.
    ASSERT_TRUE (write (productData, "in the way"));

    const auto reply = settings.call (object ({ { "action", "set" }, { "model", "m-3" } }));

    // "ok" and "error" come after the known keys and "path".
    EXPECT_EQ (keysOf (reply).joinIntoString (","), "apiKey,model,assistantName,path,ok,error");
    EXPECT_EQ (reply["model"].toString(), "m-3"); // as set, from memory
    EXPECT_FALSE ((bool) reply["ok"]);
    // The reason is the system's message for a path whose folder part is a file.
    EXPECT_EQ (reply["error"].toString(), "Could not save " + file.getFullPathName() + ": Not a directory");
    // The file in the way is left as it was.
    EXPECT_EQ (productData.loadFileAsString(), "in the way");
}

// A folder in the user's config is never removed to make room for the file.
TEST_F (Settings, AFolderWhereTheFileGoesStaysAndTheWriteFails)
{
    for (const bool empty : { true, false })
    {
        SCOPED_TRACE (empty ? "empty" : "holding a file");
        // A folder at the exact path of settings.json, first empty, then holding a file.
        ASSERT_TRUE (file.createDirectory());
        if (! empty)
        {
            ASSERT_TRUE (write (file.getChildFile ("notes.txt"), "mine"));
        }

        const auto reply = settings.call (object ({ { "action", "set" }, { "apiKey", "sk-1" } }));
        EXPECT_FALSE ((bool) reply["ok"]);
        EXPECT_EQ (reply["error"].toString(), "Could not save " + file.getFullPathName() + ": A folder of that name is in the way.");
        EXPECT_TRUE (file.isDirectory());
        EXPECT_EQ (namesIn (file), empty ? juce::StringArray() : juce::StringArray ("notes.txt"));
        // Cleared so that the next case starts from no folder.
        ASSERT_TRUE (file.deleteRecursively());
    }
}
} // namespace
