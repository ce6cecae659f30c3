// Whether bytes are UTF-8 as the standard defines it. The framework's own
// check lets broken sequences through, and its decoder reads a stray byte as
// some ASCII character (0xA2 as '"'): text from outside is checked here
// before the framework parses it.
#pragma once

#include <string_view>

/// Whole sequences in their shortest form, no surrogates, nothing beyond
/// U+10FFFF. Zero bytes are characters like any other.
bool isValidUtf8 (std::string_view bytes) noexcept;
