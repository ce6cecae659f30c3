#include "ExperimentChange.h"

#include "ParameterIds.h"

#include <algorithm>

namespace
{
using Result = LiveBridge::Result;

// A toggle reads exactly 0 or 1; anything else was set by someone else.
bool stillHolds (const juce::RangedAudioParameter& parameter, float value)
{
    return std::abs (parameter.getValue() - value) <= 1.0e-6f;
}

juce::String namesOf (const juce::StringArray& names)
{
    if (names.size() <= 1)
        return names.joinIntoString ({});
    return names.joinIntoString (", ", 0, names.size() - 1) + " and " + names[names.size() - 1];
}

juce::String allBack (const ExperimentChange::Change& change)
{
    return change.eqAdded ? "Band 8 put back. The EQ Eight that was added stays on the track, switched off in that band."
                          : "Band 8 put back as it was.";
}

juce::String addedTo (const ExperimentChange::Change& change)
{
    return "The EQ Eight the experiment was adding to " + change.trackName;
}
} // namespace

ExperimentChange::ExperimentChange (Collaborators collaborators) : with (std::move (collaborators))
{
}

ExperimentChange::~ExperimentChange()
{
    // A put-back already on its way needs nothing more.
    if (! held)
        return;
    if (held->polarity)
        restorePolarity (*held);
    else if (with.sendAfterClose)
        with.sendAfterClose (putBackRequest (*held));
}

void ExperimentChange::hold (Change change)
{
    held = std::move (change);
    if (! held->polarity)
        return;
    // The state a host saves meanwhile carries what the put-back would restore.
    with.processor.holdTrialValue (ParameterIds::polarityLeft, held->flippedLeft, held->savedLeft);
    with.processor.holdTrialValue (ParameterIds::polarityRight, held->flippedRight, held->savedRight);
}

void ExperimentChange::keep()
{
    if (held && held->polarity)
        endTrials();
    held.reset();
}

void ExperimentChange::forget (int run)
{
    if (holds (run))
        keep();
}

void ExperimentChange::loadAnswered (int run, bool loaded)
{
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
    if (result.ok)
    {
        if (const auto written = LiveReplies::numberIn (result.result["value"]))
            parameter->written = *written;
    }
    else if (! result.worthRetrying())
    {
        band.erase (parameter); // Live refused it, so it holds what it held
    }
}

void ExperimentChange::putBack (Done done)
{
    if (puttingBack)
    {
        puttingBack->waiting.push_back (std::move (done));
        return;
    }
    if (! held)
        return done ({});

    auto change = std::move (*held);
    held.reset();
    if (change.polarity)
        return done (restorePolarity (change));
    if (! change.loading && change.band.empty())
        return done ({ true, allBack (change) });

    puttingBack = PuttingBack { change, {} };
    puttingBack->waiting.push_back (std::move (done));
    auto request = putBackRequest (change);
    with.requester (request.type, request.params,
                    LiveCalls::whileAlive (with.alive, [this] (const Result& r) { answered (r); }), request.timeoutMs);
}

ExperimentChange::Polarity ExperimentChange::polarityOf (VelorinAudioProcessor& processor)
{
    auto& parameters = processor.getParameters();
    auto* left = parameters.getParameter (ParameterIds::polarityLeft);
    auto* right = parameters.getParameter (ParameterIds::polarityRight);
    jassert (left != nullptr && right != nullptr);
    return { *left, *right };
}

