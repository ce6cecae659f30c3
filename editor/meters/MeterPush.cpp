#include "MeterPush.h"

#include "FloatBase64.h"
#include "VelorinAudioProcessor.h"

namespace
{
// Made once: an identifier made from text looks it up in the process's pool.
struct Keys
{
    const juce::Identifier rmsL { "rmsL" }, rmsR { "rmsR" }, peakL { "peakL" }, peakR { "peakR" }, corr { "corr" },
        refActive { "refActive" }, refRms { "refRms" }, refPeak { "refPeak" }, refCorr { "refCorr" },
        matchGain { "matchGain" }, refLowCorr { "refLowCorr" }, refLowSum { "refLowSum" },
        refLowBandSum { "refLowBandSum" }, refLowBandLevel { "refLowBandLevel" }, refSource { "refSource" },
        refPeer { "refPeer" }, refSnapshot { "refSnapshot" }, truePeakL { "truePeakL" }, truePeakR { "truePeakR" },
        maxTruePeak { "maxTruePeak" }, clips { "clips" }, lufsM { "lufsM" }, lufsS { "lufsS" }, lufsI { "lufsI" },
        lra { "lra" }, maxM { "maxM" }, maxS { "maxS" }, scope { "scope" }, wave { "wave" }, waveRef { "waveRef" },
        hostMs { "hostMs" }, hostBreakdown { "hostBreakdown" }, transport { "transport" }, waveMs { "waveMs" },
        waveBeats { "waveBeats" }, waveAnchored { "waveAnchored" }, waveEnvelope { "waveEnvelope" },
        meters { "meters" }, spectrum { "spectrum" }, peers { "peers" }, playing { "playing" }, bpm { "bpm" },
        ppq { "ppq" }, barStart { "barStart" }, sigNum { "sigNum" }, sigDen { "sigDen" };
    const juce::Identifier event { "velorinMeters" };
};

const Keys& keys()
{
    static const Keys k;
    return k;
}

juce::var threeValues (const float (&values)[3])
{
    return juce::Array<juce::var> { (double) values[0], (double) values[1], (double) values[2] };
}

juce::String referenceSourceName (int source, bool snapshotLoaded)
{
    if (source == VelorinAudioProcessor::noReference && snapshotLoaded)
        return "snapshot";
    if (source == VelorinAudioProcessor::peerReference)
        return "peer";
    if (source == VelorinAudioProcessor::sideChainReference)
        return "sidechain";
    return "none";
}
} // namespace

MeterPush::MeterPush (VelorinAudioProcessor& p, const ScopeSettings& s, const ActiveReference& r,
                      const EditorTicker& t, EmitEvent e)
    : processor (p), settings (s), reference (r), timings (t), emit (std::move (e))
{
}

void MeterPush::push (const TarnMeters& meters, bool refActive)
{
    const auto frame = makeFrame (meters, refActive);
    if (emit)
        emit (keys().event, frame);
}

juce::var MeterPush::makeFrame (const TarnMeters& m, bool refActive)
{
    const auto& k = keys();
    const Engine* engine = processor.getEngine();
    const uint64_t n = dsp_engine_copy_history (engine, scopeBuffer.data(), scopeFrames);

    const auto& t = processor.getTransport();
    const TransportValues transport { t.bpm.load(), juce::jmax (1, t.sigNum.load()), juce::jmax (1, t.sigDen.load()) };
    const bool playing = t.playing.load();
    const double ppq = t.ppq.load(), barStart = t.barStart.load();

    const auto window = planWaveWindow (settings.values(), transport, processor.getSampleRate(),
                                        dsp_engine_history_position (engine), processor.getBeatTable());
    const uint64_t count = readWave (engine, window, waveBuffer.data(), refActive ? waveRefBuffer.data() : nullptr);

    const int source = processor.getReferenceSource();
    const auto refSource = referenceSourceName (source, reference.isLoaded());
    const bool fromSnapshot = refSource == "snapshot";

    auto f = std::make_unique<juce::DynamicObject>();
    f->setProperty (k.rmsL, (double) m.rmsL);
    f->setProperty (k.rmsR, (double) m.rmsR);
    f->setProperty (k.peakL, (double) m.peakL);
    f->setProperty (k.peakR, (double) m.peakR);
    f->setProperty (k.corr, (double) m.corr);
    f->setProperty (k.refActive, refActive);
    f->setProperty (k.refRms, (double) (fromSnapshot ? reference.snapshot().rms : m.refRms));
    f->setProperty (k.refPeak, (double) (fromSnapshot ? reference.snapshot().peak : m.refPeak));
    f->setProperty (k.refCorr, (double) m.refCorr);
    f->setProperty (k.matchGain, (double) m.matchGain);
    f->setProperty (k.refLowCorr, (double) m.refLowCorr);
    f->setProperty (k.refLowSum, (double) m.refLowSum);
    f->setProperty (k.refLowBandSum, threeValues (m.refLowBandSum));
    f->setProperty (k.refLowBandLevel, threeValues (m.refLowBandLevel));
    f->setProperty (k.refSource, refSource);
    f->setProperty (k.refPeer, processor.getReferencePeer());
    f->setProperty (k.refSnapshot, reference.loadedName());
    f->setProperty (k.truePeakL, (double) m.truePeakL);
    f->setProperty (k.truePeakR, (double) m.truePeakR);
    f->setProperty (k.maxTruePeak, (double) m.maxTruePeak);
    f->setProperty (k.clips, (int) juce::jlimit (-2147483648.0, 2147483647.0, (double) m.clips));
    f->setProperty (k.lufsM, (double) m.lufsM);
    f->setProperty (k.lufsS, (double) m.lufsS);
    f->setProperty (k.lufsI, (double) m.lufsI);
    f->setProperty (k.lra, (double) m.lra);
    f->setProperty (k.maxM, (double) m.maxM);
    f->setProperty (k.maxS, (double) m.maxS);
    f->setProperty (k.scope, floatsToBase64 (scopeBuffer.data(), (size_t) (2 * n)));
    f->setProperty (k.wave, floatsToBase64 (waveBuffer.data(), (size_t) (2 * count)));
    f->setProperty (k.waveRef, refActive ? floatsToBase64 (waveRefBuffer.data(), (size_t) (2 * count)) : juce::String());
    f->setProperty (k.hostMs, timings.tickMs);

    auto breakdown = std::make_unique<juce::DynamicObject>();
    breakdown->setProperty (k.meters, timings.metersMs);
    breakdown->setProperty (k.spectrum, timings.spectrumMs);
    breakdown->setProperty (k.peers, timings.peersMs);
    f->setProperty (k.hostBreakdown, juce::var (breakdown.release()));

    auto host = std::make_unique<juce::DynamicObject>();
    host->setProperty (k.playing, playing);
    host->setProperty (k.bpm, transport.bpm);
    host->setProperty (k.ppq, ppq);
    host->setProperty (k.barStart, barStart);
    host->setProperty (k.sigNum, transport.sigNum);
    host->setProperty (k.sigDen, transport.sigDen);
    f->setProperty (k.transport, juce::var (host.release()));

    f->setProperty (k.waveMs, window.waveMs);
    f->setProperty (k.waveBeats, window.waveBeats);
    f->setProperty (k.waveAnchored, window.anchored);
    f->setProperty (k.waveEnvelope, window.envelope());
    return juce::var (f.release());
}
