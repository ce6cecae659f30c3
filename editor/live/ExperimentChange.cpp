/*
 * Holds the one change an experiment run made in Live or on this instance until it is kept or
 * confirmed put back, builds the put-back request for it and turns Live's answer into an outcome
 * sentence. A polarity change is put back here at once, by setting the parameters again as the
 * user would, unless a host restore intervened. A cut's put-back goes to the keeper through
 * `sendPutBack`, and callers who ask while it is on its way wait for the same outcome. A put-back
 * that failed but may work later is held again with its keeper number, and the destructor leaves
 * whatever is still held to the keeper.
 */
#include "ExperimentChange.h"

#include "ParameterIds.h"

#include <algorithm>
#include <utility>

namespace
{
using Result = LiveBridge::Result;

// A toggle reads exactly 0 or 1; anything else was set by someone else.
bool stillHolds (const juce::RangedAudioParameter& parameter, float value)
{
    // Compares normalised values with a tolerance of 1e-6. For example, a side flipped to 1 that
    // still reads 1.0 holds, but one the producer moved to 0 does not.
    return std::abs (parameter.getValue() - value) <= 1.0e-6f;
}

juce::String namesOf (const juce::StringArray& names)
{
    if (names.size() <= 1)
        return names.joinIntoString ({});
    // The first size-1 names are joined with commas and the last is added with "and", so {"Freq",
    // "Gain", "Q"} gives "Freq, Gain and Q". One name comes back as itself and none gives an empty
    // string.
    return names.joinIntoString (", ", 0, names.size() - 1) + " and " + names[names.size() - 1];
}

juce::String allBack (const ExperimentChange::Change& change)
{
    // `eqAdded` picks the wording, because an EQ Eight that the cut loaded stays on the track
    // after its band is restored.
    return change.eqAdded ? "Band 8 put back. The EQ Eight that was added stays on the track, switched off in that band."
                          : "Band 8 put back as it was.";
}

juce::String addedTo (const ExperimentChange::Change& change)
{
    return "The EQ Eight the experiment was adding to " + change.trackName;
}

// The script's words for a device loaded under an id that it did not delete.
bool saysDeviceGone (const juce::String& error) { return error.contains ("that was added is no longer on"); }
bool saysDeviceChanged (const juce::String& error) { return error.contains ("that was added has been changed in Live since"); }
// The script's words for a track its identity no longer finds in the set.
bool saysTrackDeleted (const juce::String& error) { return error.contains (" was deleted in Live meanwhile; "); }
} // namespace

const char* const ExperimentChange::notAimedAtTheSet =
    "The script in Live gives no set token (it is older than this Velorin), so the put-back could not be aimed at the set "
    "the change was made in; install the script again from the Live pill.";

const char* const ExperimentChange::restoredDuringFlip =
    "The host restored a saved state during the flip: the polarity is as that state has it, and nothing was put back.";

// `params` must be an object var, since its dynamic object is written without a check. The set
// token is added only once it is known.
juce::var ExperimentChange::Change::inItsSet (juce::var params) const
{
    if (setToken.isNotEmpty())
        params.getDynamicObject()->setProperty ("set_token", setToken);
    return params;
}

// The track name is always sent and the identity only when known. Because this then calls
// `inItsSet`, every request aimed at a track also carries the set token.
juce::var ExperimentChange::Change::onItsTrack (juce::var params) const
{
    auto* object = params.getDynamicObject();
    object->setProperty ("track_name", trackName);
    if (trackId.isNotEmpty())
        object->setProperty ("track_id", trackId);
    return inItsSet (params);
}

juce::var ExperimentChange::Change::onItsEqualiser (juce::var params) const
{
    // This is the outermost of the three layers: device id, then track, then set.
    if (eqId.isNotEmpty())
        params.getDynamicObject()->setProperty ("device_id", eqId);
    return onItsTrack (params);
}

