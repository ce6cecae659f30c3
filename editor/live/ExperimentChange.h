// What an experiment changed that is still in place (the polarity of this
// instance, or band 8 of an EQ Eight on its Live track), with what it
// replaced, and the putting back of it. A change is held until the producer
// keeps it or Live confirms it went back; a band that could not be put back is
// held again, so that a later try starts over. When the editor closes, a held
// change goes back without waiting for an answer: the polarity at once, the
// band's settings queued on the bridge, which outlives the editor long enough
// to send them. Message thread only.
#pragma once

#include "CutReplies.h"
#include "EditorTrace.h"
#include "LiveCalls.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

class ExperimentChange
{
public:
    static constexpr int setParameterTimeoutMs = 6000;

    struct Change
    {
        int run = 0;           ///< the run that made it
        bool polarity = false; ///< else band 8 of an EQ Eight
        float savedLeft = 0, savedRight = 0;
        int trackIndex = -1, eqIndex = -1;
        std::vector<CutReplies::SavedParameter> savedBand;
        bool eqAdded = false;
    };

    /// How a put-back ended, in a sentence for the experiment's "detail".
    struct Outcome
    {
        bool ok = true;
        juce::String sentence; ///< empty when there was nothing to put back
    };
    using Done = std::function<void (const Outcome&)>;

    struct Collaborators
    {
        LiveCalls::Requester requester;
        LiveCalls::AliveToken alive;
        /// The processor's parameter tree, for "polarity.left" and "polarity.right".
        juce::AudioProcessorValueTreeState& parameters;
        EditorTrace& trace;
    };

    explicit ExperimentChange (Collaborators);
    ~ExperimentChange();

    /// A run made this change.
    void hold (Change);

    /// The producer keeps what is held.
    void keep() { held.reset(); }

    /// True while a change of `run` is held.
    bool holds (int run) const { return held && held->run == run; }

    /// Live refused one of run `run`'s band settings, so that parameter holds
    /// what it held and needs no putting back.
    void refused (int run, int parameterIndex);

    /// Puts the held change back (joining a put-back already on its way) and
    /// calls `done` with the outcome: at once for the polarity or when nothing
    /// is held, after Live answered every setting for the band.
    void putBack (Done done);

    /// A user's own move of a parameter: the host records it as one gesture.
    static void setAsUserWould (juce::RangedAudioParameter&, float normalised);

private:
    struct PuttingBack
    {
        Change change;
        size_t answersLeft = 0;
        juce::String failure; ///< the first failed setting's reason
        std::vector<Done> waiting;
    };

    Outcome restorePolarity (const Change&);
    void sendBand (const Change&, bool awaitAnswers);
    void bandAnswered (const LiveBridge::Result&);
    static juce::String bandSentence (const Change&);

    Collaborators with;
    std::optional<Change> held;
    std::optional<PuttingBack> puttingBack;

    JUCE_DECLARE_NON_COPYABLE (ExperimentChange)
};
