/*
 * Helpers the native functions share: they read a page call's arguments and shape a failed reply.
 */
#include "NativeCall.h"

namespace NativeCall
{
juce::var argumentObject (const juce::Array<juce::var>& arguments)
{
    // Only an object in the first place counts. Anything else yields a fresh empty object, so
    // lookups need no null check.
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
    // A key set to void or undefined counts as absent.
    return ! value.isVoid() && ! value.isUndefined();
}

int integerIn (const juce::var& value, int low, int high)
{
    // Clamps as a double and then truncates: 7.9 in 0..5 gives 5, and 2.7 gives 2.
    return (int) juce::jlimit ((double) low, (double) high, (double) value);
}

juce::var failure (const juce::String& error)
{
    // A failed reply is {"ok": false, "error": …}.
    auto reply = std::make_unique<juce::DynamicObject>();
    reply->setProperty ("ok", false);
    reply->setProperty ("error", error);
    return juce::var (reply.release());
}

juce::var notAvailableYet()
{
    return failure ("This function is not available yet.");
}
} // namespace NativeCall
