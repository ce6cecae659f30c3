// How every native function reads the page's call and answers it. The page
// passes an argument list; only the first argument counts, and only when it
// is an object. Failures are replies too.
#pragma once

#include <juce_core/juce_core.h>

namespace NativeCall
{
/// The first argument when it is an object; otherwise (no argument, or text,
/// a number, a list ...) an object without keys, so every key takes its default.
juce::var argumentObject (const juce::Array<juce::var>& arguments);

/// A key is present when the object holds it with a value that is not void.
bool isPresent (const juce::var& object, const juce::Identifier& key);

/// A number the page sent, clamped to low..high before it is truncated to an
/// integer, so huge values stay defined.
int integerIn (const juce::var& value, int low, int high);

/// {"ok": false, "error": text}
juce::var failure (const juce::String& error);

/// The reply of a function whose work comes in a later version of the editor.
juce::var notAvailableYet();
} // namespace NativeCall