ExperimentChange::ExperimentChange (Collaborators collaborators) : with (std::move (collaborators))
{
}

// When `keptNumber` is non-zero, the keeper already owns a copy. Sending it again here would make
// two put-backs of the same change.
ExperimentChange::~ExperimentChange()
{
    // A put-back on its way, or one the keeper keeps, is the keeper's from
    // here on: it sends it again once the window has gone.
    if (! held || keptNumber != 0)
        return;
    if (held->polarity)
        restorePolarity (*held);
    else
        with.sendPutBack (putBackRequest (*held), {});
}

void ExperimentChange::hold (Change change)
{
    // A put-back the keeper still keeps stays there, and goes once the window
    // has closed: what is held here now is another change.
    keptNumber = 0;
    held = std::move (change);
    if (! held->polarity)
        return;
    // The restore count is taken at the flip. A later difference shows that the host restored a
    // state, which `restoredSince` reports.
    held->restoresAtFlip = with.processor.stateRestoreCount();
    // The state a host saves meanwhile carries what the put-back would restore.
    with.processor.holdTrialValue (ParameterIds::polarityLeft, held->flippedLeft, held->savedLeft);
    with.processor.holdTrialValue (ParameterIds::polarityRight, held->flippedRight, held->savedRight);
}

// On success this returns an empty string; otherwise it returns the refusal in words. A put-back
// already sent is never withdrawn, so keeping during one would leave the caller believing in a
// change that Live may still undo.
juce::String ExperimentChange::keep()
{
    if (puttingBack)
        return "The put-back of " + putBackOf (puttingBack->change) + " is on its way to Live and cannot be called back, "
               "so nothing was kept; keep the cut again if Live does not take the put-back.";
    release();
    return {};
}

// Keeping the trial values makes the flip permanent. The keeper's copy is dropped so that it will
// not put back a change that was kept.
void ExperimentChange::release()
{
    if (held && held->polarity)
    {
        with.processor.keepTrialValue (ParameterIds::polarityLeft);
        with.processor.keepTrialValue (ParameterIds::polarityRight);
    }
    if (keptNumber != 0)
        PendingPutBacks::drop (keptNumber);
    keptNumber = 0;
    held.reset();
}

void ExperimentChange::forget (int run)
{
    // `holds` checks that the held change belongs to `run`, so a stale run cannot release a newer
    // run's change.
    if (holds (run))
        release();
}

bool ExperimentChange::endFlipOverriddenByRestore()
{
    // This returns true only for a held polarity flip after a host restore. The processor is not
    // touched, because the restore already set the parameters.
    if (! held || ! held->polarity || ! restoredSince (*held))
        return false;
    held.reset(); // the restore ended its trial values
    return true;
}

bool ExperimentChange::restoredSince (const Change& change) const
{
    return with.processor.stateRestoreCount() != change.restoresAtFlip;
}

void ExperimentChange::loadAnswered (int run, bool loaded)
{
    // The load's answer can arrive after `putBack` moved the change into `puttingBack`, so both
    // copies are checked. Only a copy from this run that is still loading takes the answer.
    for (auto* change : { held ? &*held : nullptr, puttingBack ? &puttingBack->change : nullptr })
        if (change != nullptr && change->run == run && change->loading)
            change->loaded = loaded;
}

void ExperimentChange::settingAnswered (int run, int parameterIndex, const Result& result)
{
    if (! holds (run))
        return;
    auto& band = held->band;
    const auto parameter = std::find_if (band.begin(), band.end(), [parameterIndex] (const BandParameter& p)
                                         { return p.saved.index == parameterIndex; });
    if (parameter == band.end())
        return;
    // The value Live reports as written is sent back later as "written", so the script can tell
    // whether someone changed it since.
    if (result.ok)
    {
        if (const auto written = LiveReplies::numberIn (result.result["value"]))
            parameter->written = *written;
    }
    else if (! result.worthRetrying())
    {
        // A retryable failure keeps the entry with its asked value, because Live may still have
        // applied it.
        band.erase (parameter); // Live refused it, so it holds what it held
    }
}

