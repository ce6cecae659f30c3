/*
 * Turns the page's argument list into one object and reads keys from it. argumentObject picks the
 * object, isPresent and numberAt decide whether a key counts, integerAt clamps through integerIn,
 * and failure builds the error reply.
 */
#include "NativeCall.h"

#include <cmath>

namespace NativeCall
{
juce::var argumentObject (const juce::Array<juce::var>& arguments)
{
    if (! arguments.isEmpty() && arguments.getReference (0).getDynamicObject() != nullptr)
        return arguments.getReference (0);
    return juce::var (new juce::DynamicObject());
}

bool isPresent (const juce::var& object, const juce::Identifier& key)
{
    auto* properties = object.getDynamicObject();
    if (properties == nullptr || ! properties->hasProperty (key))
        return false;
    const auto& value = properties->getProperty (key);
    return ! value.isVoid() && ! value.isUndefined();
}

std::optional<double> numberAt (const juce::var& object, const juce::Identifier& key)
{
    if (! isPresent (object, key))
        return std::nullopt;
    // Values that are not numbers go through the framework's own conversion to double, and only
    // finite results are returned.
    const auto number = static_cast<double> (object[key]);
    if (! std::isfinite (number))
        return std::nullopt;
    return number;
}

std::optional<int> integerAt (const juce::var& object, const juce::Identifier& key, int low, int high)
{
    if (const auto number = numberAt (object, key))
        return integerIn (*number, low, high);
    return std::nullopt;
}

int integerIn (double value, int low, int high)
{
    if (! std::isfinite (value))
        return low;
    // Clamped as a double before the cast, so 1e12 with 1..16 gives 16 rather than an out-of-range
    // cast; 2.9 then truncates to 2.
    return static_cast<int> (juce::jlimit (static_cast<double> (low), static_cast<double> (high), value));
}

juce::var failure (const juce::String& error)
{
    auto reply = std::make_unique<juce::DynamicObject>();
    reply->setProperty ("ok", false);
    reply->setProperty ("error", error);
    // release hands ownership of the object to the var, which counts references to it.
    return juce::var (reply.release());
}
} // namespace NativeCall
