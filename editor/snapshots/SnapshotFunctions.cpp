/*
 * Implements the editor's snapshot commands over a SnapshotStore and keeps a cached listing that
 * state() rereads only when dirty is set. Edits that change a snapshot go through changed(). It
 * marks the cache dirty, drops that name's overlay traces and forgets the loaded reference when
 * that reference maps to the same file name. The reference capture is built with its saved hook
 * routed to changed(), so a finished capture refreshes the list the same way.
 */
#include "SnapshotFunctions.h"

#include "VelorinAudioProcessor.h"

#include <cmath>

namespace
{
/// A built-in reference: a straight line on a log-frequency axis through
/// `levelAt1k` dB at 1 kHz, falling `dbPerOctave`, flat below 20 Hz.
Snapshot simulated (const juce::String& name, double rate, const juce::String& created, float levelAt1k,
                    float dbPerOctave, float lufsI, float lufsS, float peak, float rms)
{
    Snapshot s;
    s.name = name;
    s.created = created;
    s.sampleRate = rate;
    s.block = ReferenceCapture::fftSize;
    // Block 8192 gives 4097 bins, from 0 Hz up to half the rate.
    const int bins = ReferenceCapture::fftSize / 2 + 1;
    for (int k = 0; k < bins; ++k)
    {
        // For example, at 48000 Hz bin 171 lies at about 1002 Hz.
        const double f = k * rate / ReferenceCapture::fftSize;
        // Clamping at 20 Hz keeps log2 away from 0 at bin 0 and flattens the low end. With -62 dB
        // at 1 kHz and 3 dB per octave, 2000 Hz gives -65 dB, and 20 Hz or below gives about -45.1
        // dB.
        s.spectrum.push_back ((float) (levelAt1k - dbPerOctave * std::log2 (juce::jmax (f, 20.0) / 1000.0)));
        // The space curves sit 3 dB under the spectrum, and the right one is a copy of the left.
        s.spaceL.push_back (s.spectrum.back() - 3.0f);
    }
    s.spaceR = s.spaceL;
    s.lufsI = lufsI;
    s.lufsS = lufsS;
    s.lra = 5;
    s.truePeak = s.peak = peak;
    s.rms = rms;
    s.correlation = 0.6f;
    s.source = "built-in flat pink reference";
    return s;
}
} // namespace

SnapshotFunctions::SnapshotFunctions (Collaborators collaborators)
    : processor (collaborators.capture.processor), store (collaborators.capture.store),
      clock (collaborators.capture.clock), analyserRate (collaborators.capture.analyserRate),
      reference (collaborators.reference),
      referenceCapture ([&collaborators, this]
                        {
                            // The caller's capture collaborators are copied so the saved hook can
                            // be replaced. The hook captures this, and that holds because the
                            // capture is a member and dies with this object.
                            auto c = collaborators.capture;
                            c.saved = [this] (const juce::String& name) { changed (name); };
                            return c;
                        }())
{
}

void SnapshotFunctions::changed (const juce::String& name)
{
    dirty = true;
    overlays.forget (name);
    // Names are compared through fileNameFor, so two names that map to the same file count as the
    // same snapshot.
    if (SnapshotStore::fileNameFor (name) == SnapshotStore::fileNameFor (reference.name()))
        reference.forget();
}

juce::var SnapshotFunctions::state()
{
    // The store is read only when dirty is set. list(), remove() and rename() force a reread,
    // while status pushes reuse the cached summaries.
    if (dirty)
    {
        dirty = false;
        summaries = store.list();
    }
    return snapshotsState (summaries, reference, processor.getReferenceSnapshot(), referenceCapture.status());
}

juce::var SnapshotFunctions::list()
{
    dirty = true;
    return state();
}

juce::var SnapshotFunctions::simulate()
{
    const double editorRate = analyserRate ? analyserRate() : 0.0;
    const double rate = editorRate > 0 ? editorRate : 48000.0;
    const auto created = clock.now().toISO8601 (true);
    // Both are saved before changed() runs for each name, so the state() built below lists them.
    store.save (simulated (simulatedNames[0], rate, created, -62.0f, 3.0f, -16.0f, -15.0f, 0.5f, 0.11f));
    store.save (simulated (simulatedNames[1], rate, created, -58.0f, 2.4f, -12.0f, -11.0f, 0.79f, 0.17f));
    for (const auto* name : simulatedNames)
        changed (name);

    auto reply = std::make_unique<juce::DynamicObject>();
    reply->setProperty ("names", juce::Array<juce::var> { simulatedNames[0], simulatedNames[1] });
    reply->setProperty ("snapshots", state());
    return juce::var (reply.release());
}

juce::var SnapshotFunctions::remove (const juce::var& argument)
{
    // A non-object argument changes nothing but still answers a freshly read status.
    if (argument.getDynamicObject() != nullptr)
    {
        const auto name = argument["name"].toString();
        store.remove (name);
        // The reference is stored trimmed.
        const auto wanted = processor.getReferenceSnapshot();
        // Only a reference naming the deleted snapshot is cleared. The requested name is trimmed
        // to match, and an empty reference never matches.
        if (wanted.isNotEmpty() && wanted == name.trim())
            processor.setReferenceSnapshot ({});
        changed (name);
    }
    dirty = true;
    return state();
}

juce::var SnapshotFunctions::rename (const juce::var& argument)
{
    if (argument.getDynamicObject() != nullptr)
    {
        const auto oldName = argument["name"].toString();
        const auto newName = argument["newName"].toString().trim();
        // The reference and the cache are touched only when the store reports that the rename took
        // place.
        if (store.rename (oldName, newName))
        {
            const auto wanted = processor.getReferenceSnapshot();
            // The reference follows its snapshot, set to the trimmed new name.
            if (wanted.isNotEmpty() && wanted == oldName.trim())
                processor.setReferenceSnapshot (newName);
            // Both names are passed so that traces or a loaded reference under either one are read
            // again.
            changed (oldName);
            changed (newName);
        }
    }
    dirty = true;
    return state();
}
