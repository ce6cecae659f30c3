// "velorinDebug": the page's trace lines, the debug dump and opening a dump's
// folder. A dump writes into a new folder under the debug folder a picture
// of the window, the state as JSON, and the Live bridge's log followed by the
// editor's trace. Message thread only; a dump blocks it while it writes.
#pragma once

#include "EditorClock.h"
#include "EditorTrace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class DebugDump
{
public:
    struct Collaborators
    {
        juce::File debugFolder;                                 ///< holds one folder per dump
        EditorClock& clock;
        EditorTrace& trace;
        std::function<juce::String()> instanceName;             ///< the registry name, "" without a slot
        std::function<juce::var (const juce::var& page)> state; ///< state.json's object
        std::function<juce::StringArray()> bridgeLog;
        std::function<juce::Image()> captureWindow;             ///< a null image when there is no picture
    };

    explicit DebugDump (Collaborators);
    ~DebugDump();

    /// <application data>/Ombrafex/Velorin/debug for this product folder.
    static juce::File folderIn (const juce::File& productData);

    /// {"action": "trace", "line"} → true; {"action": "dump", "page"} → the
    /// dump's result; {"action": "open", "dir"} → true; anything else →
    /// "Unknown action: " and the action.
    juce::var call (const juce::var& argument);

    /// {"ok": true, "dir", "files", "screenshot"}, or {"ok": false, "error":
    /// "Could not create <folder>: <reason>"}.
    juce::var writeDump (const juce::var& page);

    /// Shows folderToOpen (dir) in the file manager, if there is one, through
    /// an argument list (folder names carry the instance's name, which may
    /// hold shell syntax).
    void open (const juce::String& dir);

    /// The folder an "open" of `dir` shows: `dir` when it is an absolute path
    /// of an existing folder inside the debug folder, with links resolved;
    /// none (juce::File()) for anything else.
    juce::File folderToOpen (const juce::String& dir) const;

private:
    juce::String traceText() const;

    Collaborators c;
    std::vector<std::unique_ptr<juce::ChildProcess>> started;

    JUCE_DECLARE_NON_COPYABLE (DebugDump)
};
