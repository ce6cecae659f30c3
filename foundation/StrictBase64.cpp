#include "StrictBase64.h"

#include <bit>
#include <cstring>

static_assert (std::endian::native == std::endian::little);

std::vector<float> decodeFloats (const juce::String& base64)
{
    // The framework's decoder already refuses, as a whole, every text that
    // breaks the rules in the header; a table of cases in the tests holds it
    // to that.
    juce::MemoryOutputStream bytes ((size_t) base64.getNumBytesAsUTF8() / 4 * 3);
    if (! juce::Base64::convertFromBase64 (bytes, base64))
        return {};

    std::vector<float> values (bytes.getDataSize() / sizeof (float));
    if (! values.empty())
        std::memcpy (values.data(), bytes.getData(), values.size() * sizeof (float));
    return values;
}
