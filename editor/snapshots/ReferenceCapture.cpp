#include "ReferenceCapture.h"

#include "NativeCall.h"
#include "VelorinAudioProcessor.h"

#include <cmath>

namespace
{
// A Live transport that starts this close before the range counts as started.
constexpr double startSlackBeats = 0.05;

std::vector<float> decibelsOf (const std::vector<double>& powerSums, int n)
{
    std::vector<float> db (powerSums.size());
    for (size_t i = 0; i < db.size(); ++i)
        db[i] = (float) (10.0 * std::log10 (powerSums[i] / n + 1e-14)); // an empty sum gives -140
    return db;
}

void addPower (std::vector<double>& sums, const std::vector<float>& db)
{
    for (size_t i = 0; i < sums.size(); ++i)
        sums[i] += std::pow (10.0, db[i] / 10.0);
}

juce::var paramsWith (const char* key, double value)
{
    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty (key, value);
    return juce::var (o.release());
}
} // namespace

ReferenceCapture::ReferenceCapture (Collaborators collaborators) : c (std::move (collaborators))
{
}

ReferenceCapture::~ReferenceCapture()
{
    // The editor has closed: the capture's own playback is stopped, and so is
    // a start still on its way, whose answer can no longer reach it (the stop
    // goes behind it on the bridge).
    if (playbackOwned || ownStartRun != 0)
        c.requesterThatMustReachLive ("stop_playback", {}, nullptr, transportTimeoutMs);
}

void ReferenceCapture::request (const juce::var& a, LiveCalls::Completion completion)
{
    Plan plan;
    plan.source = "10 s of what was playing";
    if (const auto seconds = NativeCall::numberAt (a, "seconds"))
    {
        plan.lengthMs = (juce::uint32) NativeCall::integerIn (*seconds * 1000.0, 2000, 120000);
        plan.source = juce::String (juce::roundToInt (plan.lengthMs / 1000.0)) + " s of what was playing";
    }
    plan.name = a["name"].toString().trim();
    if (SnapshotStore::fileNameFor (plan.name).isEmpty())
        plan.name = "Reference " + c.clock.now().formatted ("%H:%M");

    const auto fromBar = NativeCall::integerAt (a, "fromBar", 1, 1000000);
    const auto toBar = NativeCall::integerAt (a, "toBar", 1, 1000000);
    if (fromBar && toBar)
    {
        const auto& t = c.processor.getTransport();
        const double beatsPerBar = juce::jmax (1, t.sigNum.load()) * 4.0 / juce::jmax (1, t.sigDen.load());
        const int first = *fromBar;
        const int last = juce::jmax (first, *toBar);
        startLiveCapture (plan, (first - 1) * beatsPerBar, last * beatsPerBar,
                          "Live bars " + juce::String (first) + " to " + juce::String (last));
        completion (true);
    }
    else if ((bool) a["loop"])
    {
        c.requester ("get_session_info", {},
                     LiveCalls::whileAlive (c.alive, [this, plan, completion] (const LiveBridge::Result& r)
                                            { loopReply (plan, r, completion); }),
                     loopQueryTimeoutMs);
    }
    else
    {
        arm (plan);
        completion (true);
    }
}

void ReferenceCapture::loopReply (Plan plan, const LiveBridge::Result& r, const LiveCalls::Completion& completion)
{
    if (! r.ok)
        return completion (r.error);
    const double start = r.result["loop_start"], length = r.result["loop_length"];
    if (! (length > 0))
        return completion ("Live has no loop set.");
    startLiveCapture (std::move (plan), start, start + length, "Live loop");
    completion (true);
}

