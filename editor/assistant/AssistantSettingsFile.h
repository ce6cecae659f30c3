// The assistant's three per-user values (the service key, the model id, the
// persona name) in one JSON file shared by every instance and both
// deliverables: "velorinSettings". The native side only stores and returns
// them. Other keys in the file are kept where they are. The file holds a
// secret, so it is written owner-only (0600) and the folders it creates are
// 0700. Message thread only; of two writers the last one wins.
#pragma once

#include <juce_core/juce_core.h>

class AssistantSettingsFile
{
public:
    /// Three short values and whatever keys the user added by hand: a file
    /// beyond this is not read.
    static constexpr size_t maxFileBytes = 1024 * 1024;

    /// `productData` is the per-user product folder; the file is settings.json in it.
    explicit AssistantSettingsFile (juce::File productData);

    const juce::File& file() const noexcept { return settingsFile; }

    /// {"action": "set", "apiKey", "model", "assistantName"} stores the keys
    /// present; any other action only reads. Answers {"apiKey", "model",
    /// "assistantName", "path"}, and when a write failed also "ok": false and
    /// "error": "Could not save <path>: <reason>"; a folder where the file
    /// goes stays, and makes a write fail. A read creates nothing.
    juce::var call (const juce::var& argument) const;

private:
    juce::File settingsFile;
};
