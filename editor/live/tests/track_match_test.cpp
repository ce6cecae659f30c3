// Find my track with the real bridge against a real loopback listener in the
// place of the script, a clock the test drives in 33 ms ticks and the own
// level handed in with each tick's meters. Live's meters and the own level are
// functions of the time since the search began, so each case reads as a scene.
#include "AnsweringLive.h"
#include "FakeClock.h"
#include "PumpUntil.h"
#include "RankCorrelation.h"
#include "SharedBridge.h"
#include "TempLinkFolders.h"
#include "TrackMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
using Level = std::function<std::optional<float> (double seconds)>; // nothing: null in the reply

// Two pi, for the sine in swell.
const double twoPi = 6.283185307179586;

// Repeatable noise in 0..1 for a time and a seed.
double noise (double seconds, double seed)
{
    // The fractional part of a scaled sine, in 0 up to 1, and the same for the same time and seed,
    // so every run of a scene sees the same meters.
    const double x = std::sin (seconds * 12.9898 + seed * 78.233) * 43758.5453;
    return x - std::floor (x);
}

// A level swinging between 0.05 and 0.55 with a 1.3 s period.
float swell (double s) { return (float) (0.3 + 0.25 * std::sin (twoPi * s / 1.3)); }

// A track entry with an EQ Eight device and, when carriesVelorin, a second device flagged velorin,
// which is what makes the track a candidate.
std::string track (int index, const std::string& name, bool carriesVelorin)
{
    return R"({"index": )" + std::to_string (index) + R"(, "name": ")" + name + R"(", "devices": [{"name": "EQ Eight", "velorin": false})"
         + (carriesVelorin ? R"(, {"name": "Velorin", "velorin": true}]})" : "]}");
}

// The default master is "Main" at index -1 without Velorin, so the master is a candidate only when
// a case passes one that carries it; returns are always empty.
std::string tracksReply (const std::vector<std::string>& tracks, const std::string& master = track (-1, "Main", false))
{
    std::string list;
    for (const auto& t : tracks)
        list += (list.empty() ? "" : ", ") + t;
    return R"({"tracks": [)" + list + R"(], "returns": [], "master": )" + master + "}";
}

std::string asJson (const juce::var& v)
{
    return juce::JSON::toString (v, true).toStdString();
}

// name:score pairs, best first, scores to two places.
std::string ranking (const juce::var& reply)
{
    // Candidates in reply order, which the reply gives best first, each score rounded to two
    // places; no candidates array gives an empty string.
    juce::StringArray pairs;
    if (auto* candidates = reply["candidates"].getArray())
        for (const auto& c : *candidates)
            pairs.add (c["name"].toString() + ":" + juce::String ((double) c["score"], 2));
    return pairs.joinIntoString (" ").toStdString();
}

struct Scene
{
    // The fields are aggregate-initialised in this order, so cases that set lost or metersResult
    // must also give master before them.
    std::string tracks;                  // the get_tracks result
    std::function<float (double)> own;   // this instance's level
    std::vector<Level> meters;           // Live's meter of each track by position; fewer: tracks deleted
    // The master meter is silent unless a case says otherwise.
    Level master = [] (double) { return 0.0f; };
    // Called with the number of get_all_meters requests sent so far, so n is the zero-based index
    // of the request the scene is about to answer.
    std::function<bool (int)> lost = [] (int) { return false; }; // the n-th get_all_meters fails
    // Set by the case of meters in shapes Live never sends; it replaces the whole get_all_meters
    // result.
    std::string metersResult = {};       // when not empty, get_all_meters answers this instead
};

class TrackMatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every TrackMatch test talks to the listener, so the bridge is pointed at it before each
        // test.
        bridge->setPort (script.port());
        // The counter starts 4096 ms below the top of its 32-bit range, so a run of about 124
        // ticks crosses the wrap and the elapsed-time arithmetic is tested there.
        clock.counterMs = 0xFFFFF000u; // the millisecond counter wraps during each search
    }

    // Closes the editor before the fixture's parts go, as the editor itself does.
    ~TrackMatchTest() override { open.reset(); }

    // Pumps until every request sent has had its result back, so each tick's replies are in before
    // the next tick.
    void settle() { ASSERT_TRUE (pumpUntil ([&] { return *delivered == *sent; })); }

    /// Live answers get_all_meters with the scene's values at `seconds`.
    void showLive (const Scene& scene, double seconds, bool hold = false)
    {
        // One entry per scene meter, in index order, with null where the level is missing; tracks
        // beyond the list get no entry, as if deleted.
        std::string levels;
        for (size_t i = 0; i < scene.meters.size(); ++i)
        {
            const auto level = scene.meters[i] (seconds);
            levels += (i == 0 ? "" : ", ") + std::string (R"({"index": )") + std::to_string (i) + R"(, "level": )"
                    + (level ? juce::String (*level, 6).toStdString() : "null") + "}";
        }
        const auto master = scene.master (seconds);
        const auto meters = AnsweringLive::success (! scene.metersResult.empty() ? scene.metersResult
                                                    : R"({"tracks": [)" + levels + R"(], "master": )"
                                                          + (master ? juce::String (*master, 6).toStdString() : "null") + "}");
        const auto tracks = AnsweringLive::success (scene.tracks);
        // Decided now from the count so far, so the handler answers the next meters request as the
        // scene's lost rule says.
        const bool lost = scene.lost (*metersAsked);
        // get_tracks is always answered; with hold set, the meters get an empty string, which the
        // busy test uses as a reply Live is still holding.
        script.answerWith ([=] (const juce::String& type, const juce::var&)
        {
            if (type == "get_tracks")
                return tracks;
            if (hold)
                return std::string();
            return lost ? AnsweringLive::failure ("Meter unavailable") : meters;
        });
    }

    /// Starts a search and ticks every 33 ms until it answers (or maxTicks).
    std::optional<juce::var> search (const Scene& scene, int maxTicks = 400)
    {
        // The tracks answer is set before start, and settle lets it arrive so the first tick
        // already has candidates to sample.
        std::optional<juce::var> reply;
        showLive (scene, 0);
        match.start ([&reply] (juce::var r) { reply = r; });
        settle();

        const auto start = clock.counterMs;
        for (int tick = 0; tick < maxTicks && ! reply; ++tick)
        {
            clock.advance (33);
            // Seconds since the search began, across the counter's wrap; the scene's meters and
            // the own level are both read at this time.
            const double seconds = (clock.counterMs - start) / 1000.0;
            showLive (scene, seconds);
            TarnMeters meters {};
            // The own level goes in as the left peak and half of it as the right.
            meters.peakL = scene.own (seconds);
            meters.peakR = 0.5f * meters.peakL;
            match.tick (meters);
            settle();
        }
        return reply;
    }

    TempLinkFolders home;
    AnsweringLive script;
    std::shared_ptr<LiveBridge> bridge = getSharedBridge (home.folders());
    FakeClock clock;
    std::shared_ptr<bool> open = std::make_shared<bool> (true);
    // Lets a test check the time-out each request type was given.
    juce::NamedValueSet timeouts; // the last time-out given to each request type
    std::shared_ptr<int> sent = std::make_shared<int> (0), delivered = std::make_shared<int> (0),
                         metersAsked = std::make_shared<int> (0);
    // Counts sends and meter requests as they leave, so settle and the scenes' lost rule see the
    // same counts the bridge does.
    LiveCalls::Requester requester = [this] (const juce::String& type, const juce::var& params, LiveBridge::Callback callback,
                                             int timeoutMs)
    {
        ++*sent;
        timeouts.set (type, timeoutMs);
        if (type == "get_all_meters")
            ++*metersAsked;
        bridge->request (type, params, [d = delivered, callback] (const LiveBridge::Result& r)
        {
            ++*d;
            callback (r);
        }, timeoutMs);
    };
    TrackMatch match { requester, clock, open };
};

// Kick, Bass and Vocal carry Velorin and so are candidates; Pads does not.
const std::string kick = track (0, "Kick", true), bass = track (1, "Bass", true), pads = track (2, "Pads", false),
                  vocal = track (3, "Vocal", true);
} // namespace

