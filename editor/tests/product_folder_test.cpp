// The product's folder and the one above it, made by whichever feature
// writes first, on real files in a temporary folder.
#include "AssistantSettingsFile.h"
#include "BridgeSettings.h"
#include "DebugDump.h"
#include "DoNothing.h"
#include "FakeClock.h"
#include "SnapshotStore.h"
#include "TempFolder.h"
#include "VarHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Checks that each of four features, writing first into an empty temporary folder, creates the
// product's data folder and its parent with only owner permissions, 0700; modeOf reads those bits
// with stat, and each case gets a fresh TempFolder so that no earlier case has already made the
// folders.
unsigned modeOf (const juce::File& f)
{
    struct stat info {};
    // Only the permission bits are kept; a failed stat gives 01000, which lies outside 0777 and so
    // can never equal the expected 0700.
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 0777 : 01000u;
}

// It holds the assistant's key: nobody else may even list it, whichever
// feature happens to make it.
TEST (ProductFolder, IsTheOwnersAloneWhicheverFeatureMakesIt)
{
    // Each case pairs a label for the failure trace with a write that returns true when it
    // succeeded.
    const struct
    {
        const char* feature;
        std::function<bool (const juce::File& productData)> write;
    } cases[] = {
        { "a snapshot", [] (const juce::File& productData)
          {
              Snapshot s;
              s.name = "Mix";
              s.spectrum = { -1.0f, -2.0f, -3.0f };
              return (bool) SnapshotStore (productData.getChildFile ("snapshots")).save (s);
          } },
        { "the Live link's settings", [] (const juce::File& productData)
          { return BridgeSettings().save (BridgeSettings::fileIn (productData)); } },
        { "the assistant's settings", [] (const juce::File& productData)
          { return ! AssistantSettingsFile (productData).call (object ({ { "action", "set" }, { "model", "m" } })).hasProperty ("ok"); } },
        { "a debug dump", [] (const juce::File& productData)
          {
              FakeClock clock;
              EditorTrace trace { clock };
              DebugDump dump { { DebugDump::folderIn (productData), clock, trace, [] { return juce::String(); },
                                  [] (const juce::var&) { return juce::var(); }, [] { return juce::StringArray(); },
                                  DoNothing::noPicture } };
              return (bool) dump.writeDump ({})["ok"];
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.feature);
        TempFolder temp;
        // Two levels of folders that do not yet exist, so the feature under test must create both
        // itself.
        const auto productData = temp.root().getChildFile ("config/Ombrafex/Velorin");
        ASSERT_TRUE (c.write (productData));
        EXPECT_EQ (modeOf (productData), 0700u);
        EXPECT_EQ (modeOf (productData.getParentDirectory()), 0700u);
    }
}
} // namespace
