// Reads float arrays back from the Base64 text that floatsToBase64 writes.
// Strict on purpose: stored files and peers' data are taken only when they are
// exactly what the writer produces, so a damaged file never yields a curve.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/// Groups of four characters of the standard alphabet; "=" only as a group's
/// third or fourth character (a padded group may be followed by more groups).
/// Any other character, or text that does not end on a group boundary, gives
/// an empty vector, as does empty text. The bytes are read as little-endian
/// 32-bit floats; 1 to 3 bytes left over at the end are dropped.
std::vector<float> decodeFloats (const juce::String& base64);
