// The one way the product writes its files: the new content goes to a hidden
// temporary file beside the target, which then replaces the target in one
// rename. A reader (or another process of the same user) sees the old file or
// the new one, never half of one; when two processes write, the last wins.
#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

class AtomicFile
{
public:
    /// The longest name, in bytes, that file systems take for one file.
    static constexpr size_t maxNameBytes = 255;

    enum class Access
    {
        shared,   ///< 0666 less the process's umask, as for any new file
        ownerOnly ///< 0600 from the moment the temporary file exists: for secrets
    };

    /// Replaces `target` with `bytes`. Missing parent folders are not created.
    /// Fails, with the system's reason, and leaves the old file untouched,
    /// when the temporary file cannot be written completely or cannot replace
    /// the target; a folder at the target stays, empty or not, and the reason
    /// is a sentence saying it is in the way. The temporary file's name fits
    /// wherever the target's does.
    static juce::Result replaceWith (const juce::File& target, std::string_view bytes,
                                     Access access = Access::shared);

    /// Writes `text` as UTF-8 without a byte-order mark, every line end written
    /// as CRLF (a lone LF becomes CRLF, CRLF stays). Creates missing parent
    /// folders owner-only (UserFolders::createOwnerOnly), whatever the file's
    /// access. Same guarantees and result as replaceWith.
    static juce::Result writeText (const juce::File& target, const juce::String& text,
                                   Access access = Access::shared);

    /// Writes `value` as JSON in JUCE's multi-line layout through writeText,
    /// the last line ended by CRLF too.
    static juce::Result writeJson (const juce::File& target, const juce::var& value,
                                   Access access = Access::shared);

    /// The parsed content of a JSON file, read through UserFileReader; void
    /// when the file is missing, is no regular file, is larger than
    /// `maxBytes`, or does not parse, and when the framework's parser cannot
    /// be trusted with it: not UTF-8, nested deeper than 512 levels, a minus
    /// without a digit after it. `passedOver`, when given, receives why a file
    /// that is there was not read, and is cleared otherwise.
    static juce::var readJson (const juce::File& file, size_t maxBytes, juce::String* passedOver = nullptr);

    AtomicFile() = delete;
};
