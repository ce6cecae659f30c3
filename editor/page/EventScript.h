// The script that hands an event to the page, as the web view's own emit call
// writes it, but with the JSON text written in bulk: the framework's writer
// makes a string per character, which for a spectrum frame (150 kB of Base64)
// costs milliseconds on every push. The text is the same, byte for byte, but
// for characters beyond ASCII: the script writes them as \u escapes of its
// string, which the page reads as the same characters.
#pragma once

#include <juce_core/juce_core.h>

/// The same text as juce::JSON::toString (value, true).
juce::String jsonOnOneLine (const juce::var& value);

/// window.__JUCE__.backend.emitByBackend("<event>", '<escaped JSON>'); ASCII only.
juce::String eventScript (const juce::Identifier& event, const juce::var& payload);

/// One script that runs each of `scripts` in turn, every one also when one
/// before it throws (the error still surfaces).
juce::String scriptsInTurn (const juce::StringArray& scripts);
