// A fresh folder under the system's temporary folder for the life of the
// object, deleted with all it holds at the end.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp creates the folder atomically: test processes running side
        // by side never share one.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("velorin-test-XXXXXX").getFullPathName().toStdString();
        folder = juce::File (::mkdtemp (pattern.data()));
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File root() const { return folder; }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

private:
    juce::File folder;
};
