// The shared foundation on real files in a temporary folder: the per-user
// folders, the atomic file writer.
#include "AtomicFile.h"
#include "ScopedTempHome.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "UserFolders.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

namespace
{
// The only test that moves HOME and XDG_CONFIG_HOME: reading them is the job
// of the code under test.
TEST (UserFoldersFromTheEnvironment, ProductDataFollowsAnAbsoluteXdgConfigHomeElseHomeDotConfig)
{
    ScopedTempHome home;
    const auto dotConfig = home.home().getChildFile (".config/Ombrafex/Velorin");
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
        if (c.xdg)
            ::setenv ("XDG_CONFIG_HOME", c.xdg->toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        EXPECT_EQ (UserFolders::productData(), c.expected);
    }
}

//==============================================================================
struct Atomic : ::testing::Test
{
    TempFolder temp;
};

TEST_F (Atomic, WritesJsonWithCrlfAndNoByteOrderMarkThroughAHiddenTemporaryFile)
{
    const auto target = temp.root().getChildFile ("new/folder/state.json");
    ASSERT_TRUE (AtomicFile::writeJson (target, juce::JSON::parse (R"({"a": 1, "b": {"c": "x\ny"}, "d": [1, 2]})")));
    ASSERT_TRUE (AtomicFile::writeJson (target, juce::JSON::parse (juce::String::fromUTF8 (R"({"a": 2, "list": [true, "é"]})"))));

    const auto bytes = bytesOf (target);
    ASSERT_FALSE (bytes.empty());
    EXPECT_EQ (bytes.front(), '{');
    EXPECT_EQ (bytes.substr (bytes.size() - 2), "\r\n");
    EXPECT_GT (std::count (bytes.begin(), bytes.end(), '\n'), 3);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\n')
        {
            EXPECT_EQ (bytes[i - 1], '\r') << "bare LF at " << i;
        }
    }
    EXPECT_EQ (bytes.find ("\r\r"), std::string::npos);

    EXPECT_EQ (juce::JSON::toString (AtomicFile::readJson (target), true).toStdString(), R"({"a": 2, "list": [true, "é"]})");
    EXPECT_EQ (namesIn (target.getParentDirectory()), juce::StringArray ("state.json"));
}

TEST_F (Atomic, AFailedReplaceLeavesTheTargetAndNoTemporaryFile)
{
    // A non-empty folder where the file should go cannot be replaced.
    const auto target = temp.root().getChildFile ("state.json");
    ASSERT_TRUE (write (target.getChildFile ("keep.txt"), "kept"));

    EXPECT_FALSE (AtomicFile::replaceWith (target, "new content"));
    EXPECT_EQ (target.getChildFile ("keep.txt").loadFileAsString(), "kept");
    EXPECT_EQ (namesIn (temp.root()), juce::StringArray ("state.json"));
    EXPECT_TRUE (AtomicFile::readJson (target).isVoid());
    EXPECT_TRUE (AtomicFile::readJson (temp.root().getChildFile ("missing.json")).isVoid());
}

TEST_F (Atomic, EachFileHasItsModeFromTheMomentItsTemporaryFileExists)
{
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

    const auto modeOf = [] (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 0777 : 01000u;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        const auto target = temp.root().getChildFile ("secret.json");
        ASSERT_TRUE (target.replaceWithText ("{}"));

        std::optional<mode_t> temporaryMode;
        ASSERT_TRUE (AtomicFile::replaceWith (target, R"({"key": "sk-1"})", c.access,
                                              [&] (const juce::File& temporary) { temporaryMode = modeOf (temporary); }));

        EXPECT_EQ (temporaryMode, c.mode);
        EXPECT_EQ (modeOf (target), c.mode);
        EXPECT_EQ (target.loadFileAsString(), R"({"key": "sk-1"})");
    }
}

} // namespace
