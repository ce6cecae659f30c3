/*
 * Finds which Live track carries this instance by sampling levels. It lists the tracks and keeps
 * the ones that carry the plug-in, plus the master. Then, on each tick, it asks Live for all
 * meters and records this instance's peak next to each candidate's level. When time or samples run
 * out, finish ranks the candidates by RankCorrelation score. One search runs at a time: busy spans
 * the whole search, and run numbers make replies from an earlier search be ignored.
 */
#include "TrackMatch.h"

#include "LiveReplies.h"
#include "NativeCall.h"
#include "RankCorrelation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
using LiveReplies::elementsOf;

bool carriesThePlugIn (const juce::var& track)
{
    if (! track.isObject())
        return false;
    for (const auto& device : elementsOf (track["devices"]))
        if (LiveReplies::isThePlugIn (device))
            return true;
    return false;
}

// A null, missing or unreadable level reads as 0.
float levelFrom (const juce::var& value)
{
    const auto level = static_cast<float> (LiveReplies::numberIn (value).value_or (0.0));
    // A huge finite double can still overflow to infinity when converted to float, hence the
    // second check.
    return std::isfinite (level) ? level : 0.0f;
}

} // namespace

TrackMatch::TrackMatch (LiveCalls::Requester r, EditorClock& c, LiveCalls::AliveToken a)
    : requester (std::move (r)), clock (c), alive (std::move (a))
{
}

void TrackMatch::start (LiveCalls::Completion newCompletion)
{
    if (busy)
    {
        newCompletion (NativeCall::failure ("Already looking."));
        return;
    }

    // Busy from here, not only once sampling begins: a second call while the
    // tracks are on their way would otherwise reset the run when they arrive
    // and leave the first call unanswered.
    busy = true;
    completion = std::move (newCompletion);
    requester ("get_tracks", {}, LiveCalls::whileAlive (alive, [this] (const LiveBridge::Result& r) { tracksArrived (r); }),
               getTracksTimeoutMs);
}

void TrackMatch::tracksArrived (const LiveBridge::Result& result)
{
    // A failed listing answers with the bridge's error and frees the search for the next call.
    if (! result.ok)
    {
        complete (NativeCall::failure (result.error));
        return;
    }

    // Resetting here and incrementing `run` makes any meter reply still in flight from an earlier
    // search fail its run check in metersArrived.
    active = false;
    requestInFlight = false;
    ++run;
    lastRequestMs.reset();
    candidateIndices.clear();
    candidateNames.clear();
    ownLevels.clear();
    candidateLevels.clear();

    const auto consider = [this] (const juce::var& track, int index)
    {
        if (! carriesThePlugIn (track))
            return;
        candidateIndices.push_back (index);
        candidateNames.push_back (track["name"].toString());
    };
    for (const auto& track : elementsOf (result.result["tracks"]))
        consider (track, static_cast<int> (track["index"]));
    // The master is considered too, under index -1, which metersArrived reads from the reply's
    // "master" entry.
    consider (result.result["master"], -1);

    if (candidateIndices.empty())
    {
        complete (NativeCall::failure ("No track in Live has Velorin on it yet."));
        return;
    }

    // With only one candidate there is nothing to compare: it is answered as best and confident,
    // with score 1 and no samples taken.
    if (candidateIndices.size() == 1)
    {
        const auto only = LiveCalls::objectOf ({ { "name", candidateNames[0] }, { "score", 1.0 } });
        complete (LiveCalls::objectOf ({ { "ok", true }, { "best", candidateNames[0] }, { "confident", true }, { "samples", 0 },
                            { "candidates", juce::Array<juce::var> { only } } }));
        return;
    }

    candidateLevels.assign (candidateIndices.size(), {});
    startMs = clock.millisecondCounter();
    active = true;
}

