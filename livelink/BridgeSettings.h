// The Live link's per-user settings: the port the control-surface script
// listens on and the Remote Scripts folder the user picked. Kept in
// "live-bridge.json" in the product's application-data folder, shared by every
// process of the user; the last writer wins.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

struct BridgeSettings
{
    static constexpr int defaultPort = 9879;
    static constexpr int minPort = 1024;
    static constexpr int maxPort = 65535;

    int port = defaultPort;
    juce::File customScriptDir; ///< empty: Live's default Remote Scripts folder

    /// The file named a folder whose name is not text (see isText): it reads
    /// as no custom folder, and so is never saved back altered.
    bool scriptDirNotText = false;

    /// <productData>/live-bridge.json
    static juce::File fileIn (const juce::File& productData);

    /// A port and a folder path (at most 4096 bytes, six times that when
    /// every byte is escaped): no settings file comes near this.
    static constexpr size_t maxFileBytes = 64 * 1024;

    /// Reads a settings file. Anything that is missing or unusable keeps its
    /// default: no file, no regular file of at most maxFileBytes, not JSON,
    /// not an object, no "port" key, an empty, missing or relative
    /// "scriptDir", or one whose name is not text (see isText). A "port" that
    /// holds no number reads as 0 (a text as its leading digits) and so
    /// becomes minPort. `passedOver`, when given, receives why a file that is
    /// there was not read.
    static BridgeSettings load (const juce::File& settingsFile, juce::String* passedOver = nullptr);

    /// Writes {"port", "scriptDir"} through AtomicFile, creating the folder.
    /// Returns false when the file could not be written.
    bool save (const juce::File& settingsFile) const;

    /// A port from JSON or from the page: numbers, texts of digits and flags
    /// as JUCE converts them, clamped to minPort..maxPort without overflow.
    static int portFrom (const juce::var& value);

    /// A folder typed or picked by the user: std::nullopt when the text is not
    /// a full path (it would be resolved against whatever the current folder
    /// is), an empty File for empty text, which means the default folder.
    /// White space around the name is dropped, also where dropping a trailing
    /// separator uncovers some ("/a/ /" is "/a"), so that a folder saved
    /// reads back as itself.
    static std::optional<juce::File> folderFrom (const juce::String& text);

    /// Whether a folder's name, white space around it aside, is text: UTF-8
    /// without control characters. A line break or a tab inside a name is no
    /// folder anyone picked (it comes of a file that is not UTF-8, which the
    /// framework reads byte by byte as Windows-1252, or of a broken one), and
    /// next to a separator it does not read back as itself once saved.
    static bool isText (const juce::String& text);
};
