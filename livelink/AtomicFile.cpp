/*
 * Files are written by filling a hidden temporary beside the target and then moving it over the
 * target, so a reader finds either the old bytes or the new ones. writeJson creates the parent
 * folder and renders a value as JSON with CRLF line endings before handing it to replaceWith.
 * readJson parses a file's text and gives a void var when no file is there.
 */
#include "AtomicFile.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

bool AtomicFile::replaceWith (const juce::File& target, std::string_view bytes, Access access)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile());

        if (out.failedToOpen())
            return false;

       #if ! JUCE_WINDOWS
        // The mode is set before any byte is written, so an owner-only file is never readable by
        // others while it holds data.
        if (access == Access::ownerOnly
             && ::chmod (temp.getFile().getFullPathName().toRawUTF8(), S_IRUSR | S_IWUSR) != 0)
            return false;
       #else
        juce::ignoreUnused (access);
       #endif

        // JUCE's own replaceWithData ignores a failed write and would then put
        // a truncated file in place of a good one.
        if (! out.write (bytes.data(), bytes.size()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // Reached only after every byte was written and flushed; each earlier return leaves the target
    // as it was.
    return temp.overwriteTargetFileWithTemporary();
}

bool AtomicFile::writeJson (const juce::File& target, const juce::var& value, Access access)
{
    target.getParentDirectory().createDirectory();

    // CRLF is first folded to LF so the second replace cannot produce CR CR LF: "a\r\nb" becomes
    // "a\nb" and then "a\r\nb".
    const auto text = juce::JSON::toString (value, false)
                          .replace ("\r\n", "\n")
                          .replace ("\n", "\r\n")
                    + "\r\n";
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating zero, which is not written.
    return replaceWith (target, { utf8.getAddress(), utf8.sizeInBytes() - 1 }, access);
}

juce::var AtomicFile::readJson (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    return juce::JSON::parse (file.loadFileAsString());
}
