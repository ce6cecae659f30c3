#include "Experiment.h"

#include <cmath>
#include <limits>

namespace
{
using Result = LiveBridge::Result;

const char* phaseName (int phase)
{
    static const char* const names[] { "idle", "baseline", "applying", "settling", "measuring", "done" };
    return names[phase];
}
} // namespace

//==============================================================================
void Experiment::Window::add (const TarnMeters& meters)
{
    ++count;
    low += meters.refLowSum;
    for (size_t b = 0; b < bands.size(); ++b)
        bands[b] += meters.refLowBandSum[b];
}

double Experiment::Window::meanLow() const
{
    return low / juce::jmax (count, 1);
}

std::array<float, 3> Experiment::Window::meanBands() const
{
    std::array<float, 3> means {};
    for (size_t b = 0; b < bands.size(); ++b)
        means[b] = static_cast<float> (bands[b] / juce::jmax (count, 1));
    return means;
}

//==============================================================================
Experiment::Experiment (Collaborators collaborators)
    : with (std::move (collaborators)),
      change ({ with.alive, with.processor, with.trace, with.sendPutBack })
{
}

void Experiment::start (const juce::String& newKind, double newHz, LiveCalls::Completion newCompletion)
{
    if (running())
    {
        newCompletion (status()); // the run under way goes on
        return;
    }

    if (with.readMeters().refActive < 0.5f)
    {
        const juce::String noReference = "Pick a reference first: the experiment measures this track against it.";
        if (change.holdsAny())
        {
            // The change still held stays in view, to be resolved.
            auto refusal = makeExperimentStatus();
            refusal.error = noReference;
            newCompletion (refusal.toVar());
            return;
        }
        answer();
        reset();
        error = noReference;
        newCompletion (status());
        return;
    }

    // A failed run still waiting for its put-back is answered as it stands.
    answer();
    reset();
    kind = newKind;
    hz = std::isfinite (newHz) ? newHz : 0.0;
    completion = std::move (newCompletion);
    enter (Phase::baseline);

    // The baseline measures the set as the producer had it.
    awaitingPutBack = true;
    change.putBack ([this, thisRun = run] (const ExperimentChange::Outcome& outcome)
    {
        if (thisRun != run || phase != Phase::baseline || ! awaitingPutBack)
            return;
        awaitingPutBack = false;
        if (! outcome.ok)
        {
            detail = outcome.sentence;
            return end (false, outcome.sentence);
        }
        enter (Phase::baseline);
    });
}

void Experiment::resolve (bool keep, LiveCalls::Completion resolved)
{
    if (keep)
    {
        if (const auto refused = change.keep(); refused.isNotEmpty())
        {
            // Nothing changed: the run and the put-back on its way go on.
            auto refusal = makeExperimentStatus();
            refusal.error = refused;
            resolved (refusal.toVar());
            return;
        }
    }

    const bool wasRunning = running();
    phase = Phase::idle;
    awaitingPutBack = false;

    if (keep)
    {
        // A put-back that failed before is over: the change is the producer's.
        ok = endedOk;
        error = endedError;
        if (wasRunning)
            answer();
        resolved (status());
        return;
    }

    // The answer belongs to this run: a run started before Live answered
    // the put-back keeps its own status and its own "experiment" call.
    change.putBack ([this, wasRunning, thisRun = run, resolving = makeExperimentStatus(), wasOk = endedOk,
                     wasError = endedError, resolved = std::move (resolved)] (const ExperimentChange::Outcome& outcome) mutable
    {
        if (thisRun != run)
        {
            putBackEnded (resolving, outcome, wasOk, wasError);
            resolved (resolving.toVar());
            return;
        }
        auto now = makeExperimentStatus();
        putBackEnded (now, outcome, endedOk, endedError);
        detail = now.detail;
        ok = now.ok;
        error = now.error;
        // A run ended under way would otherwise leave its "experiment" call
        // waiting for ever.
        if (wasRunning)
            answer();
        resolved (status());
    });
}

void Experiment::putBackEnded (ExperimentStatus& status, const ExperimentChange::Outcome& outcome, bool endedOk,
                               const juce::String& endedError)
{
    if (outcome.sentence.isNotEmpty())
        status.detail = outcome.sentence;
    // A put-back that failed before is forgotten once one succeeds.
    status.ok = outcome.ok && endedOk;
    status.error = outcome.ok ? endedError : outcome.sentence;
}

