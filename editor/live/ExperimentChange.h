// What an experiment changed that is still in place (the polarity of this
// instance, or band 8 of an EQ Eight on its Live track, maybe on an EQ Eight
// it is loading), with what it replaced, and the putting back of it. A
// put-back writes only what the experiment changed and only where it still
// holds what the experiment wrote: whatever the producer changed since is
// theirs and stays. For the band, the script finds the very EQ Eight the cut
// wrote (it remembers the device by an id the cut gave it) on the track the
// cut started on (by the identity the script gave it, wherever it has moved)
// and compares before it writes, as one job on Live's main thread, and only in
// the set the cut was made in. A change is held until the producer keeps it or
// a put-back has ended it; a keep while its put-back is on its way is refused,
// since a request sent cannot be called back. Every put-back to Live goes through the process's keeper of
// put-backs, which holds it until Live has answered it for good: one that did
// not reach Live stays kept there, for a later try from this window or, once
// the window has closed, for the keeper's own. A state the host restores
// during a flip is the producer's: the flip is no longer held, and nothing is
// written over it. Message thread only.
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

        /// The states the host had restored when the flip was made.
        int restoresAtFlip = 0;

        int trackIndex = -1;
        juce::String trackName;
        /// The set the cut was made in, as the script names it; empty when unknown.
        juce::String setToken;

        /// `params` for the set the cut was made in: the script refuses them
        /// once Live has opened another set.
        juce::var inItsSet (juce::var params) const;

        /// The identities the script gave the cut's track and its EQ Eight;
        /// empty where it gave none.
        juce::String trackId, eqId;

        /// `params` in its set, aimed at the cut's track: by its identity
        /// wherever the producer has moved it (refused once it is gone), and
        /// by its name for the refusal's words.
        juce::var onItsTrack (juce::var params) const;

        /// The same, and at the cut's EQ Eight on it by its identity.
        juce::var onItsEqualiser (juce::var params) const;
        int eqIndex = -1;
        bool eqAdded = false;
        /// The id the cut loaded its EQ Eight with; empty when it used one there.
        juce::String loadId;
        /// The id the script remembers the cut's EQ Eight by: the load's id, or
        /// one the band settings gave the EQ Eight that was there.
        juce::String deviceId;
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
        bool removed = false;  ///< an EQ Eight on its way was taken off again
    };
    using Done = std::function<void (const Outcome&)>;

    /// Hands a put-back to the process's keeper of put-backs, which tells
    /// the sender Live's answers while its window is open; answers the number
    /// it is kept under.
    using SendPutBack = std::function<int (PendingPutBacks::PutBack, PendingPutBacks::Sender)>;

    struct Collaborators
    {
        LiveCalls::AliveToken alive;
        /// For "polarity.left" and "polarity.right" and their trial values.
        VelorinAudioProcessor& processor;
        EditorTrace& trace;
        SendPutBack sendPutBack;
    };

    explicit ExperimentChange (Collaborators);
    ~ExperimentChange();

    /// A run made this change (or started to: a cut's EQ Eight on its way).
    void hold (Change);

    /// The producer keeps what is held; answers an empty text. A put-back
    /// already on its way cannot be called back: the keep is refused with a
    /// sentence that says so, and nothing changes (once Live has not taken
    /// the put-back, the change is held again and can be kept).
    juce::String keep();

    /// True while a change of `run` is held.
    bool holds (int run) const { return held && held->run == run; }

    /// True while any change is held or on its way back.
    bool holdsAny() const { return held.has_value() || puttingBack.has_value(); }

    /// Live refused run `run`'s load: nothing was added, nothing is put back.
    void forget (int run);

    /// The host restored a state while the flip held is in place: the flip
    /// is no longer held, and nothing will be put back over the restored
    /// state. True when there was such a flip.
    bool endFlipOverriddenByRestore();

    /// The sentence for a flip that a restored state ended.
    static const char* const restoredDuringFlip;
    /// Said after a put-back against a script that gives no set token.
    static const char* const notAimedAtTheSet;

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

    /// What the put-back of a cut undoes, in words: "band 8 on Bass", "the EQ
    /// Eight being added to Kick".
    static juce::String putBackOf (const Change&);

    /// What the script's answer to a band put-back says, and what it left to
    /// try again (the settings Live refused to write back).
    static Outcome bandOutcome (const Change&, const juce::var& answer, std::vector<BandParameter>& failed);

private:
    struct PuttingBack
    {
        Change change;
        int number = 0; ///< the keeper's
        std::vector<Done> waiting;
    };

    /// Lets go of what is held without putting it back.
    void release();
    Outcome restorePolarity (const Change&);
    bool restoredSince (const Change&) const;
    void endTrials();
    void answered (const LiveBridge::Result&);
    /// Holds `change` again, its put-back kept by the keeper as `number`.
    void holdAgain (const Change& change, int number);
    Outcome loadOutcome (const Change&, const LiveBridge::Result&, int number);

    Collaborators with;
    std::optional<Change> held;
    /// The keeper's number for the held change's put-back once it went out
    /// and Live did not take it; 0 while it has not gone out.
    int keptNumber = 0;
    std::optional<PuttingBack> puttingBack;

    JUCE_DECLARE_NON_COPYABLE (ExperimentChange)
};
