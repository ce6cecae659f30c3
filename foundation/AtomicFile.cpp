#include "AtomicFile.h"

#include "JsonFront.h"
#include "ValidUtf8.h"

#include <cerrno>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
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
juce::Result systemFailure()
{
    return juce::Result::fail (std::strerror (errno));
}

juce::Result writeNewFile (const juce::File& file, std::string_view bytes, AtomicFile::Access access,
                           const AtomicFile::Hook& afterCreating)
{
    const auto mode = access == AtomicFile::Access::ownerOnly ? 0600 : 0666;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);

    if (fd < 0)
        return systemFailure();

    if (afterCreating)
        afterCreating (file);

    auto result = juce::Result::ok();

    for (size_t written = 0; result.wasOk() && written < bytes.size();)
    {
        const auto n = ::write (fd, bytes.data() + written, bytes.size() - written);

        if (n > 0)
            written += static_cast<size_t> (n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            result = n < 0 ? systemFailure() : juce::Result::fail ("nothing was written");
    }

    if (result.wasOk() && ::fsync (fd) != 0)
        result = systemFailure();

    if (::close (fd) != 0 && result.wasOk())
        result = systemFailure();

    return result;
}

// Each missing folder is made with mode 0700: a folder that holds a secret
// does not even show its file names to others.
juce::Result createFolders (const juce::File& folder, AtomicFile::Access access)
{
    if (access == AtomicFile::Access::shared || folder.isDirectory())
        return folder.createDirectory();

    if (const auto parent = folder.getParentDirectory(); parent != folder)
        if (const auto made = createFolders (parent, access); made.failed())
            return made;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return systemFailure();

    return folder.isDirectory() ? juce::Result::ok() : juce::Result::fail (std::strerror (ENOTDIR));
}
#else
juce::Result writeNewFile (const juce::File& file, std::string_view bytes, AtomicFile::Access,
                           const AtomicFile::Hook& afterCreating)
{
    juce::FileOutputStream out (file);

    if (afterCreating)
        afterCreating (file);

    // JUCE's own replaceWithData ignores a failed write and would then put
    // a truncated file in place of a good one.
    if (out.failedToOpen())
        return out.getStatus();

    if (! out.write (bytes.data(), bytes.size()))
        return juce::Result::fail ("could not write " + file.getFullPathName());

    out.flush();
    return out.getStatus();
}

juce::Result createFolders (const juce::File& folder, AtomicFile::Access)
{
    return folder.createDirectory();
}
#endif
} // namespace

juce::Result AtomicFile::replaceWith (const juce::File& target, std::string_view bytes, Access access,
                                      const Hook& afterCreating)
{
    // Only picks a free hidden name beside the target, and deletes the file
    // again when anything below fails.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    if (const auto written = writeNewFile (temp.getFile(), bytes, access, afterCreating); written.failed())
        return written;

    errno = 0;
    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail (errno != 0 ? juce::String (std::strerror (errno)) : juce::String ("could not replace the file"));

    return juce::Result::ok();
}

juce::Result AtomicFile::writeText (const juce::File& target, const juce::String& text, Access access)
{
    // A failure shows when the temporary file cannot be made beside the target.
    createFolders (target.getParentDirectory(), access);

    const auto crlf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    const auto utf8 = crlf.toUTF8();
    return replaceWith (target, { utf8.getAddress(), utf8.sizeInBytes() - 1 }, access);
}

juce::Result AtomicFile::writeJson (const juce::File& target, const juce::var& value, Access access)
{
    return writeText (target, juce::JSON::toString (value, false) + "\n", access);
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