ExperimentStatus Experiment::makeExperimentStatus() const
{
    ExperimentStatus s;
    s.phase = phaseName (static_cast<int> (phase));
    s.ok = ok;
    s.kind = kind;
    s.hz = hz;
    s.before = before;
    s.after = after;
    s.beforeBands = beforeBands;
    s.afterBands = afterBands;
    s.detail = detail;
    s.error = error;
    return s;
}

void Experiment::tick (const TarnMeters& meters)
{
    if (change.endFlipOverriddenByRestore())
        flipEndedByRestore();

    // Unsigned difference: right across the counter's wrap.
    const juce::uint32 elapsed = with.clock.millisecondCounter() - phaseStartMs;

    switch (phase)
    {
        case Phase::baseline:
            if (awaitingPutBack || waitForEarlierPutBack())
                break;
            window.add (meters);
            if (elapsed >= baselineMs)
            {
                before = window.meanLow();
                beforeBands = window.meanBands();
                enter (Phase::applying);
                apply();
            }
            break;

        case Phase::applying:
            if (elapsed > applyLimitMs)
                end (false, "Live did not apply the change in time.");
            break;

        case Phase::settling:
            if (elapsed >= settlingMs)
                enter (Phase::measuring);
            break;

        case Phase::measuring:
            window.add (meters);
            if (elapsed >= measuringMs)
            {
                after = window.meanLow();
                afterBands = window.meanBands();
                window = {};
                end (true, {});
            }
            break;

        case Phase::idle:
        case Phase::done:
            break;
    }
}

//==============================================================================
void Experiment::reset()
{
    phase = Phase::idle;
    ok = endedOk = false;
    kind = {};
    hz = 0;
    phaseStartMs = 0;
    window = {};
    before = after = 0;
    beforeBands = afterBands = {};
    cut = {};
    awaitingPutBack = false;
    waitingForEarlierSinceMs.reset();
    detail = error = endedError = {};
    completion = nullptr;
    ++run;
}

bool Experiment::waitForEarlierPutBack()
{
    // Nothing may be measured against a band that still holds another run's
    // change, nor changed before that change has gone back.
    const auto earlier = with.putBackWaitingOn (with.instanceName(), cut.trackId);
    const auto now = with.clock.millisecondCounter();
    if (earlier.isEmpty())
    {
        if (! waitingForEarlierSinceMs)
            return false;
        waitingForEarlierSinceMs.reset();
        enter (Phase::baseline); // the baseline starts now, with the set as the producer had it
        return true;
    }
    if (! waitingForEarlierSinceMs)
        waitingForEarlierSinceMs = now;
    else if (now - *waitingForEarlierSinceMs > earlierPutBackLimitMs)
        end (false, "The put-back of " + earlier + " from an earlier try has not reached Live yet, so nothing new is tried there. "
                    "Try again once Live has taken it.");
    return true;
}

void Experiment::flipEndedByRestore()
{
    const juce::String restored = ExperimentChange::restoredDuringFlip;
    if (running())
    {
        detail = restored;
        return end (false, restored);
    }
    if (phase == Phase::done)
    {
        // The figures stay; there is nothing left to resolve.
        detail = restored;
        phase = Phase::idle;
    }
}

void Experiment::enter (Phase next)
{
    phase = next;
    phaseStartMs = with.clock.millisecondCounter();
    window = {};
}

void Experiment::apply()
{
    if (kind == "polarity")
        applyPolarity();
    else if (kind == "cut")
        findTrack();
    else
        end (false, "Unknown experiment: " + kind);
}

void Experiment::applyPolarity()
{
    const auto polarity = ExperimentChange::polarityOf (with.processor);
    ExperimentChange::Change flip;
    flip.run = run;
    flip.polarity = true;
    flip.savedLeft = polarity.left.getValue();
    flip.savedRight = polarity.right.getValue();
    flip.flippedLeft = flip.savedLeft <= 0.5f ? 1.0f : 0.0f;
    flip.flippedRight = flip.savedRight <= 0.5f ? 1.0f : 0.0f;
    change.hold (flip);
    ExperimentChange::setAsUserWould (polarity.left, flip.flippedLeft);
    ExperimentChange::setAsUserWould (polarity.right, flip.flippedRight);
    detail = "Polarity flipped on this instance.";
    enter (Phase::settling);
}

