#include "ExperimentChange.h"

#include "ParameterIds.h"

#include <algorithm>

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
    else
        sendBand (*held, false);
}

void ExperimentChange::hold (Change change)
{
    held = std::move (change);
}

void ExperimentChange::refused (int run, int parameterIndex)
{
    if (! holds (run))
        return;
    auto& saved = held->savedBand;
    saved.erase (std::remove_if (saved.begin(), saved.end(), [parameterIndex] (const auto& s) { return s.index == parameterIndex; }),
                 saved.end());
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
    if (change.savedBand.empty())
        return done ({ true, bandSentence (change) });

    puttingBack = PuttingBack { change, change.savedBand.size(), {}, {} };
    puttingBack->waiting.push_back (std::move (done));
    sendBand (change, true);
}

void ExperimentChange::setAsUserWould (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

ExperimentChange::Outcome ExperimentChange::restorePolarity (const Change& change)
{
    auto* left = with.parameters.getParameter (ParameterIds::polarityLeft);
    auto* right = with.parameters.getParameter (ParameterIds::polarityRight);
    if (left == nullptr || right == nullptr)
        return { false, "Polarity parameters missing." };
    setAsUserWould (*left, change.savedLeft);
    setAsUserWould (*right, change.savedRight);
    return { true, "Polarity put back." };
}

void ExperimentChange::sendBand (const Change& change, bool awaitAnswers)
{
    // Queued behind anything of the run still on its way, so they land last.
    for (const auto& saved : change.savedBand)
    {
        // Live's own values as they were; a parameter that followed its
        // automation follows it again.
        auto setting = LiveCalls::objectOf ({ { "track_index", change.trackIndex }, { "device_index", change.eqIndex },
                                              { "parameter", saved.index }, { "value", saved.value } });
        if (saved.automated)
            setting.getDynamicObject()->setProperty ("re_enable_automation", true);
        with.requester ("set_device_parameter", setting,
                        awaitAnswers ? LiveCalls::whileAlive (with.alive, [this] (const LiveBridge::Result& r) { bandAnswered (r); })
                                     : LiveBridge::Callback(),
                        setParameterTimeoutMs);
    }
}

void ExperimentChange::bandAnswered (const LiveBridge::Result& result)
{
    if (! puttingBack)
        return;
    if (! result.ok && puttingBack->failure.isEmpty())
        puttingBack->failure = result.error;
    if (--puttingBack->answersLeft > 0)
        return;

    auto finished = std::move (*puttingBack);
    puttingBack.reset();

    Outcome outcome;
    if (finished.failure.isNotEmpty())
    {
        // Still in the set: a later resolve (or the window closing) tries again.
        if (! held)
            held = finished.change;
        outcome = { false, "Band 8 could not be put back: " + finished.failure };
        with.trace.append ("experiment cut put-back failed: " + finished.failure);
    }
    else
    {
        outcome = { true, bandSentence (finished.change) };
    }

    for (auto& waiter : finished.waiting)
        waiter (outcome);
}

juce::String ExperimentChange::bandSentence (const Change& change)
{
    return change.eqAdded ? "Band 8 put back. The EQ Eight that was added stays on the track, switched off in that band."
                          : "Band 8 put back as it was.";
}