void TrackMatch::tick (const TarnMeters& meters)
{
    if (! active)
        return;

    // Unsigned differences: right across the counter's wrap.
    const juce::uint32 now = clock.millisecondCounter();
    // The run ends on the first tick past runLimitMs, or once maxSamples own samples are in;
    // finish then decides on what was collected.
    if (now - startMs > runLimitMs || ownLevels.size() >= maxSamples)
    {
        finish();
        return;
    }

    // Only one meters request is out at a time, with at least sampleIntervalMs between sends; any
    // reply from this run, even a failed one, clears requestInFlight in metersArrived.
    if (requestInFlight || (lastRequestMs && now - *lastRequestMs < sampleIntervalMs))
        return;

    requestInFlight = true;
    lastRequestMs = now;
    // The own sample belongs to the moment the request leaves.
    const float ownLevel = std::max (meters.peakL, meters.peakR);
    requester ("get_all_meters", {},
               LiveCalls::whileAlive (alive, [this, ownLevel, thisRun = run, now] (const LiveBridge::Result& r)
                                     { metersArrived (r, ownLevel, thisRun, now); }),
               getMetersTimeoutMs);
}

void TrackMatch::metersArrived (const LiveBridge::Result& result, float ownLevel, int replyRun, juce::uint32 askedMs)
{
    // A reply from an earlier search leaves this search's flags alone.
    if (replyRun != run)
        return;
    requestInFlight = false;
    // A reply older than sampleLateMs is dropped, so the own level and the candidates' levels stay
    // paired in time.
    if (! active || ! result.ok || clock.millisecondCounter() - askedMs > sampleLateMs)
        return; // the sample is lost; the next one goes out on a later tick

    const auto& tracks = elementsOf (result.result["tracks"]);
    // The own history and every candidate history gain one entry per accepted reply, so all of
    // them have length n.
    ownLevels.push_back (ownLevel);
    for (size_t c = 0; c < candidateIndices.size(); ++c)
    {
        const int index = candidateIndices[c];
        float level = 0.0f;
        if (index == -1)
            level = levelFrom (result.result["master"]);
        else if (index >= 0 && index < tracks.size()) // the script lists the tracks by position
            level = levelFrom (tracks.getReference (index)["level"]);
        // A candidate whose index is past the reply's list gets level 0 for this sample.
        candidateLevels[c].push_back (level);
    }
}

void TrackMatch::finish()
{
    active = false;
    const size_t n = ownLevels.size();

    // Fewer than minSamples accepted replies are too few to rank.
    if (n < minSamples)
    {
        complete (NativeCall::failure ("Live stopped answering while I was listening."));
        return;
    }

    const auto [lowest, highest] = std::minmax_element (ownLevels.begin(), ownLevels.end());
    // An own level that barely moves gives ranks with no order for the candidates to match.
    if (*highest - *lowest < 0.001f)
    {
        complete (NativeCall::failure ("Nothing is playing through this instance. Start Live's transport and try again."));
        return;
    }

    const auto ownRanks = RankCorrelation::ranks (ownLevels);
    std::vector<double> scores;
    for (const auto& levels : candidateLevels)
        scores.push_back (RankCorrelation::score (ownRanks, levels));

    std::vector<size_t> order (scores.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&scores] (size_t a, size_t b) { return scores[a] > scores[b]; });

    const double best = scores[order[0]];
    const double second = order.size() > 1 ? scores[order[1]] : -1.0;

    juce::Array<juce::var> candidates;
    for (const auto c : order)
        candidates.add (LiveCalls::objectOf ({ { "name", candidateNames[c] }, { "index", candidateIndices[c] }, { "score", scores[c] } }));

    // Confident needs a best score of at least 0.5 and a lead of at least 0.15 over the second.
    // 0.8 against 0.6 is confident; 0.8 against 0.7 is not. At least two candidates always reach
    // here, since a single candidate was answered in tracksArrived.
    complete (LiveCalls::objectOf ({ { "ok", true },
                        { "best", candidateNames[order[0]] },
                        { "confident", best >= 0.5 && best - second >= 0.15 },
                        { "samples", static_cast<int> (n) },
                        { "candidates", candidates } }));
}

void TrackMatch::complete (const juce::var& reply)
{
    // busy is cleared before the call, so a completion that starts a new search is accepted.
    busy = false;
    // Moved out first: the completion may start the next search.
    auto done = std::move (completion);
    completion = nullptr;
    if (done)
        done (reply);
}