void ExperimentChange::putBack (Done done)
{
    if (puttingBack)
    {
        // Every waiter queued here is answered in `answered` with the one outcome of the put-back
        // already under way.
        puttingBack->waiting.push_back (std::move (done));
        return;
    }
    if (! held)
        return done ({});

    // `held` is emptied before anything is sent, so a run that starts during the put-back can hold
    // its own change. `std::exchange` takes the keeper number and clears it in the same step.
    auto change = std::move (*held);
    held.reset();
    const int number = std::exchange (keptNumber, 0);
    if (change.polarity)
        return done (restorePolarity (change));
    // Nothing was loaded and no band parameter is left to restore, so nothing is asked of Live.
    // The run reports success at once and drops the keeper's copy.
    if (! change.loading && change.band.empty())
    {
        if (number != 0)
            PendingPutBacks::drop (number);
        return done ({ true, allBack (change) });
    }

    puttingBack = PuttingBack { change, number, {} };
    puttingBack->waiting.push_back (std::move (done));
    // If the keeper still has the put-back under that number, it sends it again and no second
    // request is built.
    if (number != 0 && PendingPutBacks::sendAgain (number))
        return;
    // The reply reaches `answered` only while `alive` is valid, so a reply that arrives after the
    // editor has gone does nothing here.
    puttingBack->number = with.sendPutBack (putBackRequest (change),
                                            { with.alive, LiveCalls::whileAlive (with.alive, [this] (const Result& r) { answered (r); }) });
}

ExperimentChange::Polarity ExperimentChange::polarityOf (VelorinAudioProcessor& processor)
{
    auto& parameters = processor.getParameters();
    auto* left = parameters.getParameter (ParameterIds::polarityLeft);
    auto* right = parameters.getParameter (ParameterIds::polarityRight);
    jassert (left != nullptr && right != nullptr);
    return { *left, *right };
}

