// What an experiment changed that is still in place (the polarity of this
// instance, or band 8 of an EQ Eight on its Live track, maybe on an EQ Eight
// it is loading), with what it replaced, and the putting back of it. A
// put-back writes only what the experiment changed and only where it still
// holds what the experiment wrote: whatever the producer changed since is
// theirs and stays. For the band, the script finds the EQ Eight again and
// compares before it writes, as one job on Live's main thread. A change is
// held until the producer keeps it or a put-back has ended it; one that did
// not reach Live is held again, so that a later try starts over. When the
// editor closes, a held change goes back without waiting for an answer: the
// polarity at once, the band through the pending put-backs, which go on
// trying after the window has gone. Message thread only.
#pragma once

#include "CutReplies.h"
#include "EditorTrace.h"
#include "LiveCalls.h"
#include "PendingPutBacks.h"
#include "VelorinAudioProcessor.h"

#include <functional>
#include <optional>
#include <vector>

class ExperimentChange
{
public:
    /// Longer than the script waits for Live's main thread, so that a
    /// put-back Live carried out late is never read as one that failed.
    static constexpr int putBackTimeoutMs = LiveBridge::liveCommandTimeoutMs;
    static constexpr int setParameterTimeoutMs = LiveBridge::liveCommandTimeoutMs;

    /// One band 8 parameter the cut set.
    struct BandParameter
    {
        CutReplies::SavedParameter saved;
        double asked = 0;                  ///< the value the cut asked for
        bool shown = false;                ///< `asked` is in the unit Live shows
        std::optional<double> written;     ///< Live's value once it confirmed the setting
    };

    struct Change
    {
        int run = 0;           ///< the run that made it
        bool polarity = false; ///< else the cut
        float savedLeft = 0, savedRight = 0;     ///< before the flip
        float flippedLeft = 0, flippedRight = 0; ///< what the flip wrote

        int trackIndex = -1;
        juce::String trackName;
        int eqIndex = -1;
        bool eqAdded = false;
        /// The id the cut loaded its EQ Eight with; empty when it used one there.
        juce::String loadId;
        /// The EQ Eight is on its way and band 8 not set yet: putting back
        /// takes the device off again once Live has loaded it.
        bool loading = false;
        /// The load's answer, once it came: whether a device was loaded.
        std::optional<bool> loaded;
        std::vector<BandParameter> band;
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
        /// For "polarity.left" and "polarity.right" and their trial values.
        VelorinAudioProcessor& processor;
        EditorTrace& trace;
        /// Sends a put-back that must reach Live after the window has gone.
        std::function<void (PendingPutBacks::PutBack)> sendAfterClose;
    };

    explicit ExperimentChange (Collaborators);
    ~ExperimentChange();

    /// A run made this change (or started to: a cut's EQ Eight on its way).
    void hold (Change);

    /// The producer keeps what is held.
    void keep();

    /// True while a change of `run` is held.
    bool holds (int run) const { return held && held->run == run; }

    /// True while any change is held or on its way back.
    bool holdsAny() const { return held.has_value() || puttingBack.has_value(); }

    /// Run `run` deals with what it holds itself; nothing is put back for it.
    void forget (int run);

    /// Live answered run `run`'s load of the EQ Eight.
    void loadAnswered (int run, bool loaded);

    /// Live answered one of run `run`'s band settings: a confirmed one tells
    /// the value Live wrote, a refused one changed nothing and needs no
    /// putting back.
    void settingAnswered (int run, int parameterIndex, const LiveBridge::Result&);

    /// Puts the held change back (joining a put-back already on its way) and
    /// calls `done` with the outcome: at once for the polarity or when nothing
    /// is held, once Live answered for the band.
    void putBack (Done done);

    /// The instance's two polarity parameters, which its layout always has.
    struct Polarity
    {
        juce::RangedAudioParameter& left;
        juce::RangedAudioParameter& right;
    };
    static Polarity polarityOf (VelorinAudioProcessor&);

    /// A user's own move of a parameter: the host records it as one gesture.
    static void setAsUserWould (juce::RangedAudioParameter&, float normalised);

    /// The put-back of a cut as the script takes it, or of an EQ Eight on its
    /// way, as one request.
    static PendingPutBacks::PutBack putBackRequest (const Change&);

    /// What the script's answer to a band put-back says, and what it left to
    /// try again (the settings Live refused to write back).
    static Outcome bandOutcome (const Change&, const juce::var& answer, std::vector<BandParameter>& failed);

private:
    struct PuttingBack
    {
        Change change;
        std::vector<Done> waiting;
    };

    Outcome restorePolarity (const Change&);
    void endTrials();
    void answered (const LiveBridge::Result&);
    Outcome loadOutcome (const Change&, const LiveBridge::Result&);

    Collaborators with;
    std::optional<Change> held;
    std::optional<PuttingBack> puttingBack;

    JUCE_DECLARE_NON_COPYABLE (ExperimentChange)
};
