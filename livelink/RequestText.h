// The text of one request on the wire: {"type": name, "params": object}, laid
// out as the framework's one-line JSON writer lays it out, but with every
// number written with the digits it needs to be read back as the very same
// double. The framework's writer rounds (0.1 + 0.2 goes out as 0.3), and a
// value Live gave, saved to be put back, must reach Live unchanged.
#pragma once

#include <juce_core/juce_core.h>

namespace RequestText
{
/// `params` is sent when it is an object, else {} is sent. Numbers that are
/// not finite, which JSON cannot carry, go out as null. `unattended` adds
/// "unattended": true: the script runs the request without answering it,
/// whenever Live's main thread comes.
juce::String envelope (const juce::String& type, const juce::var& params, bool unattended = false);
} // namespace RequestText
