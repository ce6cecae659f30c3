// Reads float arrays back from the Base64 text that floatsToBase64 writes.
// Strict because one character skipped or guessed would shift every float
// after it by six bits: text with anything outside the alphabet, or cut off
// inside a group, is refused whole and yields no curve, so a snapshot file
// edited by hand or damaged in its framing is refused rather than read as a
// curve of wrong values. A character changed within the alphabet still
// decodes: the check is of the framing, not of the values.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/// Groups of four characters of the standard alphabet; "=" only as a group's
/// third or fourth character (a padded group may be followed by more groups).
/// Any other character, or text that does not end on a group boundary, gives
/// an empty vector, as does empty text. The bytes are read as little-endian
/// 32-bit floats; 1 to 3 bytes left over at the end are dropped.
std::vector<float> decodeFloats (const juce::String& base64);
