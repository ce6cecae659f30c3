/*
 * Builds the "velorinMeters" frame and sends it under the event identifier through the emit
 * callback. makeFrame copies the engine's newest scope frames, reads the host transport, and plans
 * a wave window from the scope settings and beat table, then reads that window. It fills one flat
 * DynamicObject with the meter groups, the reference's source, peer and snapshot name, the
 * readouts as base64 floats, the tick timings and the transport. The buffers are members, so every
 * call writes into the same storage.
 */
#include "MeterPush.h"

#include "FloatBase64.h"
#include "MeterFields.h"
#include "TransportReading.h"
#include "VelorinAudioProcessor.h"

namespace
{
// Made once: an identifier made from text looks it up in the process's pool.
struct Keys
{
    const juce::Identifier refSource { "refSource" }, refPeer { "refPeer" }, refSnapshot { "refSnapshot" },
        scope { "scope" }, wave { "wave" }, waveRef { "waveRef" }, hostMs { "hostMs" },
        hostBreakdown { "hostBreakdown" }, transport { "transport" }, waveMs { "waveMs" }, waveBeats { "waveBeats" },
        waveAnchored { "waveAnchored" }, waveEnvelope { "waveEnvelope" }, meters { "meters" },
        spectrum { "spectrum" }, peers { "peers" };
    const juce::Identifier event { "velorinMeters" };
};

const Keys& keys()
{
    // Built on the first call; later calls reuse the same identifiers.
    static const Keys k;
    return k;
}

juce::String referenceSourceName (int source, bool snapshotLoaded)
{
    // "snapshot" is reported only when no live source is chosen and a snapshot is loaded; a peer
    // or sidechain source wins over a loaded snapshot.
    if (source == VelorinAudioProcessor::noReference && snapshotLoaded)
        return "snapshot";
    if (source == VelorinAudioProcessor::peerReference)
        return "peer";
    if (source == VelorinAudioProcessor::sideChainReference)
        return "sidechain";
    // Any other source value, or no source without a snapshot, reads as "none".
    return "none";
}
} // namespace

MeterPush::MeterPush (VelorinAudioProcessor& p, const ScopeSettings& s, const ActiveReference& r,
                      const EditorTicker& t, EmitEvent e)
    : processor (p), settings (s), reference (r), timings (t), emit (std::move (e))
{
    // push calls emit without checking it, so the constructor requires a callable.
    jassert (emit);
}

void MeterPush::push (const TarnMeters& meters, bool refActive)
{
    const auto frame = makeFrame (meters, refActive);
    emit (keys().event, frame);
}

juce::var MeterPush::makeFrame (const TarnMeters& m, bool refActive)
{
    const auto& k = keys();
    const Engine* engine = processor.getEngine();
    // n is the count of frames written; the scope key below encodes 2 * n floats, two per frame.
    const uint64_t n = dsp_engine_copy_history (engine, scopeBuffer.data(), scopeFrames);

    const auto host = TransportReading::of (processor.getTransport());
    // Only tempo and signature feed the window planner; the full reading is written as
    // "transport".
    const TransportValues transport { host.bpm, host.sigNum, host.sigDen };

    const auto window = planWaveWindow (settings.values(), transport, processor.getSampleRate(),
                                        dsp_engine_history_position (engine), processor.getBeatTable());
    // Without an active reference the reference pointer is null, so only the output's wave is
    // read.
    const uint64_t count = readWave (engine, window, waveBuffer.data(), refActive ? waveRefBuffer.data() : nullptr);

    const int source = processor.getReferenceSource();
    const auto refSource = referenceSourceName (source, reference.isLoaded());

    // What the event knows better than the engine's snapshot: whether this
    // tick counts a reference, and a loaded snapshot's levels when it is the
    // reference.
    TarnMeters shown = m;
    // The tick's own flag replaces whatever the engine put in refActive.
    shown.refActive = refActive ? 1.0f : 0.0f;
    if (refSource == "snapshot")
    {
        shown.refRms = reference.snapshot().rms;
        shown.refPeak = reference.snapshot().peak;
    }

    using namespace MeterFields;
    auto f = std::make_unique<juce::DynamicObject>();
    // DynamicObject keeps insertion order, so this sequence fixes the key order readers see: four
    // groups, the reference keys, then loudness.
    for (auto group : { Group::output, Group::reference, Group::levelMatch, Group::lowEnd })
        write (*f, shown, group, Writer::event);
    f->setProperty (k.refSource, refSource);
    f->setProperty (k.refPeer, processor.getReferencePeer());
    f->setProperty (k.refSnapshot, reference.loadedName());
    write (*f, shown, Group::loudness, Writer::event);
    f->setProperty (k.scope, floatsToBase64 (scopeBuffer.data(), (size_t) (2 * n)));
    f->setProperty (k.wave, floatsToBase64 (waveBuffer.data(), (size_t) (2 * count)));
    // The key is always present; with no active reference it holds an empty string.
    f->setProperty (k.waveRef, refActive ? floatsToBase64 (waveRefBuffer.data(), (size_t) (2 * count)) : juce::String());
    f->setProperty (k.hostMs, timings.tickMs);

    auto breakdown = std::make_unique<juce::DynamicObject>();
    breakdown->setProperty (k.meters, timings.metersMs);
    breakdown->setProperty (k.spectrum, timings.spectrumMs);
    breakdown->setProperty (k.peers, timings.peersMs);
    // The released object is handed to the var, which keeps it alive by reference count.
    f->setProperty (k.hostBreakdown, juce::var (breakdown.release()));

    f->setProperty (k.transport, host.toVar());

    f->setProperty (k.waveMs, window.waveMs);
    f->setProperty (k.waveBeats, window.waveBeats);
    f->setProperty (k.waveAnchored, window.anchored);
    f->setProperty (k.waveEnvelope, window.envelope());
    return juce::var (f.release());
}