// The value is set inside a change gesture, as a user's edit would be, so the host is notified of
// it.
void ExperimentChange::setAsUserWould (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

PendingPutBacks::PutBack ExperimentChange::putBackRequest (const Change& change)
{
    // A loaded EQ Eight is taken off the track by its load id. A band on an existing EQ Eight gets
    // its saved values back instead.
    if (change.loading)
        return { "delete_device",
                 change.onItsTrack (LiveCalls::objectOf ({ { "track_index", change.trackIndex }, { "load_id", change.loadId },
                                                           { "name", CutReplies::equaliserName } })),
                 putBackTimeoutMs, putBackOf (change), change.trackName, change.trackId };

    juce::Array<juce::var> parameters;
    for (const auto& p : change.band)
    {
        auto parameter = LiveCalls::objectOf ({ { "index", p.saved.index }, { "name", p.saved.name }, { "value", p.saved.value } });
        auto* object = parameter.getDynamicObject();
        // Live's written value is sent when known. Otherwise the script gets what was asked, as a
        // display value when the cut asked by display.
        if (p.written)
            object->setProperty ("written", *p.written);
        else
            object->setProperty ("asked", LiveCalls::objectOf ({ { p.shown ? "display_value" : "value", p.asked } }));
        // A parameter that followed its automation follows it again.
        if (p.saved.automated)
            object->setProperty ("re_enable_automation", true);
        parameters.add (parameter);
    }
    auto params = LiveCalls::objectOf ({ { "track_index", change.trackIndex }, { "device_index", change.eqIndex },
                                         { "device_name", CutReplies::equaliserName } });
    // The device's own id is preferred. The load id only stands in when the cut loaded the device
    // itself.
    const auto& id = change.deviceId.isNotEmpty() ? change.deviceId : change.loadId;
    if (id.isNotEmpty())
        params.getDynamicObject()->setProperty ("load_id", id);
    params.getDynamicObject()->setProperty ("parameters", parameters);
    return { "put_back_parameters", change.onItsEqualiser (params), putBackTimeoutMs, putBackOf (change), change.trackName,
             change.trackId };
}

juce::String ExperimentChange::putBackOf (const Change& change)
{
    return (change.loading ? "the EQ Eight being added to " : "band 8 on ") + change.trackName;
}

ExperimentChange::Outcome ExperimentChange::bandOutcome (const Change& change, const juce::var& answer,
                                                         std::vector<BandParameter>& failed)
{
    // An entry may be an object with a "name" or a bare string, and both are read as names.
    const auto names = [] (const juce::var& list)
    {
        juce::StringArray found;
        for (const auto& entry : LiveReplies::elementsOf (list))
            found.add (entry.isObject() ? entry["name"].toString() : entry.toString());
        return found;
    };
    const auto left = names (answer["left"]);
    const auto missing = names (answer["missing"]);
    const auto& failures = LiveReplies::elementsOf (answer["failed"]);

    juce::StringArray unwritten;
    for (const auto& failure : failures)
    {
        unwritten.add (failure["name"].toString() + " (" + failure["error"].toString() + ")");
        // Failures are matched back to band parameters by name, so only the ones Live refused go
        // into `failed` for a retry.
        for (const auto& p : change.band)
            if (p.saved.name == failure["name"].toString())
                failed.push_back (p);
    }

    // With no failures, no changes by others and nothing missing, the result is full success,
    // whatever "put_back" lists.
    if (unwritten.isEmpty() && left.isEmpty() && missing.isEmpty())
        return { true, allBack (change) };

    juce::StringArray sentences;
    // What Live could not write back stays as the cut set it: said first.
    if (! unwritten.isEmpty())
        sentences.add (namesOf (unwritten) + " could not be put back, so "
                       + (unwritten.size() == 1 ? "it stays as the cut set it." : "they stay as the cut set them."));
    if (! left.isEmpty())
        sentences.add (namesOf (left) + (left.size() == 1 ? " was" : " were") + " changed in Live since the cut, so "
                       + (left.size() == 1 ? "it stays as it is." : "they stay as they are."));
    if (! missing.isEmpty())
        sentences.add (namesOf (missing) + (missing.size() == 1 ? " is" : " are") + " no longer on the EQ Eight.");
    if (! LiveReplies::elementsOf (answer["put_back"]).isEmpty())
        sentences.add ("The rest of band 8 is back as it was.");
    // Only refused writes make the outcome fail. For example, failed [Gain, error "x"] plus left
    // [Freq] gives "Gain (x) could not be put back, so it stays as the cut set it. Freq was
    // changed in Live since the cut, so it stays as it is." with ok false.
    return { unwritten.isEmpty(), sentences.joinIntoString (" ") };
}

ExperimentChange::Outcome ExperimentChange::restorePolarity (const Change& change)
{
    // A host restore already set the polarity, so nothing is written and no trial value is ended
    // here.
    if (restoredSince (change))
        return { true, restoredDuringFlip };
    // The trials are ended before the parameters are read, so the values compared are the ones the
    // plug-in really uses.
    endTrials();
    const auto polarity = polarityOf (with.processor);

    // A value the producer (or a state the host restored) set since is theirs.
    juce::StringArray changedSince;
    const std::tuple<juce::RangedAudioParameter*, float, float, const char*> sides[] {
        { &polarity.left, change.flippedLeft, change.savedLeft, "left" },
        { &polarity.right, change.flippedRight, change.savedRight, "right" }
    };
    for (const auto& [parameter, flipped, saved, side] : sides)
    {
        if (stillHolds (*parameter, flipped))
            setAsUserWould (*parameter, saved);
        else
            changedSince.add (side);
    }
    // Every polarity outcome is ok, and only the sentence differs by how many sides someone else
    // changed.
    if (changedSince.isEmpty())
        return { true, "Polarity put back." };
    if (changedSince.size() == 2)
        return { true, "The polarity was changed since the flip, so it stays as it is." };
    return { true, "The " + changedSince[0] + " polarity was changed since the flip, so it stays as it is; the other one is put back." };
}

void ExperimentChange::endTrials()
{
    with.processor.endTrialValue (ParameterIds::polarityLeft);
    with.processor.endTrialValue (ParameterIds::polarityRight);
}

void ExperimentChange::answered (const Result& result)
{
    // A reply that arrives with nothing in flight is ignored.
    if (! puttingBack)
        return;
    // The record is moved out and cleared before the waiters run, so a waiter may start another
    // put-back.
    auto finished = std::move (*puttingBack);
    puttingBack.reset();
    auto& change = finished.change;

    Outcome outcome;
    if (change.loading)
    {
        outcome = loadOutcome (change, result, finished.number);
    }
    else if (result.ok)
    {
        std::vector<BandParameter> failed;
        outcome = bandOutcome (change, result.result, failed);
        // Refused parameters are held for a retry only when no newer change is held. Otherwise
        // they are not retried.
        if (! failed.empty() && ! held)
        {
            // Only what Live refused to write back is tried again.
            change.band = std::move (failed);
            held = change;
        }
    }
    else if (result.worthRetrying())
    {
        // Still in the set: a later resolve tries again, or the keeper once
        // the window has closed.
        holdAgain (change, finished.number);
        outcome = { false, "Band 8 could not be put back: " + result.error };
    }
    else
    {
        // Live answered that it cannot find what to put back: nothing to try again.
        outcome = { false, "Band 8 was not put back: " + result.error };
    }
    // A script that gives no set token is older than this build: the
    // put-back went to whatever set Live has open now.
    if (change.setToken.isEmpty() && outcome.sentence.isNotEmpty())
        outcome.sentence << " " << notAimedAtTheSet;
    // For a successful reply the trace gets the outcome sentence, because `result.error` would be
    // empty there.
    if (! outcome.ok)
        with.trace.append ("experiment cut put-back failed: " + (result.ok ? outcome.sentence : result.error));

    for (auto& waiter : finished.waiting)
        waiter (outcome);
}

void ExperimentChange::holdAgain (const Change& change, int number)
{
    // A single change can be held at a time, so the newer one wins and this one stays with the
    // keeper.
    if (held)
    {
        // Something newer is held here; the keeper sends this one again once
        // the window has gone.
        return;
    }
    held = change;
    keptNumber = number;
}

ExperimentChange::Outcome ExperimentChange::loadOutcome (const Change& change, const Result& result, int number)
{
    // Success here is the only case whose outcome carries the third value, set to true.
    if (result.ok)
        return { true, addedTo (change) + " was taken off again.", true };
    if (result.worthRetrying())
    {
        holdAgain (change, number);
        return { false, addedTo (change) + " could not be taken off again: " + result.error };
    }
    // Gone from its track may be deleted or moved to another track: the set
    // is not said to be as it was.
    if (saysDeviceGone (result.error))
        return { true, addedTo (change) + " is no longer on it: it was deleted or moved in Live meanwhile, so nothing was taken off." };
    // The sentence is empty unless Live confirmed the load, because nothing can be said to have
    // gone with the track otherwise.
    if (saysTrackDeleted (result.error))
        return { true, change.loaded == true ? addedTo (change) + " went with the track, which was deleted in Live meanwhile."
                                             : juce::String() };
    if (saysDeviceChanged (result.error))
        return { true, addedTo (change) + " was changed in Live since it came, so it stays on the track as you left it." };
    // The script knows no device of that load: Live loaded none.
    if (change.loaded != true)
        return { true, {} };
    return { false, addedTo (change) + " could not be taken off again: " + result.error };
}
