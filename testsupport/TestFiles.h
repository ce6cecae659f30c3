// Small readers and writers of real files for tests.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>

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

/// Makes a FIFO at `f`, creating the folders above it: reading it waits for
/// a writer that never comes.
inline bool makeFifo (const juce::File& f)
{
    return f.getParentDirectory().createDirectory().wasOk() && ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0;
}

/// Writes `text` followed by spaces up to `size` bytes in all.
inline bool writePadded (const juce::File& f, const std::string& text, size_t size)
{
    auto bytes = text;
    bytes.resize (std::max (size, text.size()), ' ');
    return f.getParentDirectory().createDirectory().wasOk() && f.replaceWithData (bytes.data(), bytes.size());
}
