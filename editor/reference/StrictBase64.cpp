/*
 * Decodes Base64 text strictly into little-endian floats. Each four-character group is mapped
 * through valueOf, checked for where its padding falls, and turned into one to three bytes. The
 * collected bytes are then copied as raw floats.
 */
#include "StrictBase64.h"

#include <bit>
#include <cstring>

// The raw byte copy below reads the stored floats as they are, which is correct only on a
// little-endian host; any other host fails to compile.
static_assert (std::endian::native == std::endian::little);

namespace
{
constexpr int padding = 64;
constexpr int invalid = -1;

int valueOf (juce::juce_wchar c) noexcept
{
    if (c >= 'A' && c <= 'Z') return (int) (c - 'A');
    if (c >= 'a' && c <= 'z') return (int) (c - 'a') + 26;
    if (c >= '0' && c <= '9') return (int) (c - '0') + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return padding;
    return invalid;
}
} // namespace

std::vector<float> decodeFloats (const juce::String& base64)
{
    std::vector<unsigned char> bytes;
    // Each 4 characters yield at most 3 bytes, so for example 16 characters reserve 12.
    bytes.reserve ((size_t) base64.getNumBytesAsUTF8() / 4 * 3);

    auto text = base64.getCharPointer();
    while (! text.isEmpty())
    {
        int v[4];
        for (int& value : v)
        {
            if (text.isEmpty())
                return {}; // the last group runs past the end
            value = valueOf (text.getAndAdvance());
            if (value == invalid)
                return {};
        }
        // Padding in the first or second place cannot carry a whole byte, so the text is refused.
        if (v[0] == padding || v[1] == padding)
            return {};

        bytes.push_back ((unsigned char) ((v[0] << 2) | (v[1] >> 4)));
        // A third-place "=" ends the group at one byte, and a fourth-place one ends it at two.
        if (v[2] != padding)
        {
            bytes.push_back ((unsigned char) (((v[1] & 0x0f) << 4) | (v[2] >> 2)));
            if (v[3] != padding)
                bytes.push_back ((unsigned char) (((v[2] & 0x03) << 6) | v[3]));
        }
    }

    // Integer division drops a trailing partial float: 10 bytes give 2 values.
    std::vector<float> values (bytes.size() / sizeof (float));
    if (! values.empty())
        std::memcpy (values.data(), bytes.data(), values.size() * sizeof (float));
    return values;
}
