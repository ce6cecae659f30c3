/*
 * Keeps each snapshot as one JSON file in one folder and maps snapshot names to those files.
 * fileNameFor turns a name into a file name, and fileFor places it inside the folder. find first
 * tries the name's own file, then scans the other files for one whose stored "name" matches. load,
 * remove and rename all work through find, so they reach hand-renamed files too. Every read goes
 * through read(), which caps the size at maxFileBytes and reports each file it rejects to the
 * Note. save writes a whole file at once through AtomicFile.
 */
#include "SnapshotStore.h"

#include "AtomicFile.h"

#include <algorithm>

namespace
{
// Long enough to tell names apart.
constexpr int maxFileNameLength = 64;

// Paths that are equal match at once. Otherwise both files must exist and share a nonzero
// identifier, so a missing file never matches a path spelled differently. rename relies on this so
// that a change of case alone does not delete the file it has just written.
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    // Two spellings of one file, as on a case-insensitive file system.
    return a.existsAsFile() && b.existsAsFile() && a.getFileIdentifier() != 0
        && a.getFileIdentifier() == b.getFileIdentifier();
}
} // namespace

SnapshotStore::SnapshotStore (juce::File folder, Note note) : directory (std::move (folder)), passedOver (std::move (note))
{
}

juce::File SnapshotStore::folderIn (const juce::File& productData)
{
    return productData.getChildFile ("snapshots");
}

// Example: "  ..Mix?  " is trimmed to "..Mix?", loses the '?' it may not keep, then its leading
// dots, leaving "Mix".
juce::String SnapshotStore::fileNameFor (const juce::String& name, size_t maxBytes)
{
    // A leading dot would hide the file among the writer's temporary files.
    auto fileName = juce::File::createLegalFileName (name.trim()).trimCharactersAtStart (". ").substring (0, maxFileNameLength);
    // This drops whole characters, never bytes, so a multi-byte character is never split. With
    // four-byte characters and maxBytes 10, two characters (8 bytes) remain.
    while (fileName.getNumBytesAsUTF8() > maxBytes)
        fileName = fileName.dropLastCharacters (1);
    return fileName;
}

juce::File SnapshotStore::fileFor (const juce::String& name) const
{
    const auto fileName = fileNameFor (name);
    // An empty File is the "no file name" signal that save and find pass on.
    if (fileName.isEmpty())
        return {};
    // Joined as text: a path-like name such as "~Mix" or ".." must not be
    // resolved against the home folder or the parent.
    return juce::File (directory.getFullPathName() + juce::File::getSeparatorString() + fileName + ".json");
}

juce::Array<juce::File> SnapshotStore::snapshotFiles() const
{
    // A hidden file is a writer's temporary file, left by a crash or still
    // being written by another instance.
    auto files = directory.findChildFiles (juce::File::findFiles, false, "*.json");
    files.removeIf ([] (const juce::File& f) { return f.getFileName().startsWithChar ('.'); });
    return files;
}

juce::var SnapshotStore::read (const juce::File& file) const
{
    juce::String why;
    // A failed read sets `why` and returns what readJson gave. The Note may be empty, so it is
    // checked before the call.
    auto content = AtomicFile::readJson (file, maxFileBytes, &why);
    if (why.isNotEmpty() && passedOver)
        passedOver ("snapshot file " + file.getFileName() + " passed over: " + why);
    return content;
}

std::vector<Snapshot> SnapshotStore::list() const
{
    std::vector<Snapshot> snapshots;
    for (const auto& file : snapshotFiles())
    {
        Snapshot s;
        // Files that read but do not validate are dropped here without a note.
        if (snapshotFromVar (read (file), s))
            snapshots.push_back (std::move (s));
    }
    // Byte order of the UTF-8 text: ISO 8601 times sort by time.
    std::stable_sort (snapshots.begin(), snapshots.end(), [] (const Snapshot& a, const Snapshot& b)
                      { return std::strcmp (a.created.toRawUTF8(), b.created.toRawUTF8()) < 0; });
    return snapshots;
}

juce::File SnapshotStore::find (const juce::String& name) const
{
    if (name.isEmpty())
        return {};

    const auto own = fileFor (name);
    // A file matches only when it holds an object whose name equals `name` exactly, with no
    // trimming.
    const auto holds = [this, &name] (const juce::File& file)
    {
        const auto content = read (file);
        return content.getDynamicObject() != nullptr && snapshotNameIn (content) == name;
    };
    // Checking the name's own file first means the usual case reads one file.
    if (own.existsAsFile() && holds (own))
        return own;

    // The own file was already checked, so it is skipped here.
    for (const auto& file : snapshotFiles())
        if (file != own && holds (file))
            return file;
    // This fallback may be missing or may hold a different name, so callers check existsAsFile
    // before trusting it.
    return own;
}

bool SnapshotStore::load (const juce::String& name, Snapshot& out) const
{
    const auto file = find (name);
    if (! file.existsAsFile())
        return false;
    return snapshotFromVar (read (file), out);
}

juce::Result SnapshotStore::save (const Snapshot& s) const
{
    const auto file = fileFor (s.name);
    if (file == juce::File())
        return juce::Result::fail ("The name \"" + s.name + "\" leaves nothing for a file name.");
    if (const auto written = AtomicFile::writeJson (file, snapshotToVar (s)); written.failed())
        return juce::Result::fail ("Could not save " + file.getFullPathName() + ": " + written.getErrorMessage());
    return juce::Result::ok();
}

bool SnapshotStore::remove (const juce::String& name) const
{
    const auto file = find (name);
    return file.existsAsFile() && file.deleteFile();
}

bool SnapshotStore::rename (const juce::String& oldName, const juce::String& newName) const
{
    // An unusable new name is rejected before anything is read or written.
    if (fileNameFor (newName).isEmpty())
        return false;

    const auto oldFile = find (oldName);
    Snapshot s;
    if (! oldFile.existsAsFile() || ! snapshotFromVar (read (oldFile), s))
        return false;

    s.name = newName.trim();
    // The new file is saved before the old one is deleted, so a failed write leaves the old
    // snapshot in place.
    if (! save (s))
        return false;

    // When the old and new paths are the same file, deleting would remove the snapshot just saved.
    // The result of deleteFile is ignored.
    if (! sameFile (oldFile, fileFor (s.name)))
        oldFile.deleteFile();
    return true;
}
