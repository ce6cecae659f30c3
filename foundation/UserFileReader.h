// Reads one of the user's files whole without ever waiting on it. The user's
// folders may hold anything under a file's name: a FIFO or a device would
// block an ordinary read for ever, and a file of hundreds of megabytes would
// stall the message thread while it loads. Only a regular file no larger than
// its kind of file can be is read.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

class UserFileReader
{
public:
    struct Contents
    {
        std::optional<std::string> bytes; ///< the whole file; none when missing or passed over
        juce::String passedOver;          ///< why a file that is there was not read; empty otherwise
    };

    /// Opens without blocking, then checks the opened file itself (what the
    /// name points to may change in between) for a regular file of at most
    /// `maxBytes` bytes, and only then reads it. A missing file gives neither
    /// bytes nor a reason; a folder, a FIFO, a device, an unreadable or a
    /// larger file give a reason in words, without the path.
    static Contents read (const juce::File& file, size_t maxBytes);

    UserFileReader() = delete;
};