// The rank correlation as written in a textbook: each value's rank counts
// the values below it and half of the others equal to it.
double modelScore (const std::vector<float>& own, const std::vector<float>& candidate)
{
    // The rank is the count of values below plus half the other equal values, equal counting the
    // value itself: in {0.5, 0.1, 0.5, 0.3}, each 0.5 has 2 below and 2 equal, giving 2 + (2 - 1)
    // / 2 = 2.5.
    const auto rank = [] (const std::vector<float>& v)
    {
        std::vector<double> r;
        for (float x : v)
        {
            double below = 0, equal = 0;
            for (float y : v)
            {
                below += y < x ? 1 : 0;
                equal += ! (y < x) && ! (x < y) ? 1 : 0;
            }
            r.push_back (below + (equal - 1) / 2);
        }
        return r;
    };
    const auto a = rank (own), b = rank (candidate);
    // Only the first n positions of the shorter list are compared.
    const size_t n = std::min (a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i)
        ma += a[i] / (double) n, mb += b[i] / (double) n;
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i)
        sab += (a[i] - ma) * (b[i] - mb), saa += (a[i] - ma) * (a[i] - ma), sbb += (b[i] - mb) * (b[i] - mb);
    // A constant list has no rank spread, so the score is 0 rather than a division by zero.
    return saa > 0 && sbb > 0 ? sab / std::sqrt (saa * sbb) : 0.0;
}

TEST (RankCorrelation, TiedLevelsShareTheirMeanRankAndAConstantListScoresZero)
{
    // Ties share the mean of the ranks they cover: the two 0.5s hold ranks 2 and 3 and both get
    // 2.5.
    EXPECT_EQ (RankCorrelation::ranks ({ 0.5f, 0.1f, 0.5f, 0.3f }), (std::vector<double> { 2.5, 0, 2.5, 1 }));
    // Three equal values share ranks 0, 1 and 2, each getting their mean of 1.
    EXPECT_EQ (RankCorrelation::ranks ({ 0.0f, 0.0f, 0.0f }), (std::vector<double> { 1, 1, 1 }));
    EXPECT_DOUBLE_EQ (RankCorrelation::correlate ({ 0, 1, 2, 3 }, { 0, 1, 2, 3 }), 1.0);
    EXPECT_DOUBLE_EQ (RankCorrelation::correlate ({ 0, 1, 2, 3 }, { 3, 2, 1, 0 }), -1.0);
    // Three values score 0 even when they rise together; four already score a full 1.
    EXPECT_DOUBLE_EQ (RankCorrelation::correlate ({ 0, 1, 2 }, { 0, 1, 2 }), 0.0); // too short

    // rising runs 0.10 to 0.49, spike is silence with one 0.004 reading at sample 31, steps holds
    // 0 to 3 in runs of ten, and onOff is 0.5 on every fourth sample.
    std::vector<float> rising, spike (40, 0.0f), steps, onOff;
    for (int i = 0; i < 40; ++i)
    {
        rising.push_back (0.1f + 0.01f * (float) i);
        steps.push_back ((float) (i / 10));
        onOff.push_back (i % 4 == 0 ? 0.5f : 0.0f);
    }
    spike[31] = 0.004f;
    // Every third sample set to 0.2, so the own side has ties of its own.
    std::vector<float> risingWithTies = rising;
    for (size_t i = 0; i < risingWithTies.size(); i += 3)
        risingWithTies[i] = 0.2f;

    const struct
    {
        const char* what;
        std::vector<float> own, candidate;
    } cases[] = {
        { "silent but for one reading, against a rising own level", rising, spike },
        { "a level in four steps", rising, steps },
        { "a gate on every fourth sample", rising, onOff },
        { "ties on both sides", risingWithTies, steps },
        { "the same list of ties", onOff, onOff },
        { "constant", rising, std::vector<float> (40, 0.25f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // score takes the own side already ranked and the candidate raw, and must match the
        // reference to within 1e-12.
        EXPECT_NEAR (RankCorrelation::score (RankCorrelation::ranks (c.own), c.candidate), modelScore (c.own, c.candidate), 1e-12);
    }
    // The one reading in silence says next to nothing about the track.
    EXPECT_LT (std::abs (RankCorrelation::score (RankCorrelation::ranks (rising), spike)), 0.3);
}

TEST_F (TrackMatchTest, AnswersWithoutListeningWhenTheTracksDecideIt)
{
    // With one tick at most, each answer must come from the tracks alone, before any listening.
    const auto quiet = [] (double) { return 0.0f; };
    const struct
    {
        const char* what;
        std::string tracks;
        std::string reply;
    } cases[] = {
        { "one candidate", tracksReply ({ kick, pads }),
          R"({"ok": true, "best": "Kick", "confident": true, "samples": 0, "candidates": [{"name": "Kick", "score": 1.0}]})" },
        { "only the master", tracksReply ({ pads }, track (-1, "Main", true)),
          R"({"ok": true, "best": "Main", "confident": true, "samples": 0, "candidates": [{"name": "Main", "score": 1.0}]})" },
        { "no candidate", tracksReply ({ pads }), R"({"ok": false, "error": "No track in Live has Velorin on it yet."})" },
        { "no tracks at all", R"({})", R"({"ok": false, "error": "No track in Live has Velorin on it yet."})" },
        { "shapes Live never sends", R"({"tracks": 7, "master": [1]})", R"({"ok": false, "error": "No track in Live has Velorin on it yet."})" },
        { "entries that are no objects", R"({"tracks": [3, "Kick", null, {"name": "Bass", "devices": {"velorin": true}},
                                           {"name": "Pads", "devices": [true, {"velorin": "yes"}]}], "master": "Main"})",
          R"({"ok": false, "error": "No track in Live has Velorin on it yet."})" },
        { "a result that is no object", R"([1, 2])", R"({"ok": false, "error": "No track in Live has Velorin on it yet."})" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // No meters are given; samples 0 in the replies shows nothing was sampled.
        const auto reply = search ({ c.tracks, quiet, {} }, 1);
        ASSERT_TRUE (reply.has_value());
        EXPECT_EQ (asJson (*reply), asJson (juce::JSON::parse (juce::String (c.reply))));
    }

    // A failing get_tracks ends the search with Live's own error as the sentence.
    script.answerWith ([] (const juce::String&, const juce::var&) { return AnsweringLive::failure ("Track 0 does not exist"); });
    std::optional<juce::var> failed;
    match.start ([&failed] (juce::var r) { failed = r; });
    settle();
    ASSERT_TRUE (failed.has_value());
    EXPECT_EQ (asJson (*failed), R"({"ok": false, "error": "Track 0 does not exist"})");
}