void Experiment::end (bool done, const juce::String& why)
{
    with.trace.append ("experiment " + kind
                       + (done ? " done: " + juce::String (before, 1) + " -> " + juce::String (after, 1) + " dB. " + detail
                               : " failed: " + why));
    ok = endedOk = done;
    error = endedError = done ? juce::String() : why;
    phase = done ? Phase::done : Phase::idle;

    // A failed run leaves nothing of its change behind: a cut may fail after
    // some of its band 8 settings reached Live.
    if (done || ! change.holds (run))
        return answer();

    change.putBack ([this, thisRun = run] (const ExperimentChange::Outcome& outcome)
    {
        if (thisRun != run)
            return;
        detail = outcome.sentence;
        answer();
    });
}

void Experiment::answer()
{
    // Moved out first: the completion may start the next run.
    auto done = std::move (completion);
    completion = nullptr;
    if (done)
        done (status());
}

//==============================================================================
void Experiment::findTrack()
{
    cut.trackName = with.instanceName();
    with.requester ("get_tracks", {}, whileApplying ([this] (const Result& r) { tracksArrived (r); }), getTracksTimeoutMs);
}

void Experiment::tracksArrived (const Result& result)
{
    if (! result.ok)
        return end (false, result.error);

    const auto place = CutReplies::findTrack (result.result, cut.trackName);
    if (! place)
        return end (false, "No Live track is called \"" + cut.trackName
                               + "\". Name this instance after its track first (Live pill, Find my track).");

    cut.trackIndex = place->trackIndex;
    // From here on every request aims at this track, wherever it goes.
    cut.trackId = place->trackId;
    // Only now is the track known by its identity, which also finds a
    // put-back kept for it under the name it had before the producer renamed
    // it: the baseline, measured with that put-back still to come, begins
    // again once it has gone.
    if (waitForEarlierPutBack())
        return enter (Phase::baseline);
    // What the cut then asks is refused by a Live that has opened another set.
    if (result.result["set_token"].isString())
        cut.setToken = result.result["set_token"].toString();
    if (place->eqPosition >= 0)
    {
        // The band settings have the script remember this very EQ Eight, so
        // that the put-back finds it and not a copy the producer makes.
        cut.deviceId = "velorin-" + juce::Uuid().toDashedString();
        cut.eqId = place->eqId;
        detail = "Band 8 of the EQ Eight on " + cut.trackName + ": bell, -4 dB at " + roundedHz() + " Hz.";
        readBand (place->eqPosition);
    }
    else
    {
        loadEqualiser (*place);
    }
}

void Experiment::loadEqualiser (const CutReplies::TrackPlace& place)
{
    // Live places the new device before the plug-in, or at the end of the
    // chain when there is none.
    // From here on the device on its way is part of the change: a run that
    // ends before its band is set takes it off again, by the id Live knows
    // it by, wherever it lands.
    cut.loadId = cut.deviceId = "velorin-" + juce::Uuid().toDashedString();
    auto loading = cut;
    loading.run = run;
    loading.eqAdded = loading.loading = true;
    change.hold (std::move (loading));

    auto params = cut.onItsTrack (LiveCalls::objectOf ({ { "track_index", cut.trackIndex },
                                                         { "name", CutReplies::equaliserName },
                                                         { "before_device_index", place.pluginPosition },
                                                         { "load_id", cut.loadId } }));
    // Before the plug-in wherever the producer has moved it on the track.
    if (place.pluginId.isNotEmpty())
        params.getDynamicObject()->setProperty ("before_device_id", place.pluginId);
    with.requester ("load_device", params,
                    LiveCalls::whileAlive (with.alive, [this, place, thisRun = run] (const Result& r)
                    {
                        const auto landed = LiveReplies::numberIn (r.result["device_index"]);
                        change.loadAnswered (thisRun, r.ok && landed && *landed >= 0);
                        if (thisRun == run && phase == Phase::applying)
                        {
                            stepAnswered();
                            equaliserLoaded (r, place);
                        }
                    }),
                    loadDeviceTimeoutMs);
}

