// The watch on the page coming up, with a clock the test drives: one fresh web
// view after a bound without a call from the page, giving up after a second
// one, a page that calls in late still counts, and one that called in is
// left alone; across the millisecond counter's wrap too.
#include "FakeClock.h"
#include "PageWatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Step = PageWatch::Step;
constexpr juce::uint32 bound = 20000;

/// Ticks every 33 ms, as the editor's timer does, for the given time; the steps other than none.
std::vector<Step> runFor (PageWatch& watch, FakeClock& clock, juce::uint32 ms)
{
    std::vector<Step> steps;
    for (juce::uint32 passed = 0; passed < ms; passed += 33)
    {
        clock.advance (33);
        if (const auto step = watch.tick(); step != Step::none)
            steps.push_back (step);
    }
    return steps;
}
} // namespace

TEST (PageWatch, ReplacesTheWebViewOnceThenGivesUpUntilThePageCallsIn)
{
    for (const juce::uint32 start : { 0u, 0xFFFFFFFFu - 25000u })
    {
        FakeClock clock;
        clock.counterMs = start;
        PageWatch watch (clock, bound);

        EXPECT_TRUE (runFor (watch, clock, bound - 100).empty()) << "start " << start;
        EXPECT_EQ (runFor (watch, clock, 200), std::vector<Step> { Step::freshWebView }) << "start " << start;
        EXPECT_TRUE (runFor (watch, clock, bound - 300).empty()) << "start " << start;
        EXPECT_FALSE (watch.hasGivenUp());
        EXPECT_EQ (runFor (watch, clock, 400), std::vector<Step> { Step::giveUp }) << "start " << start;
        EXPECT_TRUE (watch.hasGivenUp());
        EXPECT_TRUE (runFor (watch, clock, 3 * bound).empty()) << "start " << start;

        // The fresh web view's page came after all.
        watch.pageCalledIn();
        EXPECT_TRUE (watch.hasCalledIn());
        EXPECT_FALSE (watch.hasGivenUp());
        EXPECT_TRUE (runFor (watch, clock, 3 * bound).empty()) << "start " << start;
    }
}

TEST (PageWatch, LeavesAPageThatCalledInAlone)
{
    FakeClock clock;
    PageWatch watch (clock, bound);
    runFor (watch, clock, bound / 2);
    watch.pageCalledIn();
    EXPECT_TRUE (runFor (watch, clock, 5 * bound).empty());
    EXPECT_TRUE (watch.hasCalledIn());
    EXPECT_FALSE (watch.hasGivenUp());
}
