// The page's native functions, by name, in the order the editor registers
// them. Each reads the page's first argument as an object (NativeCall) and
// answers through its completion exactly once. Functions whose work comes in
// a later version of the editor answer NativeCall::notAvailableYet().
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

    /// The meter and spectrum side of an editor. A function whose collaborator
    /// is missing (tests of the identity alone) answers notAvailableYet().
    struct Features
    {
        const juce::AudioProcessor* processor = nullptr; ///< read for its sample rate
        ScopeSettings* scope = nullptr;
        SpectrumPush* spectrum = nullptr;
        LiveFunction* live = nullptr;
        const AssistantSettingsFile* settings = nullptr;
        SnapshotFunctions* snapshots = nullptr;
        DebugDump* debug = nullptr;
    };

    /// The collaborators must outlive the web view that calls the functions.
    NativeFunctions (InstanceIdentity& identity, Features features);

    /// The functions in registration order.
    const std::vector<Entry>& table() const noexcept { return entries; }

private:
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (NativeFunctions)
};
