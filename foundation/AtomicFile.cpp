#include "AtomicFile.h"

#include "JsonFront.h"
#include "UserFileReader.h"
#include "UserFolders.h"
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

const char* const folderInTheWay = "A folder of that name is in the way.";

// A hidden name beside the target that fits where the target's name does: the
// target's own name may already take all the bytes a name can have.
juce::File temporaryBeside (const juce::File& target)
{
    const auto tail = "_temp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + target.getFileExtension();
    auto stem = target.getFileNameWithoutExtension();
    while (stem.isNotEmpty() && ("." + stem + tail).getNumBytesAsUTF8() > AtomicFile::maxNameBytes)
        stem = stem.dropLastCharacters (1);
    return target.getSiblingFile ("." + stem + tail);
}

#if ! JUCE_WINDOWS
// The file is created with its final mode, so a secret is never readable by
// others, not even for the moment between creating and writing it. Flushed to
// the disk before the rename: after a crash the target holds the old content
// or the new, never an empty file.
juce::Result systemFailure()
{
    return juce::Result::fail (std::strerror (errno));
}

juce::Result writeNewFile (const juce::File& file, std::string_view bytes, AtomicFile::Access access)
{
    const auto mode = access == AtomicFile::Access::ownerOnly ? 0600 : 0666;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);

    if (fd < 0)
        return systemFailure();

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

// One rename: a reader sees the old file or the new one. The framework's own
// replace deletes the target first when it must, an empty folder included,
// and falls back to copying.
juce::Result replaceTarget (const juce::TemporaryFile& temp, const juce::File& target)
{
    if (::rename (temp.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return juce::Result::ok();
    return errno == EISDIR ? juce::Result::fail (folderInTheWay) : systemFailure();
}
#else
juce::Result writeNewFile (const juce::File& file, std::string_view bytes, AtomicFile::Access)
{
    juce::FileOutputStream out (file);

    // JUCE's own replaceWithData ignores a failed write and would then put
    // a truncated file in place of a good one.
    if (out.failedToOpen())
        return out.getStatus();

    if (! out.write (bytes.data(), bytes.size()))
        return juce::Result::fail ("could not write " + file.getFullPathName());

    out.flush();
    return out.getStatus();
}

juce::Result replaceTarget (const juce::TemporaryFile& temp, const juce::File&)
{
    errno = 0;
    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail (errno != 0 ? juce::String (std::strerror (errno)) : juce::String ("could not replace the file"));
    return juce::Result::ok();
}
#endif
} // namespace

juce::Result AtomicFile::replaceWith (const juce::File& target, std::string_view bytes, Access access)
{
    // A folder in the user's folders is never removed to make room for a file.
    if (target.isDirectory())
        return juce::Result::fail (folderInTheWay);

    // Deletes the temporary file again when anything below fails; a name
    // taken by another writer fails the exclusive create.
    const juce::TemporaryFile temp (target, temporaryBeside (target));

    if (const auto written = writeNewFile (temp.getFile(), bytes, access); written.failed())
        return written;

    return replaceTarget (temp, target);
}

juce::Result AtomicFile::writeText (const juce::File& target, const juce::String& text, Access access)
{
    // A failure shows when the temporary file cannot be made beside the target.
    UserFolders::createOwnerOnly (target.getParentDirectory());

    const auto crlf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    const auto utf8 = crlf.toUTF8();
    return replaceWith (target, { utf8.getAddress(), utf8.sizeInBytes() - 1 }, access);
}

juce::Result AtomicFile::writeJson (const juce::File& target, const juce::var& value, Access access)
{
    return writeText (target, juce::JSON::toString (value, false) + "\n", access);
}

juce::var AtomicFile::readJson (const juce::File& file, size_t maxBytes, juce::String* passedOver)
{
    auto contents = UserFileReader::read (file, maxBytes);
    if (passedOver != nullptr)
        *passedOver = contents.passedOver;
    if (! contents.bytes)
        return {};

    // Decoded as the framework loads a text file: a byte-order mark picks
    // UTF-16 or is dropped.
    const auto text = juce::String::createStringFromData (contents.bytes->data(), (int) contents.bytes->size());

    // The framework's parser recurses once per level: a file nested deep
    // enough would overflow the stack. It reads some text otherwise than a
    // count of brackets does (a stray byte as a quote, the character after a
    // lone minus as a digit), so such text is not parsed either. It stops at
    // a zero byte, and so does the count.
    const std::string_view bytes { text.toRawUTF8() };
    const auto front = scanJsonFront (bytes, maxJsonDepth);

    if (! isValidUtf8 (bytes) || front.strayMinus || front.depth > maxJsonDepth)
        return {};

    return juce::JSON::parse (text);
}