void ReferenceCapture::startLiveCapture (Plan plan, double startBeat, double endBeat, const juce::String& source)
{
    // Looked at before arming, which stops the playback of a capture this one replaces.
    const bool producersPlayback = liveIsPlayingForAnother();
    plan.liveDriven = true;
    plan.startBeat = startBeat;
    plan.endBeat = endBeat;
    plan.source = source;
    arm (plan);
    // Live plays from the start only once it has jumped there: the start waits
    // for the jump's answer, and a refusal of either ends the capture with it.
    const int run = liveRun;
    c.requester ("set_song_time", paramsWith ("beats", startBeat),
                 LiveCalls::whileAlive (c.alive, [this, run, producersPlayback] (const LiveBridge::Result& jumped)
                 {
                     if (run != liveRun)
                         return;
                     if (! jumped.ok)
                         return dropLiveCapture ("Live did not jump to the start: " + jumped.error);
                     if (! producersPlayback)
                         ownStartRun = run;
                     c.requester ("start_playback", {},
                                  LiveCalls::whileAlive (c.alive, [this, run, producersPlayback] (const LiveBridge::Result& started)
                                  {
                                      if (ownStartRun == run)
                                          ownStartRun = 0;
                                      const bool current = run == liveRun;
                                      if (! started.ok)
                                      {
                                          if (current)
                                              dropLiveCapture ("Live did not start playing: " + started.error);
                                          return;
                                      }
                                      if (producersPlayback)
                                          return;
                                      if (current)
                                          playbackOwned = true;
                                      else
                                          sendStop(); // its capture ended while the start was on its way
                                  }),
                                  transportTimeoutMs);
                 }),
                 transportTimeoutMs);
}

void ReferenceCapture::dropLiveCapture (const juce::String& why)
{
    // A request not yet begun, or the capture it began.
    requested = false;
    capturing = false;
    saveFailure = why;
    c.trace.append ("snapshot capture dropped: " + why);
    endLiveRun();
}

void ReferenceCapture::endLiveRun()
{
    ++liveRun; // what Live answers for the ended capture no longer counts
    if (playbackOwned)
        sendStop();
    playbackOwned = false;
}

bool ReferenceCapture::liveIsPlayingForAnother() const
{
    // While a start or stop of ours is on its way, the host transport may
    // still show the playback that is ours, or ours until the stop.
    return c.processor.getTransport().playing.load() && ! playbackOwned && ownStartRun == 0 && stopsOut == 0;
}

void ReferenceCapture::sendStop()
{
    ++stopsOut;
    c.requesterThatMustReachLive ("stop_playback", {},
                                  LiveCalls::whileAlive (c.alive, [this] (const LiveBridge::Result&) { --stopsOut; }),
                                  transportTimeoutMs);
}

void ReferenceCapture::arm (const Plan& plan)
{
    pending = plan;
    requested = true;
    endLiveRun(); // a new request replaces the capture that runs, and its playback
}

void ReferenceCapture::begin (juce::uint32 now)
{
    running = pending;
    capturing = true;
    saveFailure = {};
    waiting = running.liveDriven;
    startMs = now;
    frames = 0;
    lufsSEnergy = corrSum = 0;

    const double editorRate = c.analyserRate ? c.analyserRate() : 0.0;
    const double rate = editorRate > 0 ? editorRate : 48000.0;
    if (! analyser.matches (fftSize, rate))
    {
        analyser.create (fftSize, rate);
        dsp_analyser_configure (analyser.analyser.get(), 0.0f, 0.0f, 0); // flat: no tilt, smoothing or peak line
    }
    for (auto* sums : { &spectrumSum, &leftSum, &rightSum })
        sums->assign (analyser.spectrum.size(), 0.0);
}

