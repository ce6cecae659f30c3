/*
 * Loads the snapshot the processor names as its reference, caching by name so a refresh reads only
 * when the name changes. forget clears the name so the next refresh reads again.
 */
#include "ActiveReference.h"

#include "VelorinAudioProcessor.h"

ActiveReference::ActiveReference (const VelorinAudioProcessor& p, Load l)
    : processor (p), load (std::move (l))
{
}

void ActiveReference::refresh()
{
    const auto wanted = processor.getReferenceSnapshot();
    if (wanted == loadedFor)
        return;
    loadedFor = wanted;
    Snapshot read;
    // An empty name never calls load. A failed load still records the name, so it is not tried
    // again until forget or a new name.
    loaded = wanted.isNotEmpty() && load (wanted, read);
    content = std::move (read);
}

void ActiveReference::forget()
{
    loadedFor = {};
    loaded = false;
}
