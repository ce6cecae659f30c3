// The analysers' planning wisdom between runs: the engine measures its
// transform plans in the background and hands out what it learned; this keeps
// it in the product's cache folder, so that a later run has its fastest plans
// within milliseconds instead of measuring again.
#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

class FftWisdomFile
{
public:
    /// <product cache>/fft-wisdom.
    static juce::File location();

    /// Once per process, on any thread (the first processor's constructor):
    /// reads the file, if any, without blocking on what may stand under its
    /// name, and hands it to the engine with a writer for the wisdom it
    /// learns later. Later calls do nothing. The engine ignores a file that is
    /// not its own; the next wisdom it learns replaces it.
    static void useOnce();

    /// Replaces `file` with `saved` (AtomicFile), creating its folders
    /// owner-only. Runs on the engine's planner thread; a failure only costs
    /// the next run its head start.
    static void store (const juce::File& file, std::string_view saved);

    FftWisdomFile() = delete;
};
