// What the fuzz targets share: a failed expectation ends the run as a crash
// does (libFuzzer saves the input), and a folder of the process's own for the
// files a target reads.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

inline void fuzzCheck (bool holds, const char* what)
{
    if (! holds)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

/// Empty at the first call; removed when the process ends normally. Named
/// after the process, so that fuzzers running at once (libFuzzer's -jobs)
/// never pick the same folder and read each other's files.
inline const juce::File& fuzzFolder()
{
    struct Folder
    {
        juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("velorin-fuzz-" + juce::String (::getpid()) + "-", "", false);
        Folder() { file.createDirectory(); }
        ~Folder() { file.deleteRecursively(); }
    };
    static const Folder folder;
    return folder.file;
}
