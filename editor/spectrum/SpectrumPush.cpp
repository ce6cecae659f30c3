/*
 * Builds the "velorinSpectrum" event at each push. First it remakes the main, reference and space
 * analysers when the block or rate has changed, and applies any pending resets. It then runs the
 * transforms on the engine's rings, steps key and snapshot capture, and packs the curves as
 * Base64. setAnalyser brings in settings and passes the refresh period on to the ticker. Peer
 * traces go out every second push, and snapshot traces when requested or every 64th push. Space
 * curves are added only while space is on.
 */
#include "SpectrumPush.h"

#include "FloatBase64.h"
#include "InstanceIdentity.h"
#include "SpectrumCurves.h"
#include "VelorinAudioProcessor.h"

namespace
{
constexpr uint64_t spaceSize = 8192;

// The count is clamped to the buffer's size, so a bin count larger than the vector never reads
// past it.
juce::String base64Of (const std::vector<float>& values, size_t count)
{
    return floatsToBase64 (values.data(), std::min (count, values.size()));
}
} // namespace

SpectrumPush::SpectrumPush (VelorinAudioProcessor& p, const InstanceIdentity& i, ActiveReference& r,
                            SpectrumSnapshots& s, EditorTicker& t, EditorClock& c, EmitEvent e)
    : processor (p), identity (i), reference (r), snapshots (s), ticker (t), clock (c), emit (std::move (e)), key (c)
{
    jassert (emit);
}

double SpectrumPush::sampleRate() const
{
    return processor.getSampleRate();
}

juce::var SpectrumPush::setAnalyser (const juce::var& argument)
{
    auto reply = analyser.set (argument);
    // The ticker gets the value that set has just clamped and stored, not the raw argument.
    ticker.setRefreshPeriodMs (analyser.refreshMs);
    return reply;
}

juce::var SpectrumPush::resetStats()
{
    dsp_engine_request_loudness_reset (processor.getEngine());
    // The peak lines are cleared by the next makeFrame, which takes this flag.
    analyser.resetPeakRequested = true;
    return true;
}

std::pair<const std::vector<float>*, const std::vector<float>*> SpectrumPush::spaceCurvesForCapture()
{
    // This returns an empty pair until updateAnalysers has created the space analysers.
    if (spaceMainLeft.analyser == nullptr)
        return {};
    // With space off, no push runs these analysers, so they are run here to give current curves.
    // With space on, the last push's spectra are returned as they stand.
    if (! analyser.space)
    {
        const Engine* engine = processor.getEngine();
        spaceMainLeft.process (engine, 0, 0, 4);
        spaceMainRight.process (engine, 0, 1, 4);
    }
    return { &spaceMainLeft.spectrum, &spaceMainRight.spectrum };
}

void SpectrumPush::updateAnalysers()
{
    // The 1000 Hz floor keeps a rate of 0 or below out of the analysers.
    const double rate = juce::jmax (processor.getSampleRate(), 1000.0);
    const int block = analyser.block;
    // Nothing is remade while block and rate hold, so averaging and peaks carry over from push to
    // push.
    if (main.analyser != nullptr && block == analyserBlock && juce::exactlyEqual (rate, analyserRate))
        return;

    main.create ((uint64_t) block, rate);
    ref.create ((uint64_t) block, rate);
    // mainPeak must match main's bin count, because get_spectrum writes that many peak values into
    // it.
    mainPeak.assign (main.spectrum.size(), -140.0f);
    analyserRate = rate;
    analyserBlock = block;

    // The space analysers have a fixed size, so only a change of rate remakes them.
    if (spaceMainLeft.analyser != nullptr && juce::exactlyEqual (rate, spaceRate))
        return;
    for (auto* a : { &spaceMainLeft, &spaceMainRight, &spaceRefLeft, &spaceRefRight })
        a->create (spaceSize, rate);
    spaceRate = rate;
}

void SpectrumPush::push (const TarnMeters& meters, bool refActive)
{
    const auto frame = makeFrame (meters, refActive);
    emit ("velorinSpectrum", frame);
}

