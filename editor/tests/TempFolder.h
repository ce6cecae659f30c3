// A fresh folder under the system's temporary folder, deleted with its content
// when the test ends.
#pragma once

#include <juce_core/juce_core.h>

struct TempFolder
{
    juce::File path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("velorin-editor-test", "", false);

    TempFolder() { path.createDirectory(); }
    ~TempFolder() { path.deleteRecursively(); }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;
};