void ReferenceCapture::tick (const TarnMeters& meters)
{
    const auto now = c.clock.millisecondCounter();
    if (requested.exchange (false))
        begin (now);
    if (! capturing)
        return;

    if (! running.liveDriven)
    {
        addFrame (meters);
        if (now - startMs >= running.lengthMs)
            finish (meters);
        return;
    }

    const auto& t = c.processor.getTransport();
    const bool playing = t.playing.load();
    const double ppq = t.ppq.load();
    if (waiting)
    {
        if (playing && ppq >= running.startBeat - startSlackBeats && ppq < running.endBeat)
        {
            waiting = false;
            startMs = now;
            lastPpq = ppq;
            addFrame (meters);
        }
        else if (now - startMs > liveStartWaitMs)
        {
            // Live never got there: dropped without a word, and the playback
            // asked for it stopped.
            capturing = false;
            endLiveRun();
        }
        return;
    }

    // The host reports each block's own start, so while Live plays on the
    // position only grows: one lower than the last tick's is Live's loop
    // wrapping at its end (a range past the loop's end is never reached) or
    // the playhead moved back, and ends the capture as its end would.
    const bool wentBack = ppq < lastPpq;
    lastPpq = ppq;
    if (ppq >= running.endBeat || ! playing || wentBack)
    {
        endLiveRun(); // the end of the capture's purpose: its own playback stops here too
        if (frames > 0)
        {
            addFrame (meters);
            finish (meters);
        }
        capturing = false;
        return;
    }
    addFrame (meters);
}

void ReferenceCapture::addFrame (const TarnMeters& meters)
{
    analyser.process (c.processor.getEngine(), 0, 2, 1);
    addPower (spectrumSum, analyser.spectrum);

    if (c.spaceCurves)
    {
        const auto [left, right] = c.spaceCurves();
        if (left != nullptr && right != nullptr && left->size() >= spectrumSum.size() && right->size() >= spectrumSum.size())
        {
            addPower (leftSum, *left);
            addPower (rightSum, *right);
        }
    }

    if (meters.lufsS > -90.0f)
        lufsSEnergy += std::pow (10.0, meters.lufsS / 10.0);
    corrSum += meters.corr;
    ++frames;
}

void ReferenceCapture::finish (const TarnMeters& meters)
{
    capturing = false;
    const int n = juce::jmax (frames, 1); // a single frame counts once, as does none

    Snapshot s;
    s.name = running.name;
    s.created = c.clock.now().toISO8601 (true);
    s.sampleRate = analyser.rate;
    s.block = fftSize;
    s.spectrum = decibelsOf (spectrumSum, n);
    s.spaceL = decibelsOf (leftSum, n);
    s.spaceR = decibelsOf (rightSum, n);
    // The engine's running figures: they cover everything since its last loudness reset.
    s.lufsI = meters.lufsI;
    s.lufsS = (float) (10.0 * std::log10 (lufsSEnergy / n + 1e-14));
    s.lra = meters.lra;
    s.truePeak = meters.maxTruePeak;
    s.rms = juce::jmax (meters.rmsL, meters.rmsR);
    s.peak = juce::jmax (meters.peakL, meters.peakR);
    s.correlation = (float) (corrSum / n);
    s.source = running.source;

    if (const auto saved = c.store.save (s); saved.failed())
    {
        saveFailure = saved.getErrorMessage();
        c.trace.append ("snapshot capture not saved: " + saveFailure);
        return;
    }
    c.trace.append ("snapshot capture saved: " + s.name);
    c.processor.setReferenceSnapshot (s.name);
    if (c.saved)
        c.saved (s.name);
}

CaptureStatus ReferenceCapture::status() const
{
    CaptureStatus s;
    s.error = saveFailure;
    if (! capturing)
        return s;
    s.capturing = true;
    s.name = running.name;
    s.source = running.source;
    s.waiting = waiting;
    if (! running.liveDriven)
    {
        s.progress = (c.clock.millisecondCounter() - startMs) / (double) running.lengthMs;
    }
    else if (! waiting)
    {
        const double ppq = c.processor.getTransport().ppq.load();
        s.progress = (ppq - running.startBeat) / juce::jmax (running.endBeat - running.startBeat, 0.001);
    }
    s.progress = juce::jlimit (0.0, 1.0, s.progress);
    return s;
}
