/*
 * Caches the snapshots overlaid on the live spectrum, one Entry per listed name, and builds the
 * overlay traces from them. trace first drops entries whose names are no longer listed. It then
 * loads each new name once through the store. Each valid entry's curve is resampled to the
 * analyser's current settings on every call, while band energies are computed once per load.
 * forget removes matching entries, so the next trace reads the file again.
 */
#include "SnapshotTraces.h"

#include "FloatBase64.h"

SnapshotTraces::SnapshotTraces (const SnapshotStore& s) : store (s)
{
}

void SnapshotTraces::forget (const juce::String& name)
{
    // Any spelling that leads to the same file.
    const auto fileName = SnapshotStore::fileNameFor (name);
    // Example: forget("Mix ") also clears an entry named "Mix", since both give the file name
    // "Mix".
    std::erase_if (entries, [&] (const Entry& e) { return e.name == name || SnapshotStore::fileNameFor (e.name) == fileName; });
}

juce::var SnapshotTraces::trace (const juce::StringArray& names, size_t bins, double rate, int fftSize, float slope,
                                 bool crowd)
{
    // Pruning first keeps the cache no larger than the list of distinct names.
    std::erase_if (entries, [&] (const Entry& e) { return ! names.contains (e.name); });

    juce::Array<juce::var> traces;
    for (const auto& name : names)
    {
        // Entries are matched by exact name, so a name listed twice shares one entry.
        auto it = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.name == name; });
        if (it == entries.end())
        {
            // One that fails to load stays, invalid, while its name is listed.
            Entry e;
            e.name = name;
            e.valid = store.load (name, e.snapshot);
            entries.push_back (std::move (e));
            // push_back may move the vector's storage, so `it` is set again to the new last
            // element.
            it = entries.end() - 1;
        }
        if (! it->valid)
            continue;

        const auto& s = it->snapshot;
        // Resampling runs on every call because bins, rate, fftSize and slope may change between
        // calls.
        SpectrumCurves::resampleSpectrum (s.spectrum, s.sampleRate, s.block, it->curve, bins, rate, fftSize, slope);
        // A snapshot with no spaceL data never gets bands, so its traces carry no "bandsL" or
        // "bandsR" even when crowd is set.
        if (! it->bandsDone && ! s.spaceL.empty())
        {
            it->bandsL = SpectrumCurves::bandEnergy (s.spaceL.data(), s.spaceL.size(), s.sampleRate, s.block);
            it->bandsR = SpectrumCurves::bandEnergy (s.spaceR.data(), s.spaceR.size(), s.sampleRate, s.block);
            it->bandsDone = true;
        }

        auto t = std::make_unique<juce::DynamicObject>();
        t->setProperty ("name", name);
        t->setProperty ("avg", floatsToBase64 (it->curve.data(), it->curve.size()));
        if (crowd && it->bandsDone)
        {
            t->setProperty ("bandsL", floatsToBase64 (it->bandsL.data(), it->bandsL.size()));
            t->setProperty ("bandsR", floatsToBase64 (it->bandsR.data(), it->bandsR.size()));
        }
        traces.add (juce::var (t.release()));
    }
    return traces;
}
