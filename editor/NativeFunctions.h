// The page's native functions, by name, in the order the editor registers
// them. Each reads the page's first argument as an object (NativeCall) and
// answers through its completion exactly once.
#pragma once

#include "AssistantSettingsFile.h"
#include "DebugDump.h"
#include "InstanceIdentity.h"
#include "LiveFunction.h"
#include "ScopeSettings.h"
#include "SnapshotFunctions.h"
#include "SpectrumPush.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <vector>

namespace juce { class AudioProcessor; }

class NativeFunctions
{
public:
    struct Entry
    {
        juce::Identifier name;
        juce::WebBrowserComponent::NativeFunction function;
    };

    /// The features behind the functions besides the identity.
    struct Features
    {
        const juce::AudioProcessor& processor; ///< read for its sample rate
        ScopeSettings& scope;
        SpectrumPush& spectrum;
        LiveFunction& live;
        const AssistantSettingsFile& settings;
        SnapshotFunctions& snapshots;
        DebugDump& debug;
    };

    /// The collaborators must outlive the web view that calls the functions.
    NativeFunctions (InstanceIdentity& identity, Features features);

    /// The functions in registration order.
    const std::vector<Entry>& table() const noexcept { return entries; }

private:
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (NativeFunctions)
};
