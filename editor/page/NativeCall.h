// How every native function reads the page's call and answers it. The page
// passes an argument list; only the first argument counts, and only when it
// is an object. Failures are replies too.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace NativeCall
{
/// The first argument when it is an object; otherwise (no argument, or text,
/// a number, a list ...) an object without keys, so every key takes its default.
juce::var argumentObject (const juce::Array<juce::var>& arguments);

/// A key is present when the object holds it with a value that is not void.
bool isPresent (const juce::var& object, const juce::Identifier& key);

/// The number under `key` when it is present and reads as a finite number.
/// The framework reads the text "nan" or "inf", and numbers beyond a double's
/// range, as non-finite: those count as absent, so the caller keeps its
/// default or stored value instead of clamping (or casting) them.
std::optional<double> numberAt (const juce::var& object, const juce::Identifier& key);

/// numberAt clamped to low..high and truncated to an integer.
std::optional<int> integerAt (const juce::var& object, const juce::Identifier& key, int low, int high);

/// A finite number clamped to low..high before it is truncated to an
/// integer, so huge values stay defined. A non-finite one gives `low`.
int integerIn (double value, int low, int high);

/// {"ok": false, "error": text}
juce::var failure (const juce::String& error);
} // namespace NativeCall
