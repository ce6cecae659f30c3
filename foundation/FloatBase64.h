// The one encoding of float arrays that the editor sends to the page and
// stores in files: the 32-bit IEEE floats as little-endian bytes, in standard
// Base64 (A-Z, a-z, 0-9, "+", "/"), padded with "=", on one line.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/// The empty string for no values. Interleaved stereo data goes as it lies in
/// memory: left, right, left, right ...
juce::String floatsToBase64 (const float* values, size_t count);
