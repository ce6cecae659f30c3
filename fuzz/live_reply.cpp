// The bytes the bridge received from the script: when they make a whole
// reply, and what it means. The first byte picks the nesting limit, so that
// short inputs reach it too.
#include "FuzzCheck.h"
#include "LiveReply.h"

#include <cstdint>

namespace
{
int depthOf (const juce::var& v)
{
    int deepest = 0;
    if (const auto* array = v.getArray())
        for (const auto& item : *array)
            deepest = juce::jmax (deepest, depthOf (item));
    else if (const auto* object = v.getDynamicObject())
        for (const auto& property : object->getProperties())
            deepest = juce::jmax (deepest, depthOf (property.value));
    else
        return 0;
    return deepest + 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const int depthLimit = data[0] < 240 ? 1 + data[0] % 8 : 512;
    const std::string received (reinterpret_cast<const char*> (data + 1), size - 1);

    juce::var parsed;
    if (LiveReply::frame (received, depthLimit, parsed) != LiveReply::Framing::complete)
        return 0;

    fuzzCheck (depthOf (parsed) <= depthLimit, "a reply deeper than the limit reached the parser");
    const auto outcome = LiveReply::interpret (parsed);
    fuzzCheck (outcome.ok == outcome.error.isEmpty(), "a reply both failed and succeeded, or neither");
    fuzzCheck (outcome.ok || outcome.result.isVoid(), "a failed reply with a result");
    return 0;
}