TEST_F (TrackMatchTest, PicksTheTrackThatMovesLikeThisInstance)
{
    // own swells with a little noise; likeOwn follows half that swell under separate noise, so its
    // ranks track own's closely while the other meters are pure noise.
    const auto own = [] (double s) { return swell (s) + (float) (0.02 * noise (s, 1)); };
    const auto noisy = [] (double seed) { return [seed] (double s) -> std::optional<float> { return (float) noise (s, seed); }; };
    const auto likeOwn = [] (double s) -> std::optional<float> { return 0.5f * swell (s) + (float) (0.02 * noise (s, 5)); };
    const auto exactlyOwn = [own] (double s) -> std::optional<float> { return own (s); };
    const auto silent = [] (double) -> std::optional<float> { return 0.0f; };

    const struct
    {
        const char* what;
        Scene scene;
        const char* best;
        bool confident;
        int samples;
        const char* ranking; // scores to two places; "" skips
    } cases[] = {
        { "a clear match among noisy ones", { tracksReply ({ kick, bass, pads, vocal }), own, { noisy (2), likeOwn, noisy (3), noisy (4) } },
          "Bass", true, 40, "" },
        { "two that move exactly alike", { tracksReply ({ kick, bass, pads }), own, { exactlyOwn, exactlyOwn, noisy (3) } },
          "Kick", false, 40, "Kick:1.00 Bass:1.00" },
        { "a track deleted while listening reads 0", { tracksReply ({ kick, bass, pads, vocal }), own, { likeOwn, noisy (2) } },
          "Kick", true, 40, "" },
        { "unreadable meters read 0", { tracksReply ({ kick, bass }), own, { likeOwn, [] (double) { return std::optional<float>(); } } },
          "Kick", true, 40, "" },
        { "meters in shapes Live never sends read 0",
          { tracksReply ({ kick, bass }, track (-1, "Main", true)), own, {}, silent, [] (int) { return false; },
            R"({"tracks": {"0": {"level": 1}}, "master": "loud"})" },
          "Kick", false, 40, "Kick:0.00 Bass:0.00 Main:0.00" },
        { "every other sample lost: the run ends after 6 s",
          { tracksReply ({ kick, bass }), own, { noisy (2), likeOwn }, silent, [] (int n) { return n % 2 == 1; } },
          "Bass", true, 23, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reply = search (c.scene);
        ASSERT_TRUE (reply.has_value());
        EXPECT_TRUE ((bool) (*reply)["ok"]) << asJson (*reply);
        // An empty best or ranking skips that check.
        if (*c.best != 0)
        {
            EXPECT_EQ ((*reply)["best"].toString(), c.best) << ranking (*reply);
        }
        EXPECT_EQ ((bool) (*reply)["confident"], c.confident) << ranking (*reply);
        EXPECT_EQ ((int) (*reply)["samples"], c.samples);
        if (*c.ranking != 0)
        {
            EXPECT_EQ (ranking (*reply), c.ranking);
        }
    }
}

// A silent track must not rank like time itself and win, confidently, against
// an own level that rises while it plays; nor may one reading in its silence.
TEST_F (TrackMatchTest, ASilentTrackLosesToTheTrackThatPlays)
{
    // A level that rises steadily with time under noise, the case in which a silent track's flat
    // ranks could look like time.
    const auto own = [] (double s) { return (float) (0.1 + 0.05 * s + 0.15 * noise (s, 9)); };
    const struct
    {
        const char* what;
        Level kick;
        double kickBelow; // Kick's score must stay under this
    } cases[] = {
        { "silent throughout", [] (double) { return std::optional<float> (0.0f); }, 1e-12 },
        { "silent but for one reading", [] (double s) { return std::optional<float> (s >= 4.0 && s < 4.132 ? 0.004f : 0.0f); }, 0.3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Bass plays this instance's level under noise of its own.
        const Scene scene { tracksReply ({ kick, bass }), own,
                            { c.kick, [own] (double s) { return std::optional<float> (own (s) + (float) (0.4 * noise (s, 2))); } } };
        const auto reply = search (scene);
        ASSERT_TRUE (reply.has_value());
        std::optional<double> kickScore;
        for (const auto& candidate : *(*reply)["candidates"].getArray())
            if (candidate["name"] == "Kick")
                kickScore = (double) candidate["score"];
        ASSERT_TRUE (kickScore.has_value()) << ranking (*reply);
        EXPECT_LT (std::abs (*kickScore), c.kickBelow) << ranking (*reply);
        EXPECT_EQ ((*reply)["best"].toString(), "Bass") << ranking (*reply);
    }
}

TEST_F (TrackMatchTest, EndsWithASentenceWhenItCannotTell)
{
    const auto swelling = [] (double s) -> std::optional<float> { return swell (s); };
    const struct
    {
        const char* what;
        Scene scene;
        const char* error;
    } cases[] = {
        { "the own level stays put", { tracksReply ({ kick, bass }), [] (double) { return 0.25f; }, { swelling, swelling } },
          "Nothing is playing through this instance. Start Live's transport and try again." },
        { "Live stops answering", { tracksReply ({ kick, bass }), swell, { swelling, swelling }, swelling, [] (int n) { return n > 3; } },
          "Live stopped answering while I was listening." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reply = search (c.scene);
        ASSERT_TRUE (reply.has_value());
        EXPECT_EQ (asJson (*reply), R"({"ok": false, "error": ")" + std::string (c.error) + "\"}");
    }
}

TEST_F (TrackMatchTest, IsBusyFromItsStartAndALateReplyOnlyEndsTheWait)
{
    const Scene scene { tracksReply ({ kick, bass }), swell,
                        { [] (double s) -> std::optional<float> { return swell (s); }, [] (double s) -> std::optional<float> { return (float) noise (s, 2); } } };

    // Live holds the tracks: a second call while they are on their way is refused.
    script.answerWith ({});
    std::vector<juce::var> first, second;
    match.start ([&first] (juce::var r) { first.push_back (r); });
    match.start ([&second] (juce::var r) { second.push_back (r); });
    ASSERT_EQ (second.size(), 1u);
    EXPECT_EQ (asJson (second[0]), R"({"ok": false, "error": "Already looking."})");

    // Releasing the tracks starts sampling, but no answer comes yet and the search stays busy.
    showLive (scene, 0);
    settle();
    EXPECT_TRUE (first.empty());
    EXPECT_TRUE (match.isBusy());

    // Sampling; Live holds a meter reply while the run's 6 s pass (the page
    // hidden, so no tick came).
    for (int tick = 0; tick < 12; ++tick)
    {
        clock.advance (33);
        // The twelfth tick's meters reply is held, and that tick is not settled, so the reply
        // stays outstanding.
        showLive (scene, tick * 0.033, tick == 11);
        match.tick ({});
        if (tick < 11)
            settle();
    }
    // Still refused while the held reply is out.
    match.start ([&second] (juce::var r) { second.push_back (r); });
    EXPECT_EQ (second.size(), 2u);
    // Going past the 6 s run ends the search on the next tick, with the stopped-answering
    // sentence.
    clock.advance (6001);
    match.tick ({});
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (asJson (first[0]), R"({"ok": false, "error": "Live stopped answering while I was listening."})");

    // The late reply arrives after the end: nothing more is answered, and the
    // next search samples as usual.
    showLive (scene, 0);
    settle();
    EXPECT_EQ (first.size(), 1u);
    EXPECT_FALSE (match.isBusy());
    const auto next = search (scene);
    ASSERT_TRUE (next.has_value());
    EXPECT_EQ ((*next)["best"].toString(), "Kick");
    EXPECT_EQ ((int) (*next)["samples"], 40);
}

// Both reads run on Live's main thread: the bridge waits for each as long as
// the script may still run it, rather than giving up on a connection the
// script goes on answering on. A sample answered after its moment is lost.
TEST_F (TrackMatchTest, EveryReadWaitsAsLongAsTheScriptMayStillRunIt)
{
    const Scene scene { tracksReply ({ kick, bass }), swell,
                        { [] (double s) -> std::optional<float> { return swell (s); }, [] (double s) -> std::optional<float> { return (float) noise (s, 2); } } };
    // A full search first, so both request types have recorded the time-out they were given.
    ASSERT_TRUE (search (scene).has_value());
    for (const char* type : { "get_tracks", "get_all_meters" })
        EXPECT_GE ((int) timeouts[type], LiveBridge::liveCommandTimeoutMs) << type;

    std::optional<juce::var> reply;
    showLive (scene, 0);
    match.start ([&reply] (juce::var r) { reply = r; });
    settle();
    for (int tick = 0; tick < 40 && ! reply; ++tick)
    {
        clock.advance (33);
        showLive (scene, tick * 0.033);
        TarnMeters meters {};
        meters.peakL = swell (tick * 0.033);
        match.tick (meters);
        // Moving the clock past sampleLateMs before the reply is delivered makes every sample
        // late, so all are dropped and the run ends with the stopped-answering sentence.
        clock.advance (TrackMatch::sampleLateMs + 1); // each answer comes after its moment
        settle();
    }
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (asJson (*reply), R"({"ok": false, "error": "Live stopped answering while I was listening."})");
}

TEST_F (TrackMatchTest, AClosedEditorHearsNothingMore)
{
    const Scene scene { tracksReply ({ kick, bass }), swell,
                        { [] (double s) -> std::optional<float> { return swell (s); }, [] (double s) -> std::optional<float> { return (float) noise (s, 2); } } };
    // Holds get_tracks until after the close.
    script.answerWith ({});
    int completions = 0;
    match.start ([&completions] (juce::var) { ++completions; });
    ASSERT_TRUE (script.loopback().waitForRequests (1, 10000));

    // The tracks arrive after the close: no completion follows, and the match stays busy with no
    // one left to answer.
    open.reset();
    showLive (scene, 0);
    settle();
    EXPECT_EQ (completions, 0);
    EXPECT_TRUE (match.isBusy()); // the editor is going; nothing will answer it
}