juce::var SpectrumPush::makeFrame (const TarnMeters& meters, bool refActive)
{
    const Engine* engine = processor.getEngine();
    updateAnalysers();
    // exchange takes each request once, so a reset asked for between pushes acts at exactly one
    // push.
    if (analyser.resetRequested.exchange (false))
    {
        dsp_analyser_reset (main.analyser.get());
        dsp_analyser_reset (ref.analyser.get());
    }
    if (analyser.resetPeakRequested.exchange (false))
    {
        dsp_analyser_reset_peaks (main.analyser.get());
        dsp_analyser_reset_peaks (ref.analyser.get());
    }

    // The live reference is shown only when the engine reports it active and showRef is on.
    const bool doRef = refActive && analyser.showRef;
    const float slope = analyser.slope, smoothing = analyser.smoothing;
    const int channel = analyser.channel;
    const auto avg = (uint32_t) analyser.avg.load();
    const int maxMode = analyser.maxMode;
    dsp_analyser_configure (main.analyser.get(), slope, smoothing, maxMode);
    // The reference never gets a peak mode: only main's peak line is sent.
    dsp_analyser_configure (ref.analyser.get(), slope, smoothing, 0);

    const auto bins = (size_t) dsp_analyser_process (main.analyser.get(), engine, 0, channel, avg);
    // This reads main directly rather than through process, so that mainPeak is filled as well.
    dsp_analyser_get_spectrum (main.analyser.get(), main.spectrum.data(), mainPeak.data(), main.spectrum.size());
    dsp_analyser_chroma (main.analyser.get(), liveChroma.data());
    if (doRef)
        ref.process (engine, 1, channel, avg);

    // Key and snapshot capture step once per push, so their timing follows the refresh period.
    key.tick (liveChroma);
    snapshots.captureStep (meters);

    reference.refresh();
    // A loaded reference is overlaid only while the live reference is off. It is resampled onto
    // main's bins, so both curves share one axis.
    const bool overlay = ! refActive && reference.isLoaded() && analyser.showRef;
    const auto fftSize = (int) main.fftSize();
    if (overlay)
    {
        const auto& s = reference.snapshot();
        SpectrumCurves::resampleSpectrum (s.spectrum, s.sampleRate, s.block, referenceDb, bins, analyserRate, fftSize, slope);
    }

    auto f = std::make_unique<juce::DynamicObject>();
    f->setProperty ("bins", (int) bins);
    f->setProperty ("block", fftSize);
    f->setProperty ("sampleRate", analyserRate);
    f->setProperty ("avg", base64Of (main.spectrum, bins));
    if (maxMode != 0)
        f->setProperty ("peak", base64Of (mainPeak, bins));
    // "ref" holds the live reference if there is one, else the overlay, else an empty string.
    f->setProperty ("ref", doRef ? base64Of (ref.spectrum, bins) : overlay ? base64Of (referenceDb, bins) : juce::String());
    f->setProperty ("snapshot", snapshots.status());
    f->setProperty ("chroma", chromaToVar (liveChroma));
    f->setProperty ("peers", identity.makePeersObject (false));

    ++pushCount;
    // Peer traces are added on even pushes only: 2, 4, 6 and so on.
    if (analyser.showPeers && pushCount % 2 == 0)
        f->setProperty ("peerTraces", peerTraces());
    // A settings change forces snapshot traces at once. Otherwise they repeat every 64th push,
    // about every 3.8 s at 60 ms per push.
    if (analyser.snapshotTracesDue.exchange (false) || pushCount % 64 == 0)
        f->setProperty ("snapshotTraces", snapshots.traces (analyser.overlaySnapshots, bins, analyserRate, fftSize,
                                                             slope, analyser.crowd));
    if (analyser.space)
        addSpaceCurves (*f, doRef, overlay);
    f->setProperty ("key", key.state());
    return juce::var (f.release());
}

juce::var SpectrumPush::peerTraces()
{
    PeerTraces::Settings s;
    s.block = analyserBlock;
    s.fftSize = main.fftSize();
    s.rate = analyserRate;
    s.spaceRate = spaceRate;
    s.channel = analyser.channel;
    s.avg = (uint32_t) analyser.avg.load();
    s.slope = analyser.slope;
    s.smoothing = analyser.smoothing;
    s.sides = analyser.space && analyser.crowd;
    s.filterAll = analyser.peerFilterAll;
    s.filter = analyser.peerFilter;

    const double t0 = clock.highResolutionMs();
    auto traces = peers.trace (processor.getRegistrySlot(), s);
    // This keeps an exponential average with weight 0.2: a 10 ms trace against an average of 5 ms
    // moves it to 6 ms.
    ticker.peersMs += 0.2 * (clock.highResolutionMs() - t0 - ticker.peersMs);
    return traces;
}

void SpectrumPush::addSpaceCurves (juce::DynamicObject& f, bool doRef, bool overlay)
{
    const Engine* engine = processor.getEngine();
    // The left analyser's bin count sizes all four space curves. Every space analyser uses
    // spaceSize at spaceRate, so their counts agree.
    const auto bins = spaceMainLeft.process (engine, 0, 0, 4);
    spaceMainRight.process (engine, 0, 1, 4);
    f.setProperty ("spaceBlock", (int) spaceSize);
    f.setProperty ("spaceL", base64Of (spaceMainLeft.spectrum, bins));
    f.setProperty ("spaceR", base64Of (spaceMainRight.spectrum, bins));

    if (doRef)
    {
        spaceRefLeft.process (engine, 1, 0, 4);
        spaceRefRight.process (engine, 1, 1, 4);
        f.setProperty ("spaceRefL", base64Of (spaceRefLeft.spectrum, bins));
        f.setProperty ("spaceRefR", base64Of (spaceRefRight.spectrum, bins));
    }
    else if (overlay && ! reference.snapshot().spaceL.empty())
    {
        // Overlay space curves exist only for snapshots that recorded them. They are resampled
        // without tilt onto the space analysers' bins.
        const auto& s = reference.snapshot();
        const auto count = spaceMainLeft.spectrum.size();
        SpectrumCurves::resampleSpectrum (s.spaceL, s.sampleRate, s.block, referenceSpaceL, count, spaceRate, (int) spaceSize, 0);
        SpectrumCurves::resampleSpectrum (s.spaceR, s.sampleRate, s.block, referenceSpaceR, count, spaceRate, (int) spaceSize, 0);
        f.setProperty ("spaceRefL", base64Of (referenceSpaceL, count));
        f.setProperty ("spaceRefR", base64Of (referenceSpaceR, count));
    }
}
