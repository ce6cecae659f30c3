// The snapshot files in one folder shared by every instance and both
// deliverables: one JSON file per snapshot, named after the snapshot. Every
// write replaces a whole file through a temporary file, so a reader in another
// instance sees the old file or the new one. Message thread only; no state
// but the folder and where to note files passed over, which the caller
// passes in.
#pragma once

#include "AtomicFile.h"
#include "Snapshot.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class SnapshotStore
{
public:
    /// Hears, as a line for a trace, of each file that was passed over unread.
    using Note = std::function<void (const juce::String& line)>;

    /// A capture's file is about 66 KB: three curves of 4097 floats in Base64.
    /// Curves of the analyser's largest block (65536 points) would stay under
    /// 600 KB, so a larger file is no snapshot.
    static constexpr size_t maxFileBytes = 4 * 1024 * 1024;

    /// What a file name leaves for the name before ".json", in bytes.
    static constexpr size_t maxFileNameBytes = AtomicFile::maxNameBytes - 5;

    /// `folder` need not exist; the first save creates it.
    explicit SnapshotStore (juce::File folder, Note passedOver = {});

    /// The snapshots' folder in the product's per-user folder.
    static juce::File folderIn (const juce::File& productData);

    const juce::File& folder() const noexcept { return directory; }

    /// The name trimmed, stripped of the characters file systems refuse and of
    /// leading dots (a hidden file is no snapshot), cut to 64 characters and
    /// then to whole characters within `maxBytes` bytes of UTF-8; "" when
    /// nothing is left.
    static juce::String fileNameFor (const juce::String& name, size_t maxBytes = maxFileNameBytes);

    /// The file a snapshot of this name is saved to: always inside the folder,
    /// whatever the name ("~Mix", ".."); an empty File for a name that leaves
    /// no file name.
    juce::File fileFor (const juce::String& name) const;

    /// Every valid snapshot in the folder, ascending by creation time. Hidden
    /// files (the writer's temporary files among them), files that cannot be
    /// read and files that are not valid snapshots are passed over.
    std::vector<Snapshot> list() const;

    /// The file holding the snapshot the list shows under this name: its own
    /// file when that holds it, else the first file whose "name" reads as
    /// this name (hand-renamed files, numbers, names that leave no file name,
    /// and invalid files, so that they can still be deleted), else its own
    /// file, which may hold a name of the same file name or be missing (an
    /// empty File when the name leaves no file name). "" finds nothing.
    juce::File find (const juce::String& name) const;

    /// Finds, reads and validates one snapshot.
    bool load (const juce::String& name, Snapshot& out) const;

    /// Writes the snapshot to its file, replacing whatever that file held.
    /// Fails with a sentence: the name leaves no file name, or "Could not
    /// save <path>: <reason>".
    juce::Result save (const Snapshot&) const;

    /// Deletes the named snapshot's file.
    bool remove (const juce::String& name) const;

    /// Moves a snapshot to a new name (trimmed), keeping everything else. The
    /// old file goes unless it is the new file itself (a change of letter case
    /// on a case-insensitive file system); its deletion failing still counts
    /// as a rename.
    bool rename (const juce::String& oldName, const juce::String& newName) const;

private:
    juce::Array<juce::File> snapshotFiles() const;
    juce::var read (const juce::File&) const;

    juce::File directory;
    Note passedOver;
};
