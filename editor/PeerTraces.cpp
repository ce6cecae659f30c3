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

PeerTraces::PeerTraces (std::shared_ptr<TraceWorkers> w) : workers (std::move (w))
{
}

// A worker thread or the message thread, with the registry's mutex held by
// the push. Part 0 is the main trace, 1 and 2 the left and right ones; each
// touches only its own analyser and its own string of the job.
void PeerTraces::transform (Job& job, int part, const Settings& s)
{
    auto& analysers = peers[job.analyser];
    if (part == 0)
    {
        if (job.remakeSpectrum)
            analysers.spectrum.create ((uint64_t) s.block, s.rate);
        dsp_analyser_configure (analysers.spectrum.analyser.get(), s.slope, s.smoothing, 0);
        const auto bins = analysers.spectrum.process (job.engine, 0, s.channel, s.avg);
        job.bands = bandsBase64 (SpectrumCurves::bandEnergy (analysers.spectrum.spectrum.data(), (size_t) bins,
                                                             s.rate, (int) s.fftSize));
        return;
    }

    auto& side = part == 1 ? analysers.left : analysers.right;
    if (job.remakeSides)
        side.create (sideSize, s.spaceRate);
    const auto bins = side.process (job.engine, 0, part - 1, 4);
    (part == 1 ? job.bandsL : job.bandsR) = bandsBase64 (SpectrumCurves::bandEnergy (side.spectrum.data(), (size_t) bins,
                                                                                     s.spaceRate, (int) sideSize));
}

juce::var PeerTraces::trace (int ownSlot, const Settings& s)
{
    auto& registry = InstanceRegistry::instance();
    std::vector<int> listed;

    // Held until every peer engine has been read, by every worker.
    const InstanceRegistry::Lock lock (registry);
    const auto peerList = registry.listPeers (lock, ownSlot);
    std::vector<const InstanceRegistry::PeerInfo*> traced;
    std::vector<Job> jobs;
    for (const auto& peer : peerList)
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
        Job job;
        job.analyser = (size_t) (it - peers.begin());
        job.engine = peer.engine;
        // A change of either size or rate makes new analysers: a spectrum read
        // at the old rate would put every bin at the wrong frequency.
        job.remakeSpectrum = ! it->spectrum.matches (s.fftSize, s.rate);
        job.remakeSides = s.sides && (! it->left.matches (sideSize, s.spaceRate) || ! it->right.matches (sideSize, s.spaceRate));
        jobs.push_back (std::move (job));
        traced.push_back (&peer);
    }

    // No analyser is added or removed from here until every task has returned.
    const int parts = s.sides ? 3 : 1;
    workers->run (jobs.size() * (size_t) parts,
                  [&] (size_t i) { transform (jobs[i / (size_t) parts], (int) (i % (size_t) parts), s); });

    juce::Array<juce::var> traces;
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        const auto& peer = *traced[j];
        auto t = std::make_unique<juce::DynamicObject>();
        t->setProperty ("id", peer.number);
        t->setProperty ("name", juce::String::fromUTF8 (peer.name.data(), (int) peer.name.size()));
        t->setProperty ("colour", InstanceIdentity::colourText (peer.colour));
        t->setProperty ("bands", jobs[j].bands);
        if (s.sides)
        {
            t->setProperty ("bandsL", jobs[j].bandsL);
            t->setProperty ("bandsR", jobs[j].bandsR);
        }
        traces.add (juce::var (t.release()));
    }

    // Filtered and engine-less peers keep their analysers; those that left lose them.
    std::erase_if (peers, [&] (const PeerAnalyser& p) { return std::find (listed.begin(), listed.end(), p.id) == listed.end(); });
    return traces;
}
