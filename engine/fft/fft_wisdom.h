// The saved form of FFTW's planning wisdom: what a measured plan found fastest
// on this machine, kept between runs so that later runs plan at once.
//
// Wisdom is only worth anything on the machine and the FFTW build that made
// it, and a file in the user's cache may hold anything, so the saved form
// wraps FFTW's text in a header naming both, with the text's length and
// checksum. A file whose header differs in any way is passed over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velorin {

// Saved wisdom is never larger than this: the wisdom of every transform size
// takes a few kilobytes. Anything larger is not ours.
inline constexpr std::size_t kMaxSavedWisdomBytes = 1 << 20;

// FFTW's wisdom text wrapped for saving: the header, then the text.
std::string wrapWisdom(std::string_view fftwWisdom);

// FFTW's wisdom text from a saved form, or nothing when `saved` is larger than
// kMaxSavedWisdomBytes, was made by another FFTW or on another processor, or
// is truncated, extended or altered. FFTW still parses the text it returns,
// and refuses what it cannot read.
std::optional<std::string_view> unwrapWisdom(std::string_view saved);

} // namespace velorin
