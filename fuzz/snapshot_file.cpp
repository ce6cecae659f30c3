// A snapshot file as the store finds it in its folder: listed, loaded, and
// what was taken saved and loaded again unchanged (the strict Base64 included).
#include "FuzzCheck.h"
#include "SnapshotStore.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
bool sameFloats (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}

// Written as JSON numbers: a value that is not finite comes back as the default.
bool sameNumber (double saved, double loaded, double fallback)
{
    if (! std::isfinite (saved))
        return loaded == fallback;
    return std::abs (saved - loaded) <= 1e-12 * std::abs (saved);
}

void checkRoundTrip (const Snapshot& s, const juce::File& folder)
{
    const SnapshotStore store (folder);
    if (! store.save (s))
        return; // a name with nothing left for a file name

    Snapshot back;
    fuzzCheck (store.load (s.name, back), "a saved snapshot does not load");
    const Snapshot defaults;
    fuzzCheck (back.name == s.name && back.created == s.created && back.source == s.source, "texts changed");
    fuzzCheck (back.block == s.block && sameNumber (s.sampleRate, back.sampleRate, defaults.sampleRate), "block or rate changed");
    fuzzCheck (sameFloats (back.spectrum, s.spectrum) && sameFloats (back.spaceL, s.spaceL)
                   && sameFloats (back.spaceR, s.spaceR),
               "spectra changed");
    fuzzCheck (sameNumber (s.lufsI, back.lufsI, defaults.lufsI) && sameNumber (s.lufsS, back.lufsS, defaults.lufsS)
                   && sameNumber (s.lra, back.lra, defaults.lra) && sameNumber (s.truePeak, back.truePeak, defaults.truePeak)
                   && sameNumber (s.rms, back.rms, defaults.rms) && sameNumber (s.peak, back.peak, defaults.peak)
                   && sameNumber (s.correlation, back.correlation, defaults.correlation),
               "figures changed");
    store.fileFor (s.name).deleteFile();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto found = fuzzFolder().getChildFile ("found");
    const auto written = fuzzFolder().getChildFile ("written");
    found.deleteRecursively();
    found.createDirectory();
    found.getChildFile ("Mix.json").replaceWithData (data, size);

    const SnapshotStore store (found);
    const auto listed = store.list();
    fuzzCheck (listed.size() <= 1, "one file listed as several snapshots");

    for (const auto& s : listed)
    {
        fuzzCheck (s.isValid(), "an invalid snapshot listed");
        checkRoundTrip (s, written);
    }

    Snapshot loaded;
    fuzzCheck (store.load ("Mix", loaded) == (listed.size() == 1 && store.find ("Mix").existsAsFile()),
               "load and list disagree");
    return 0;
}
