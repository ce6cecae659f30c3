// The shared foundation on real files in a temporary folder: the per-user
// folders, the atomic file writer; and the UTF-8 check and the strict Base64
// reader on tables of cases.
#include "AtomicFile.h"
#include "FloatBase64.h"
#include "ScopedTempHome.h"
#include "StrictBase64.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "UserFolders.h"
#include "ValidUtf8.h"
#include "written_modes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace
{
// The only tests that move HOME and the XDG folders: reading them is the job
// of the code under test.
TEST (UserFoldersFromTheEnvironment, ProductDataFollowsAnAbsoluteXdgConfigHomeElseHomeDotConfig)
{
    // The expected defaults are built from home.home(), the folder the code under test must take
    // as the home folder.
    ScopedTempHome home;
    const auto dotConfig = home.home().getChildFile (".config/Ombrafex/Velorin");
    // An absolute value is used as it stands; unset, relative and empty all fall back to .config
    // in the home folder.
    const struct
    {
        std::optional<juce::String> xdg;
        juce::File expected;
    } cases[] = {
        { home.home().getChildFile ("cfg").getFullPathName(), home.home().getChildFile ("cfg/Ombrafex/Velorin") },
        { std::nullopt, dotConfig },
        { juce::String ("relative/cfg"), dotConfig },
        { juce::String(), dotConfig },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xdg.value_or ("(unset)"));
        // setenv's last argument, 1, overwrites the value left by the previous case.
        if (c.xdg)
            ::setenv ("XDG_CONFIG_HOME", c.xdg->toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        EXPECT_EQ (UserFolders::productData(), c.expected);
    }
}

// XDG_CACHE_HOME is read the same way, and only by the code under test.
TEST (UserFoldersFromTheEnvironment, ProductCacheFollowsAnAbsoluteXdgCacheHomeElseHomeDotCache)
{
    ScopedTempHome home;
    // Both are kept because getEnvironmentVariable cannot tell unset from empty and getenv can, so
    // the variable is put back exactly as it was found.
    const auto old = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    const bool hadOld = std::getenv ("XDG_CACHE_HOME") != nullptr;
    const auto dotCache = home.home().getChildFile (".cache/Ombrafex/Velorin");
    const struct
    {
        std::optional<juce::String> xdg;
        juce::File expected;
    } cases[] = {
        { home.home().getChildFile ("cch").getFullPathName(), home.home().getChildFile ("cch/Ombrafex/Velorin") },
        { std::nullopt, dotCache },
        { juce::String ("relative/cch"), dotCache },
        { juce::String(), dotCache },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xdg.value_or ("(unset)"));
        if (c.xdg)
            ::setenv ("XDG_CACHE_HOME", c.xdg->toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CACHE_HOME");

        EXPECT_EQ (UserFolders::productCache(), c.expected);
    }
    // Restores the variable so that later tests in the process see the environment unchanged.
    if (hadOld)
        ::setenv ("XDG_CACHE_HOME", old.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_CACHE_HOME");
}

//==============================================================================
struct Atomic : ::testing::Test
{
    // gtest builds a new fixture for each test, and so a new TempFolder each time.
    TempFolder temp;
};

// A bound no file of these tests comes near.
constexpr size_t anySize = 1 << 20;

unsigned modeOf (const juce::File& f)
{
    struct stat info {};
    // 01000 lies outside every 0777 mode, so a failed stat never equals an expected mode.
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 0777 : 01000u;
}

TEST_F (Atomic, WritesJsonWithCrlfAndNoByteOrderMarkThroughAHiddenTemporaryFile)
{
    // Two missing parent folders exercise writeJson's folder creation.
    const auto target = temp.root().getChildFile ("new/folder/state.json");
    ASSERT_TRUE (AtomicFile::writeJson (target, juce::JSON::parse (R"({"a": 1, "b": {"c": "x\ny"}, "d": [1, 2]})")));
    // The second write replaces the first, and the "é" checks that non-ASCII text comes back as
    // the same UTF-8.
    ASSERT_TRUE (AtomicFile::writeJson (target, juce::JSON::parse (juce::String::fromUTF8 (R"({"a": 2, "list": [true, "é"]})"))));

    const auto bytes = bytesOf (target);
    ASSERT_FALSE (bytes.empty());
    EXPECT_EQ (bytes.front(), '{');
    EXPECT_EQ (bytes.substr (bytes.size() - 2), "\r\n");
    EXPECT_GT (std::count (bytes.begin(), bytes.end(), '\n'), 3);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // Every LF must follow a CR.
        if (bytes[i] == '\n')
        {
            EXPECT_EQ (bytes[i - 1], '\r') << "bare LF at " << i;
        }
    }
    // No doubled CR: a line end that is already CRLF is not turned into CR CR LF.
    EXPECT_EQ (bytes.find ("\r\r"), std::string::npos);

    // Reading back gives only the second object, compared in JUCE's one-line layout.
    EXPECT_EQ (juce::JSON::toString (AtomicFile::readJson (target, anySize), true).toStdString(), R"({"a": 2, "list": [true, "é"]})");
    // Only the target is left in the folder, so no temporary file remains after either write.
    EXPECT_EQ (namesIn (target.getParentDirectory()), juce::StringArray ("state.json"));
}

// Parsed as they stand, the first three would overflow the stack.
TEST_F (Atomic, ReadsAsVoidWhatTheParserCannotBeTrustedWith)
{
    const std::string deep (200000, '[');
    // The second case is refused for its stray minus before '}', the third for the bytes 0xA2 that
    // are no UTF-8. The fourth holds a minus, brackets and quotes inside a string, which must not
    // count, and a minus that a digit follows.
    const struct { const char* what; std::string bytes; bool parses; } cases[] = {
        { "nested 200,000 deep", deep, false },
        { "nesting behind a minus without a digit", R"({"a": -}, "b": )" + deep + "}", false },
        { "nesting between stray bytes", "{\"a\": \"\xa2, \"b\": " + deep + ", \"c\": \"\xa2\"}", false },
        { "an ordinary file", R"({"name": "Mix", "values": [[1, -2.5e-3]], "text": "-[{'"})", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.root().getChildFile ("read.json");
        // The framework writes these bytes directly, so readJson sees exactly them, whatever the
        // product's writer would have made of them.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto value = AtomicFile::readJson (file, anySize);
        EXPECT_EQ (value.isObject(), c.parses);
        if (c.parses)
        {
            EXPECT_EQ (value["name"].toString(), "Mix");
        }
    }
}

// The temporary file's name fits where the target's does.
TEST_F (Atomic, WritesATargetWhoseNameTakesAllTheBytesANameCanHave)
{
    // 250 "x" plus ".json" make 255 bytes, maxNameBytes: the temporary name must not grow past it.
    const auto target = temp.root().getChildFile (juce::String::repeatedString ("x", 250) + ".json");
    ASSERT_TRUE (AtomicFile::writeJson (target, juce::var (1)));
    // The JSON of 1 is "1", its line ended by CRLF like every other.
    EXPECT_EQ (bytesOf (target), "1\r\n");
    EXPECT_EQ (namesIn (temp.root()), juce::StringArray (target.getFileName()));
}

// A folder where the file should go stays, whether or not it holds anything.
TEST_F (Atomic, AFolderInTheWayIsNeverReplaced)
{
    const auto target = temp.root().getChildFile ("state.json");
    for (const bool empty : { true, false })
    {
        SCOPED_TRACE (empty ? "empty" : "holding a file");
        // The folder is deleted at the end of each round and made again here for the next.
        ASSERT_TRUE (target.createDirectory());
        if (! empty)
        {
            ASSERT_TRUE (write (target.getChildFile ("keep.txt"), "kept"));
        }

        const auto result = AtomicFile::replaceWith (target, "new content");
        // The message is compared exactly: it is the sentence the header promises for a folder in
        // the way.
        EXPECT_EQ (result.getErrorMessage(), "A folder of that name is in the way.");
        EXPECT_TRUE (target.isDirectory());
        EXPECT_EQ (namesIn (target), empty ? juce::StringArray() : juce::StringArray ("keep.txt"));
        // Only the folder remains in the root; a temporary file left behind would show up here.
        EXPECT_EQ (namesIn (temp.root()), juce::StringArray ("state.json")) << "a temporary file left";
        ASSERT_TRUE (target.deleteRecursively());
    }
}

// A FIFO would block an ordinary read for ever, a huge file stall it.
TEST_F (Atomic, ReadsOnlyARegularFileWithinItsBound)
{
    constexpr size_t bound = 4096;
    const auto file = temp.root().getChildFile ("read.json");
    const struct
    {
        const char* what;
        std::function<bool()> arrange;
        bool parses;
        juce::String passedOver;
    } cases[] = {
        { "missing", [] { return true; }, false, "" },
        { "a folder", [&] { return file.createDirectory().wasOk(); }, false, "a folder" },
        { "a FIFO", [&] { return makeFifo (file); }, false, "not a regular file" },
        { "at the bound", [&] { return writePadded (file, R"({"a": 1})", bound); }, true, "" },
        { "a byte beyond", [&] { return writePadded (file, R"({"a": 1})", bound + 1); }, false,
          "larger than the 4096 bytes such a file can have" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.arrange());
        // Set beforehand so that the test sees readJson clear it when nothing was passed over, the
        // missing file included.
        juce::String passedOver ("left from before");
        EXPECT_EQ (AtomicFile::readJson (file, bound, &passedOver).isObject(), c.parses);
        EXPECT_EQ (passedOver, c.passedOver);
        ASSERT_TRUE (file.deleteRecursively());
    }
}

// The mode is the file's before a byte of it is written: a secret is never
// readable by others, not even for the moment between creating and writing.
TEST_F (Atomic, EachFileHasItsModeBeforeItsFirstByteIsWritten)
{
    // The umask can only be read by setting it, so it is set to 0 and put straight back.
    const auto umask = ::umask (0);
    ::umask (umask);

    const struct
    {
        AtomicFile::Access access;
        mode_t mode;
    } cases[] = {
        { AtomicFile::Access::ownerOnly, 0600 },
        { AtomicFile::Access::shared, 0666 & ~umask },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        const auto target = temp.root().getChildFile ("secret.json");
        // An existing target makes replaceWith replace a file rather than create one.
        ASSERT_TRUE (target.replaceWithText ("{}"));

        std::vector<mode_t> modesWritten;
        {
            // Every mode recorded while watch lives, the temporary file's included, must match the
            // expected one, so a moment of a wider mode would fail.
            const WrittenModes watch (temp.root().getFullPathName().toStdString());
            ASSERT_TRUE (AtomicFile::replaceWith (target, R"({"key": "sk-1"})", c.access));
            modesWritten = watch.modes();
        }

        ASSERT_FALSE (modesWritten.empty()) << "no write into the folder seen";
        for (const auto mode : modesWritten)
            EXPECT_EQ (mode, c.mode);
        // The target ends with the same mode that each write into the folder had.
        EXPECT_EQ (modeOf (target), c.mode);
        EXPECT_EQ (target.loadFileAsString(), R"({"key": "sk-1"})");
    }
}

// Whichever file comes first, the folders made for it are the owner's alone.
TEST_F (Atomic, FoldersMadeForAnyFileAreOwnerOnly)
{
    // Both kinds of access must leave the folders they make at 0700; only the file's own mode
    // differs.
    for (const auto access : { AtomicFile::Access::shared, AtomicFile::Access::ownerOnly })
    {
        const auto top = temp.root().getChildFile (access == AtomicFile::Access::shared ? "shared" : "owner");
        ASSERT_TRUE (AtomicFile::writeJson (top.getChildFile ("inner/state.json"), juce::var (1), access));
        EXPECT_EQ (modeOf (top), 0700u);
        EXPECT_EQ (modeOf (top.getChildFile ("inner")), 0700u);
    }
}

} // namespace

TEST (ValidUtf8, TakesWholeShortestSequencesOnly)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero byte inside "zero\0byte", which a plain C string would end at.
    const struct { std::string_view bytes; bool valid; } cases[] = {
        { ""sv, true },
        { "plain ASCII {\"a\": [1]}"sv, true },
        { "Gr\xc3\xbcppe \xe2\x82\xac \xf0\x9f\x8e\xb9"sv, true },
        { "zero\0byte"sv, true },
        { "\xf4\x8f\xbf\xbf"sv, true },      // U+10FFFF
        { "\xa2"sv, false },                  // a stray continuation byte
        { "Caf\xe9xx"sv, false },             // Latin-1
        { "\xe2\x82"sv, false },              // cut short
        { "\xc0\xa2"sv, false },              // '"' in two bytes
        { "\xe0\x80\xa2"sv, false },          // '"' in three bytes
        { "\xed\xa0\x80"sv, false },          // a surrogate
        { "\xf4\x90\x80\x80"sv, false },      // beyond U+10FFFF
        { "\xff"sv, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isValidUtf8 (c.bytes), c.valid) << ::testing::PrintToString (std::string (c.bytes));
}

TEST (StrictBase64, ReadsWholeGroupsOfTheStandardAlphabetOnly)
{
    const float one = 1.0f;
    struct Case { const char* text; std::vector<float> expected; };
    // A float is four bytes, which fill one group of four characters and part of the next, hence
    // the "==". Space, newline, URL-safe characters and "=" too early each refuse the whole text.
    const Case cases[] = {
        { "AACAPw==", { 1.0f } },
        { "AACAPw", {} },                    // runs past the end of a group
        { "AACAPw==AACAPw==", { 1.0f, 1.0f } }, // a padded group does not end the text
        { "AACA Pw==", {} },
        { "AACAPw==\n", {} },
        { "AACAPw-_", {} },                  // URL-safe alphabet
        { "=ACAPw==", {} },
        { "A=CAPw==", {} },
        { "AAA=", {} },                      // two bytes make no float
        { "AAAAAAAAgL8=", { 0.0f, -1.0f } },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (decodeFloats (c.text), c.expected) << c.text;
    // "é" is valid UTF-8 but lies outside the Base64 alphabet, so the text is refused.
    EXPECT_EQ (decodeFloats (juce::String::fromUTF8 ("AACAP\xc3\xa9==")), std::vector<float> {});
    // What floatsToBase64 writes must decode to the same float.
    EXPECT_EQ (decodeFloats (floatsToBase64 (&one, 1)), std::vector<float> { 1.0f });
}
