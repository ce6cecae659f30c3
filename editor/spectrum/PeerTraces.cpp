#include "PeerTraces.h"

#include "FloatBase64.h"
#include "InstanceIdentity.h"
#include "InstanceRegistry.h"
#include "SpectrumCurves.h"

#include <algorithm>

namespace
{
constexpr uint64_t sideSize = 8192;

/// The Base64 of the band levels of `bins` values of `spectrum`.
juce::String bandsBase64 (const BandLayout& layout, const std::vector<float>& spectrum, size_t bins, double rate, int fftSize)
{
    // A failed analyser leaves no bins: the plain function has the answer.
    const auto bands = layout.matches (bins, rate, fftSize) ? layout.levels (spectrum.data())
                                                            : SpectrumCurves::bandEnergy (spectrum.data(), bins, rate, fftSize);
    return floatsToBase64 (bands.data(), bands.size());
}
} // namespace

/// Which analysers, what to remake first, and the Base64 band levels the
/// transforms leave for the frame.
struct PeerTraces::Job
{
    const InstanceRegistry::PeerInfo* peer = nullptr;
    size_t analyser = 0; ///< index in `peers`
    bool remakeSpectrum = false, remakeSides = false;
    juce::String bands, bandsL, bandsR;
};

PeerTraces::PeerTraces (std::shared_ptr<TraceWorkers> w) : workers (std::move (w))
{
}

// A worker thread or the message thread, with the registry's mutex held by
// the push. Touches only this job's analysers and strings. The main and side
// transforms of a peer stay together: they read the same newest frames of
// its engine, which the first leaves in this core's cache for the others.
void PeerTraces::transform (Job& job, const Settings& s)
{
    auto& analysers = peers[job.analyser];
    if (job.remakeSpectrum)
        analysers.spectrum.create ((uint64_t) s.block, s.rate);
    dsp_analyser_configure (analysers.spectrum.analyser.get(), s.slope, s.smoothing, 0);
    const auto bins = analysers.spectrum.process (job.peer->engine, 0, s.channel, s.avg);
    job.bands = bandsBase64 (mainBands, analysers.spectrum.spectrum, (size_t) bins, s.rate, (int) s.fftSize);
    if (! s.sides)
        return;

    if (job.remakeSides)
    {
        analysers.left.create (sideSize, s.spaceRate);
        analysers.right.create (sideSize, s.spaceRate);
    }
    const auto leftBins = analysers.left.process (job.peer->engine, 0, 0, 4);
    const auto rightBins = analysers.right.process (job.peer->engine, 0, 1, 4);
    job.bandsL = bandsBase64 (sideBands, analysers.left.spectrum, (size_t) leftBins, s.spaceRate, (int) sideSize);
    job.bandsR = bandsBase64 (sideBands, analysers.right.spectrum, (size_t) rightBins, s.spaceRate, (int) sideSize);
}

juce::var PeerTraces::trace (int ownSlot, const Settings& s)
{
    auto& registry = InstanceRegistry::instance();
    std::vector<int> listed;

    // Held until every peer engine has been read, by every worker.
    const InstanceRegistry::Lock lock (registry);
    const auto peerList = registry.listPeers (lock, ownSlot);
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
        job.peer = &peer;
        job.analyser = (size_t) (it - peers.begin());
        // A change of either size or rate makes new analysers: a spectrum read
        // at the old rate would put every bin at the wrong frequency.
        job.remakeSpectrum = ! it->spectrum.matches (s.fftSize, s.rate);
        job.remakeSides = s.sides && (! it->left.matches (sideSize, s.spaceRate) || ! it->right.matches (sideSize, s.spaceRate));
        jobs.push_back (std::move (job));
    }

    if (! jobs.empty() && ! mainBands.matches (s.fftSize / 2 + 1, s.rate, (int) s.fftSize))
        mainBands = BandLayout (s.fftSize / 2 + 1, s.rate, (int) s.fftSize);
    if (! jobs.empty() && s.sides && ! sideBands.matches (sideSize / 2 + 1, s.spaceRate, (int) sideSize))
        sideBands = BandLayout (sideSize / 2 + 1, s.spaceRate, (int) sideSize);

    // No analyser is added or removed, nor layout changed, from here until
    // every task has returned.
    workers->run (jobs.size(), [&] (size_t i) { transform (jobs[i], s); });

    juce::Array<juce::var> traces;
    for (const auto& job : jobs)
    {
        const auto& peer = *job.peer;
        auto t = std::make_unique<juce::DynamicObject>();
        t->setProperty ("id", peer.number);
        t->setProperty ("name", juce::String::fromUTF8 (peer.name.data(), (int) peer.name.size()));
        t->setProperty ("colour", InstanceIdentity::colourText (peer.colour));
        t->setProperty ("bands", job.bands);
        if (s.sides)
        {
            t->setProperty ("bandsL", job.bandsL);
            t->setProperty ("bandsR", job.bandsR);
        }
        traces.add (juce::var (t.release()));
    }

    // Filtered and engine-less peers keep their analysers; those that left lose them.
    std::erase_if (peers, [&] (const PeerAnalyser& p) { return std::find (listed.begin(), listed.end(), p.id) == listed.end(); });
    return traces;
}
