#include "FloatBase64.h"

#include <bit>

// The bytes go out in memory order, which is the promised little-endian order
// only on little-endian machines (every target of this product).
static_assert (std::endian::native == std::endian::little);

juce::String floatsToBase64 (const float* values, size_t count)
{
    if (values == nullptr || count == 0)
        return {};
    return juce::Base64::toBase64 (values, count * sizeof (float));
}
