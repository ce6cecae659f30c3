// The assistant's settings file, settings.json, as the editor reads and
// writes it: a read answers the three values, and a write stores its value
// and keeps the file's other keys.
#include "AssistantSettingsFile.h"
#include "AtomicFile.h"
#include "FuzzCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const AssistantSettingsFile settings (fuzzFolder());
    settings.file().replaceWithData (data, size);
    const auto before = AtomicFile::readJson (settings.file(), AssistantSettingsFile::maxFileBytes);

    const auto read = settings.call ({});
    fuzzCheck (read.hasProperty ("apiKey") && read.hasProperty ("model") && read.hasProperty ("assistantName")
                   && ! read.hasProperty ("ok"),
               "a read without the three values, or with a failure");

    auto set = std::make_unique<juce::DynamicObject>();
    set->setProperty ("action", "set");
    set->setProperty ("model", "model-1");
    fuzzCheck (! settings.call (juce::var (set.release())).hasProperty ("ok"), "a write failed");

    const auto after = AtomicFile::readJson (settings.file(), AssistantSettingsFile::maxFileBytes);
    fuzzCheck (after["model"].toString() == "model-1", "the stored value does not read back");
    if (const auto* object = before.getDynamicObject())
        for (const auto& property : object->getProperties())
            fuzzCheck (after.getDynamicObject()->hasProperty (property.name), "a key of the file was lost");
    return 0;
}
