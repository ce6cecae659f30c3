// Calls one of the editor's native functions the way the web view does, for
// functions that answer at once: exactly one completion, before the call returns.
#pragma once

#include "NativeFunctions.h"

#include <gtest/gtest.h>

inline juce::var callAtOnce (const NativeFunctions& functions, const char* name,
                             const juce::Array<juce::var>& arguments = {})
{
    for (const auto& entry : functions.table())
        if (entry.name.toString() == name)
        {
            int completions = 0;
            juce::var reply;
            entry.function (arguments, [&] (juce::var r) { ++completions; reply = r; });
            EXPECT_EQ (completions, 1) << name;
            return reply;
        }
    ADD_FAILURE() << "no native function " << name;
    return {};
}
