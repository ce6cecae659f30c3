/*
 * Two builds of one read. On POSIX the file is opened without blocking, and the opened descriptor
 * itself is checked with fstat before it is read in chunks under the bound. On Windows the
 * framework's File checks the name, then a stream reads at most one byte past the bound. Both
 * return bytes only after the whole file has been read.
 */
#include "UserFileReader.h"

#include <cerrno>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
// A reason always comes with no bytes, so callers can tell a file passed over (a reason) from a
// missing one (neither).
UserFileReader::Contents passedOver (const juce::String& why)
{
    return { std::nullopt, why };
}

juce::String tooLarge (size_t maxBytes)
{
    return "larger than the " + juce::String ((juce::uint64) maxBytes) + " bytes such a file can have";
}
} // namespace

#if ! JUCE_WINDOWS
UserFileReader::Contents UserFileReader::read (const juce::File& file, size_t maxBytes)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A missing file, or a path through something that is not a folder, counts as missing and
    // gives no reason; any other failure to open, such as no permission, gives the system's
    // message.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Contents {} : passedOver (std::strerror (errno));

    // Closes the descriptor on every return below, the failed checks included.
    const struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    struct stat info {};
    if (::fstat (fd, &info) != 0)
        return passedOver (std::strerror (errno));
    if (! S_ISREG (info.st_mode))
        return passedOver (S_ISDIR (info.st_mode) ? "a folder" : "not a regular file");
    // A negative size is refused as too large, so the cast to an unsigned size never wraps.
    if (info.st_size < 0 || (juce::uint64) info.st_size > maxBytes)
        return passedOver (tooLarge (maxBytes));

    // Reads of a regular file block as they always do from here on.
    if (const int flags = ::fcntl (fd, F_GETFL); flags < 0 || ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return passedOver (std::strerror (errno));

    // Read to its end, which lies further when the file grew since fstat.
    std::string bytes;
    bytes.reserve ((size_t) info.st_size);
    char chunk[65536];
    for (;;)
    {
        const auto n = ::read (fd, chunk, sizeof (chunk));
        if (n == 0)
            break;
        // An interrupted read is tried again rather than taken as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return passedOver (std::strerror (errno));
        bytes.append (chunk, (size_t) n);
        // Checked after each chunk, so at most maxBytes plus one 64 KiB chunk is ever held, and a
        // file that grew past the bound after fstat is still refused.
        if (bytes.size() > maxBytes)
            return passedOver (tooLarge (maxBytes));
    }

    return { std::move (bytes), {} };
}
#else
UserFileReader::Contents UserFileReader::read (const juce::File& file, size_t maxBytes)
{
    if (! file.exists())
        return {};
    // Here anything that exists but is not a file is reported as a folder.
    if (! file.existsAsFile())
        return passedOver ("a folder");
    if ((juce::uint64) file.getSize() > maxBytes)
        return passedOver (tooLarge (maxBytes));

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return passedOver (in.getStatus().getErrorMessage());

    juce::MemoryBlock block;
    // Asking for one byte more than the bound catches a file that grew since getSize: a result
    // above maxBytes means it is larger.
    if (in.readIntoMemoryBlock (block, (juce::ssize_t) maxBytes + 1) > maxBytes)
        return passedOver (tooLarge (maxBytes));
    return { std::string (static_cast<const char*> (block.getData()), block.getSize()), {} };
}
#endif
