/*
 * Keeps each snapshot as a JSON file in one folder, named from the snapshot's name after it is
 * trimmed, made legal and cut to 64 characters. Files are read through AtomicFile::readJson, and
 * each one it passes over is reported through the note. Finding a name first tries the computed
 * file. It then scans every JSON file for a matching "name" key, so snapshots whose file names
 * differ from the computed one are still found. Rename writes the new file before it deletes the
 * old one.
 */
#include "SnapshotStore.h"

#include "AtomicFile.h"
#include "UserFolders.h"

#include <algorithm>

namespace
{
// Long enough to tell names apart, short enough for every file system.
constexpr int maxFileNameLength = 64;

bool sameFile (const juce::File& a, const juce::File& b)
{
    // When the paths differ, two existing files with the same non-zero identifier are still one
    // file.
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

juce::File SnapshotStore::defaultFolder()
{
    return UserFolders::productData().getChildFile ("snapshots");
}

juce::String SnapshotStore::fileNameFor (const juce::String& name)
{
    // A name of only spaces, or one that becomes empty once made legal, gives an empty file name.
    return juce::File::createLegalFileName (name.trim()).substring (0, maxFileNameLength);
}

juce::File SnapshotStore::fileFor (const juce::String& name) const
{
    const auto fileName = fileNameFor (name);
    // An empty file name yields the default File, which callers take as "no file".
    if (fileName.isEmpty())
        return {};
    // Joined as text: a path-like name such as "~Mix" or ".." must not be
    // resolved against the home folder or the parent.
    return juce::File (directory.getFullPathName() + juce::File::getSeparatorString() + fileName + ".json");
}

juce::Array<juce::File> SnapshotStore::jsonFiles() const
{
    return directory.findChildFiles (juce::File::findFiles, false, "*.json");
}

juce::var SnapshotStore::read (const juce::File& file) const
{
    juce::String why;
    auto content = AtomicFile::readJson (file, maxFileBytes, &why);
    if (why.isNotEmpty() && passedOver)
        passedOver ("snapshot file " + file.getFileName() + " passed over: " + why);
    return content;
}

std::vector<Snapshot> SnapshotStore::list() const
{
    std::vector<Snapshot> snapshots;
    for (const auto& file : jsonFiles())
    {
        Snapshot s;
        // Files that fail to read or convert are skipped; read has already reported why.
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
    const auto computed = fileFor (name);
    // An empty name, or one with no legal file name, finds nothing.
    if (computed == juce::File() || name.isEmpty())
        return {};
    if (computed.existsAsFile())
        return computed;

    // Otherwise each file is read in turn, looking for one whose stored name matches exactly, such
    // as a file that was renamed by hand.
    for (const auto& file : jsonFiles())
    {
        const auto content = read (file);
        const auto* o = content.getDynamicObject();
        if (o != nullptr && o->getProperty ("name").isString() && o->getProperty ("name").toString() == name)
            return file;
    }
    // With no match, the computed file is returned even though it does not exist; callers check
    // existsAsFile.
    return computed;
}

bool SnapshotStore::load (const juce::String& name, Snapshot& out) const
{
    const auto file = find (name);
    if (! file.existsAsFile())
        return false;
    return snapshotFromVar (read (file), out);
}

bool SnapshotStore::save (const Snapshot& s) const
{
    const auto file = fileFor (s.name);
    if (file == juce::File())
        return false;
    // Writes to the computed file, replacing any snapshot whose name maps to the same file name.
    return AtomicFile::writeJson (file, snapshotToVar (s));
}

bool SnapshotStore::remove (const juce::String& name) const
{
    const auto file = find (name);
    // Returns false when no file is found or deletion fails.
    return file.existsAsFile() && file.deleteFile();
}

bool SnapshotStore::rename (const juce::String& oldName, const juce::String& newName) const
{
    // A new name that maps to no file is rejected before anything is read or written.
    if (fileNameFor (newName).isEmpty())
        return false;

    const auto oldFile = find (oldName);
    Snapshot s;
    if (! oldFile.existsAsFile() || ! snapshotFromVar (read (oldFile), s))
        return false;

    s.name = newName.trim();
    if (! save (s))
        return false;

    // The old file is deleted only after the new one is saved, and only when they differ; a new
    // name that maps to the same file would otherwise delete the snapshot just written. A failed
    // deletion still returns true.
    if (! sameFile (oldFile, fileFor (s.name)))
        oldFile.deleteFile();
    return true;
}