void Experiment::equaliserLoaded (const Result& result, const CutReplies::TrackPlace& place)
{
    // Live refused the load, so nothing was added.
    if (! result.ok && ! result.worthRetrying())
        change.forget (run);
    if (! result.ok)
        return end (false, result.error);

    const auto landed = LiveReplies::numberIn (result.result["device_index"]);
    if (! landed || *landed < 0)
        return end (false, "Live did not load an EQ Eight.");

    // The plug-in moved one place on when the new device went before it; by
    // its identity, it is found where it is now.
    const int position = static_cast<int> (juce::jmin (*landed, static_cast<double> (std::numeric_limits<int>::max())));
    const int pluginNow = place.pluginId.isNotEmpty() ? CutReplies::positionOf (result.result["devices"], place.pluginId)
                                                      : place.pluginPosition;
    if (pluginNow >= 0 && position > pluginNow)
        return removeMisplacedEqualiser();

    cut.eqAdded = true;
    cut.eqId = CutReplies::deviceIdAt (result.result["devices"], position);
    detail = "Added an EQ Eight before Velorin on " + cut.trackName + "; band 8: bell, -4 dB at " + roundedHz() + " Hz.";
    readBand (position);
}

void Experiment::removeMisplacedEqualiser()
{
    // The device on its way is still held: putting it back takes it off by
    // its id, and only while it is as it came.
    change.putBack ([this, thisRun = run] (const ExperimentChange::Outcome& outcome)
    {
        if (thisRun != run || phase != Phase::applying)
            return;
        const juce::String landed = "The new EQ Eight landed after Velorin, where this instance cannot hear it";
        if (outcome.removed)
            return end (false, landed + ", so it was taken off again. Put an EQ Eight before Velorin on " + cut.trackName + " and try again.");
        end (false, landed + ". " + outcome.sentence);
    });
}

void Experiment::readBand (int eqPosition)
{
    cut.eqIndex = eqPosition;
    with.requester ("get_device_parameters", cut.onItsEqualiser (LiveCalls::objectOf ({ { "track_index", cut.trackIndex }, { "device_index", cut.eqIndex } })),
                    whileApplying ([this] (const Result& r) { bandRead (r); }), getParametersTimeoutMs);
}

void Experiment::bandRead (const Result& result)
{
    if (! result.ok)
        return end (false, result.error);

    const auto band = CutReplies::readBandEight (result.result, hz);
    if (band.missing.isNotEmpty())
        return end (false, "This EQ Eight has no parameter called " + band.missing + ".");
    setBand (band);
}

void Experiment::setBand (const CutReplies::BandEight& band)
{
    holdBand (band);

    // All five at once; the bridge takes them to Live in this order.
    for (size_t i = 0; i < band.settings.size(); ++i)
    {
        const bool last = i + 1 == band.settings.size();
        const int index = band.settings[i].index;
        with.requester ("set_device_parameter", bandSetting (band.settings[i]),
                        LiveCalls::whileAlive (with.alive, [this, last, index, thisRun = run] (const Result& r)
                        {
                            change.settingAnswered (thisRun, index, r);
                            if (thisRun != run || phase != Phase::applying)
                                return;
                            stepAnswered();
                            if (! r.ok)
                                end (false, r.error);
                            else if (last)
                                enter (Phase::settling);
                        }),
                        setParameterTimeoutMs);
    }
}

void Experiment::holdBand (const CutReplies::BandEight& band)
{
    // From the first setting on, the band holds a change to put back.
    auto made = cut;
    made.run = run;
    for (const auto& setting : band.settings)
        for (const auto& saved : band.saved)
            if (saved.index == setting.index)
                made.band.push_back ({ saved, setting.value(), setting.shown, {} });
    change.hold (std::move (made));
}

juce::var Experiment::bandSetting (const CutReplies::BandSetting& setting) const
{
    // A number, so that the script takes the parameter by position.
    return cut.onItsEqualiser (LiveCalls::objectOf ({ { "track_index", cut.trackIndex }, { "device_index", cut.eqIndex }, { "parameter", setting.index },
                     { setting.shown ? "display_value" : "value", setting.value() }, { "mark_id", cut.deviceId } }));
}

LiveBridge::Callback Experiment::whileApplying (std::function<void (const Result&)> next)
{
    return LiveCalls::whileAlive (with.alive, [this, thisRun = run, next = std::move (next)] (const Result& r)
    {
        if (thisRun == run && phase == Phase::applying)
        {
            stepAnswered();
            next (r);
        }
    });
}

// Each step of the change gets the whole of applyLimitMs from the answer to
// the step before it: several steps, each as long as Live may take, add up.
void Experiment::stepAnswered()
{
    phaseStartMs = with.clock.millisecondCounter();
}

juce::String Experiment::roundedHz() const
{
    const double rounded = std::round (hz); // halves away from zero
    return std::abs (rounded) < 1.0e15 ? juce::String (static_cast<juce::int64> (rounded)) : juce::String (rounded);
}
