// The script that hands an event to the page, as the web view's own emit call
// writes it: the framework's JSON text (its writer, patched to copy plain text
// a run at a time, takes well under a millisecond for a spectrum frame of
// 150 kB of Base64), escaped into the call in one pass. The text is the same,
// byte for byte, but for characters beyond ASCII: the script writes them as
// \u escapes of its string, which the page reads as the same characters.
#pragma once

#include <juce_core/juce_core.h>

/// window.__JUCE__.backend.emitByBackend("<event>", '<escaped JSON>'); ASCII only.
juce::String eventScript (const juce::Identifier& event, const juce::var& payload);

/// One script that runs each of `scripts` in turn, every one also when one
/// before it throws (the error still surfaces).
juce::String scriptsInTurn (const juce::StringArray& scripts);