void ExperimentChange::setAsUserWould (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

PendingPutBacks::PutBack ExperimentChange::putBackRequest (const Change& change)
{
    if (change.loading)
        return { "delete_device",
                 LiveCalls::objectOf ({ { "track_index", change.trackIndex }, { "track_name", change.trackName },
                                        { "load_id", change.loadId }, { "name", CutReplies::equaliserName } }),
                 putBackTimeoutMs, "the EQ Eight being added to " + change.trackName };

    juce::Array<juce::var> parameters;
    for (const auto& p : change.band)
    {
        auto parameter = LiveCalls::objectOf ({ { "index", p.saved.index }, { "name", p.saved.name }, { "value", p.saved.value } });
        auto* object = parameter.getDynamicObject();
        if (p.written)
            object->setProperty ("written", *p.written);
        else
            object->setProperty ("asked", LiveCalls::objectOf ({ { p.shown ? "display_value" : "value", p.asked } }));
        // A parameter that followed its automation follows it again.
        if (p.saved.automated)
            object->setProperty ("re_enable_automation", true);
        parameters.add (parameter);
    }
    auto params = LiveCalls::objectOf ({ { "track_index", change.trackIndex }, { "track_name", change.trackName },
                                         { "device_index", change.eqIndex }, { "device_name", CutReplies::equaliserName } });
    if (change.loadId.isNotEmpty())
        params.getDynamicObject()->setProperty ("load_id", change.loadId);
    params.getDynamicObject()->setProperty ("parameters", parameters);
    return { "put_back_parameters", params, putBackTimeoutMs, "band 8 on " + change.trackName };
}

ExperimentChange::Outcome ExperimentChange::bandOutcome (const Change& change, const juce::var& answer,
                                                         std::vector<BandParameter>& failed)
{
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

    for (const auto& failure : failures)
        for (const auto& p : change.band)
            if (p.saved.name == failure["name"].toString())
                failed.push_back (p);

    if (! failures.isEmpty())
        return { false, "Band 8 could not be put back: " + failures.getReference (0)["error"].toString() };

    if (left.isEmpty() && missing.isEmpty())
        return { true, allBack (change) };

    juce::StringArray sentences;
    if (! left.isEmpty())
        sentences.add (namesOf (left) + (left.size() == 1 ? " was" : " were") + " changed in Live since the cut, so "
                       + (left.size() == 1 ? "it stays as it is." : "they stay as they are."));
    if (! missing.isEmpty())
        sentences.add (namesOf (missing) + (missing.size() == 1 ? " is" : " are") + " no longer on the EQ Eight.");
    if (! LiveReplies::elementsOf (answer["put_back"]).isEmpty())
        sentences.add ("The rest of band 8 is back as it was.");
    return { true, sentences.joinIntoString (" ") };
}

ExperimentChange::Outcome ExperimentChange::restorePolarity (const Change& change)
{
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
    if (! puttingBack)
        return;
    auto finished = std::move (*puttingBack);
    puttingBack.reset();
    auto& change = finished.change;

    Outcome outcome;
    if (change.loading)
    {
        outcome = loadOutcome (change, result);
    }
    else if (result.ok)
    {
        std::vector<BandParameter> failed;
        outcome = bandOutcome (change, result.result, failed);
        if (! failed.empty() && ! held)
        {
            // Only what Live refused to write back is tried again.
            change.band = std::move (failed);
            held = change;
        }
    }
    else if (result.worthRetrying())
    {
        // Still in the set: a later resolve (or the window closing) tries again.
        if (! held)
            held = change;
        outcome = { false, "Band 8 could not be put back: " + result.error };
    }
    else
    {
        // Live answered that it cannot find what to put back: nothing to try again.
        outcome = { false, "Band 8 was not put back: " + result.error };
    }
    if (! outcome.ok)
        with.trace.append ("experiment cut put-back failed: " + (result.ok ? outcome.sentence : result.error));

    for (auto& waiter : finished.waiting)
        waiter (outcome);
}

ExperimentChange::Outcome ExperimentChange::loadOutcome (const Change& change, const Result& result)
{
    if (result.ok)
        return { true, addedTo (change) + " was taken off again." };
    if (result.worthRetrying())
    {
        if (! held)
            held = change;
        return { false, addedTo (change) + " could not be taken off again: " + result.error };
    }
    // The script knows no device of that load: Live loaded none.
    if (change.loaded != true)
        return { true, {} };
    return { false, addedTo (change) + " could not be taken off again: " + result.error };
}
