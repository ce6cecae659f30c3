#include "DebugDump.h"

#include "AtomicFile.h"
#include "SnapshotStore.h"
#include "UserFolders.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace
{
/// The path with links and "." / ".." resolved; empty when it does not exist.
juce::File canonical (const juce::File& f)
{
    std::error_code error;
    const auto path = std::filesystem::canonical (f.getFullPathName().toStdString(), error);
    return error ? juce::File() : juce::File (juce::String::fromUTF8 (path.c_str()));
}
} // namespace

DebugDump::DebugDump (Collaborators collaborators) : c (std::move (collaborators))
{
    jassert (c.instanceName && c.state && c.bridgeLog && c.captureWindow);
}

DebugDump::~DebugDump() = default;

juce::File DebugDump::folderIn (const juce::File& productData)
{
    return productData.getChildFile ("debug");
}

juce::var DebugDump::call (const juce::var& argument)
{
    const auto action = argument["action"].toString();
    if (action == "trace")
    {
        c.trace.append ("page    " + argument["line"].toString());
        return true;
    }
    if (action == "dump")
        return writeDump (argument["page"]);
    if (action == "open")
    {
        open (argument["dir"].toString());
        return true;
    }
    return "Unknown action: " + action;
}

juce::var DebugDump::writeDump (const juce::var& page)
{
    const auto stamp = c.clock.now().formatted ("%Y%m%d-%H%M%S") + "-";
    const auto instance = c.instanceName();
    // Joined as text: the legal file name of an instance called "~x" or ".."
    // must not leave the debug folder. Cut to what a name leaves after the stamp.
    const juce::File folder (c.debugFolder.getFullPathName() + juce::File::getSeparatorString() + stamp
                             + SnapshotStore::fileNameFor (instance, AtomicFile::maxNameBytes - (size_t) stamp.getNumBytesAsUTF8()));

    auto reply = std::make_unique<juce::DynamicObject>();
    if (const auto created = UserFolders::createOwnerOnly (folder); created.failed())
    {
        reply->setProperty ("ok", false);
        reply->setProperty ("error", "Could not create " + folder.getFullPathName() + ": " + created.getErrorMessage());
        return juce::var (reply.release());
    }

    juce::Array<juce::var> files;
    const auto picture = c.captureWindow();
    if (picture.isValid())
    {
        juce::MemoryOutputStream png;
        if (juce::PNGImageFormat().writeImageToStream (picture, png)
            && AtomicFile::replaceWith (folder.getChildFile ("screenshot.png"), { static_cast<const char*> (png.getData()), png.getDataSize() }))
            files.add ("screenshot.png");
    }
    if (AtomicFile::writeJson (folder.getChildFile ("state.json"), c.state (page)))
        files.add ("state.json");
    if (AtomicFile::writeText (folder.getChildFile ("trace.txt"), traceText()))
        files.add ("trace.txt");

    c.trace.append ("debug dump -> " + folder.getFullPathName());

    reply->setProperty ("ok", true);
    reply->setProperty ("dir", folder.getFullPathName());
    reply->setProperty ("files", files);
    reply->setProperty ("screenshot", picture.isValid());
    return juce::var (reply.release());
}

juce::String DebugDump::traceText() const
{
    std::vector<juce::String> lines;
    for (const auto& line : c.trace.lines())
        lines.push_back ("editor  " + line);
    for (const auto& line : c.bridgeLog())
        lines.push_back ("bridge  " + line);
    // Byte order of the whole lines: every bridge line comes before every
    // editor line, each group in its time of day.
    std::sort (lines.begin(), lines.end(), [] (const juce::String& a, const juce::String& b)
               { return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0; });

    juce::String text;
    for (const auto& line : lines)
        text << line << "\n";
    return lines.empty() ? juce::String ("\n") : text;
}

juce::File DebugDump::folderToOpen (const juce::String& dir) const
{
    if (! juce::File::isAbsolutePath (dir) || dir.startsWithChar ('~'))
        return {};
    const auto folder = canonical (juce::File (dir));
    const auto debugFolder = canonical (c.debugFolder);
    if (folder == juce::File() || debugFolder == juce::File() || ! folder.isDirectory() || ! folder.isAChildOf (debugFolder))
        return {};
    return folder;
}

void DebugDump::open (const juce::String& dir)
{
    const auto folder = folderToOpen (dir);
    if (folder == juce::File())
        return;

   #if ! (JUCE_LINUX || JUCE_BSD)
    // Elsewhere the framework asks the system's file manager directly, with no shell.
    folder.revealToUser();
   #else

    // Finished children are reaped here; a child that outlives the editor is
    // reaped by the system with this process.
    started.erase (std::remove_if (started.begin(), started.end(), [] (const auto& p) { return ! p->isRunning(); }),
                   started.end());
    auto child = std::make_unique<juce::ChildProcess>();
    if (child->start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
        started.push_back (std::move (child));
   #endif
}
