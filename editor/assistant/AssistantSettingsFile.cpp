/*
 * Reads settings.json afresh on every call and answers from what it read. When the action is
 * exactly "set", it copies the known keys the page sent onto the stored object and writes the
 * whole object back, so any other keys stay in the file. The reply carries each known key, taken
 * from the object or its fallback, and the path. A failed write adds "ok" and "error".
 */
#include "AssistantSettingsFile.h"

#include "AtomicFile.h"
#include "NativeCall.h"

namespace
{
// A key the page may read and set, with the value the reply carries while the file lacks it.
struct Known
{
    const char* key;
    const char* fallback;
};

constexpr Known knownKeys[] = { { "apiKey", "" }, { "model", "claude-sonnet-5" }, { "assistantName", "Syrra" } };

/// The file's object; anything else (missing, no regular file, too large,
/// broken, an array) reads as an empty one.
juce::var storedObject (const juce::File& file)
{
    auto content = AtomicFile::readJson (file, AssistantSettingsFile::maxFileBytes);
    // An array, a number or a parse failure becomes a fresh empty object, so `object` below is
    // never null and a set then stores only its own keys.
    return content.getDynamicObject() != nullptr ? content : juce::var (new juce::DynamicObject());
}
} // namespace

AssistantSettingsFile::AssistantSettingsFile (juce::File productData)
    : settingsFile (productData.getChildFile ("settings.json"))
{
}

juce::var AssistantSettingsFile::call (const juce::var& argument) const
{
    auto stored = storedObject (settingsFile);
    auto* object = stored.getDynamicObject();
    auto saved = juce::Result::ok();

    if (argument.getProperty ("action", {}).toString() == "set")
    {
        // Values go in as the page sent them; setProperty keeps a key's place.
        for (const auto& known : knownKeys)
            if (NativeCall::isPresent (argument, known.key))
                object->setProperty (known.key, argument.getProperty (known.key, {}));

        saved = AtomicFile::writeJson (settingsFile, stored, AtomicFile::Access::ownerOnly);
    }

    auto reply = std::make_unique<juce::DynamicObject>();
    // Built from the in-memory object, so after a failed write the reply still shows the values
    // just set.
    for (const auto& known : knownKeys)
        reply->setProperty (known.key, object->hasProperty (known.key) ? object->getProperty (known.key)
                                                                       : juce::var (known.fallback));
    reply->setProperty ("path", settingsFile.getFullPathName());

    if (saved.failed())
    {
        reply->setProperty ("ok", false);
        reply->setProperty ("error", "Could not save " + settingsFile.getFullPathName() + ": " + saved.getErrorMessage());
    }
    return juce::var (reply.release());
}
