/*
 * A page-load watchdog as a small state machine. Each tick at least a bound after the last step
 * moves it from the first web view to a fresh one, then to giving up, and restarts the bound.
 * After a call-in or giving up, ticks return none.
 */
#include "PageWatch.h"

PageWatch::PageWatch (EditorClock& c, juce::uint32 bound)
    : clock (c), boundMs (bound), since (c.millisecondCounter())
{
}

PageWatch::Step PageWatch::tick()
{
    if (state != State::firstWebView && state != State::freshWebView)
        return Step::none;

    const auto now = clock.millisecondCounter();
    // Unsigned, so that the counter's wrap does not matter.
    if (now - since < boundMs)
        return Step::none;

    since = now;
    if (state == State::firstWebView)
    {
        state = State::freshWebView;
        return Step::freshWebView;
    }
    state = State::gaveUp;
    return Step::giveUp;
}
