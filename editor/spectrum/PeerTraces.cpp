#include "PeerTraces.h"

#include "FloatBase64.h"
#include "InstanceIdentity.h"
#include "InstanceRegistry.h"
#include "SpectrumCurves.h"

#include <algorithm>

namespace
{
constexpr uint64_t sideSize = 8192;

juce::String bandsBase64 (const SpectrumCurves::Bands& bands)
{
    return floatsToBase64 (bands.data(), bands.size());
}
} // namespace

juce::var PeerTraces::trace (int ownSlot, const Settings& s)
{
    auto& registry = InstanceRegistry::instance();
    juce::Array<juce::var> traces;
    std::vector<int> listed;

    // Held until every peer engine has been read.
    const InstanceRegistry::Lock lock (registry);
    for (const auto& peer : registry.listPeers (lock, ownSlot))
    {
        listed.push_back (peer.number);
        const auto name = juce::String::fromUTF8 (peer.name.data(), (int) peer.name.size());
        if (peer.engine == nullptr || (! s.filterAll && ! s.filter.contains (name)))
            continue;

        auto it = std::find_if (peers.begin(), peers.end(), [&] (const PeerAnalyser& p) { return p.id == peer.number; });
        if (it == peers.end())
        {
            peers.push_back ({ peer.number, {}, {}, {} });
            it = peers.end() - 1;
        }
        // A change of either size or rate makes new analysers: a spectrum read
        // at the old rate would put every bin at the wrong frequency.
        if (! it->spectrum.matches (s.fftSize, s.rate))
            it->spectrum.create ((uint64_t) s.block, s.rate);

        dsp_analyser_configure (it->spectrum.analyser.get(), s.slope, s.smoothing, 0);
        const auto bins = it->spectrum.process (peer.engine, 0, s.channel, s.avg);

        auto t = std::make_unique<juce::DynamicObject>();
        t->setProperty ("id", peer.number);
        t->setProperty ("name", name);
        t->setProperty ("colour", InstanceIdentity::colourText (peer.colour));
        t->setProperty ("bands", bandsBase64 (SpectrumCurves::bandEnergy (it->spectrum.spectrum.data(), (size_t) bins,
                                                                          s.rate, (int) s.fftSize)));
        if (s.sides)
        {
            if (! it->left.matches (sideSize, s.spaceRate) || ! it->right.matches (sideSize, s.spaceRate))
            {
                it->left.create (sideSize, s.spaceRate);
                it->right.create (sideSize, s.spaceRate);
            }
            const auto leftBins = it->left.process (peer.engine, 0, 0, 4);
            const auto rightBins = it->right.process (peer.engine, 0, 1, 4);
            t->setProperty ("bandsL", bandsBase64 (SpectrumCurves::bandEnergy (it->left.spectrum.data(), (size_t) leftBins,
                                                                               s.spaceRate, (int) sideSize)));
            t->setProperty ("bandsR", bandsBase64 (SpectrumCurves::bandEnergy (it->right.spectrum.data(), (size_t) rightBins,
                                                                               s.spaceRate, (int) sideSize)));
        }
        traces.add (juce::var (t.release()));
    }

    // Filtered and engine-less peers keep their analysers; those that left lose them.
    std::erase_if (peers, [&] (const PeerAnalyser& p) { return std::find (listed.begin(), listed.end(), p.id) == listed.end(); });
    return traces;
}
