/*
 * Type-checked readers for the script's replies: each falls back to empty, missing or false when a
 * value has another shape.
 */
#include "LiveReplies.h"

#include <cmath>

namespace LiveReplies
{
const juce::Array<juce::var>& elementsOf (const juce::var& value)
{
    // A static empty array lets a reference be returned for any value that is not an array.
    static const juce::Array<juce::var> noElements;
    auto* array = value.getArray();
    return array != nullptr ? *array : noElements;
}

std::optional<double> numberIn (const juce::var& value)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return std::nullopt;
    const auto number = static_cast<double> (value);
    // NaN and infinity read as missing, like a non-number.
    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

bool isThePlugIn (const juce::var& device)
{
    return device.isObject() && device["velorin"].isBool() && static_cast<bool> (device["velorin"]);
}
} // namespace LiveReplies
