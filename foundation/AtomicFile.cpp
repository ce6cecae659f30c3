#include "AtomicFile.h"

#include "JsonFront.h"
#include "ValidUtf8.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
// Deeper than any file of ours, shallow enough for any thread's stack.
constexpr int maxJsonDepth = 512;

#if ! JUCE_WINDOWS
// The file is created with its final mode, so a secret is never readable by
// others, not even for the moment between creating and writing it. Flushed to
// the disk before the rename: after a crash the target holds the old content
// or the new, never an empty file.
bool writeNewFile (const juce::File& file, std::string_view bytes, AtomicFile::Access access,
                   const AtomicFile::Hook& afterCreating)
{
    const auto mode = access == AtomicFile::Access::ownerOnly ? 0600 : 0666;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);

    if (fd < 0)
        return false;

    if (afterCreating)
        afterCreating (file);

    bool ok = true;

    for (size_t written = 0; ok && written < bytes.size();)
    {
        const auto n = ::write (fd, bytes.data() + written, bytes.size() - written);

        if (n > 0)
            written += static_cast<size_t> (n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }

    ok = ok && ::fsync (fd) == 0;
    return ::close (fd) == 0 && ok;
}
#else
bool writeNewFile (const juce::File& file, std::string_view bytes, AtomicFile::Access,
                   const AtomicFile::Hook& afterCreating)
{
    juce::FileOutputStream out (file);

    if (afterCreating)
        afterCreating (file);

    // JUCE's own replaceWithData ignores a failed write and would then put
    // a truncated file in place of a good one.
    if (out.failedToOpen() || ! out.write (bytes.data(), bytes.size()))
        return false;

    out.flush();
    return out.getStatus().wasOk();
}
#endif
} // namespace

bool AtomicFile::replaceWith (const juce::File& target, std::string_view bytes, Access access,
                              const Hook& afterCreating)
{
    // Only picks a free hidden name beside the target, and deletes the file
    // again when anything below fails.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    if (! writeNewFile (temp.getFile(), bytes, access, afterCreating))
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool AtomicFile::writeJson (const juce::File& target, const juce::var& value, Access access)
{
    target.getParentDirectory().createDirectory();

    const auto text = juce::JSON::toString (value, false)
                          .replace ("\r\n", "\n")
                          .replace ("\n", "\r\n")
                    + "\r\n";
    const auto utf8 = text.toUTF8();
    return replaceWith (target, { utf8.getAddress(), utf8.sizeInBytes() - 1 }, access);
}

juce::var AtomicFile::readJson (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // The framework's parser recurses once per level: a file nested deep
    // enough would overflow the stack. It reads some text otherwise than a
    // count of brackets does (a stray byte as a quote, the character after a
    // lone minus as a digit), so such text is not parsed either. It stops at
    // a zero byte, and so does the count.
    const auto text = file.loadFileAsString();
    const std::string_view bytes { text.toRawUTF8() };
    const auto front = scanJsonFront (bytes, maxJsonDepth);

    if (! isValidUtf8 (bytes) || front.strayMinus || front.depth > maxJsonDepth)
        return {};

    return juce::JSON::parse (text);
}
