// Small readers and writers of real files for tests.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

/// The file's bytes as they lie on disk; empty for a missing file.
inline std::string bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/// Writes the text, creating the folders above `f` too.
inline bool write (const juce::File& f, const juce::String& text)
{
    return f.getParentDirectory().createDirectory().wasOk() && f.replaceWithText (text);
}

/// The names in a folder, sorted; hidden files included, so that a temporary
/// file left behind would show.
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
