// The page's native functions, by name, in the order the editor registers
// them. Each reads the page's first argument as an object (NativeCall) and
// answers through its completion exactly once. Functions whose work comes in
// a later version of the editor answer NativeCall::notAvailableYet().
#pragma once

#include "InstanceIdentity.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <vector>

class NativeFunctions
{
public:
    struct Entry
    {
        juce::Identifier name;
        juce::WebBrowserComponent::NativeFunction function;
    };

    /// The collaborators must outlive the web view that calls the functions.
    explicit NativeFunctions (InstanceIdentity& identity);

    /// The functions in registration order.
    const std::vector<Entry>& table() const noexcept { return entries; }

private:
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (NativeFunctions)
};
