// Whether the page has come up in the editor's web view: it has once it calls
// a native function, which it does as soon as it shows. A web view can fail
// without a word (its helper process may not start), so a page that has not
// called within the bound gets one fresh web view, and one that still has not
// after another bound is given up on: the window then says so instead of
// staying blank. A page that calls in later is shown all the same. Message
// thread only.
#pragma once

#include "EditorClock.h"

class PageWatch
{
public:
    /// What the editor does on this tick.
    enum class Step
    {
        none,
        freshWebView, ///< replace the web view with a new one, loading the page again
        giveUp        ///< hide the web view and say that the page did not load
    };

    /// Starts watching the first web view now.
    PageWatch (EditorClock&, juce::uint32 boundMs);

    /// On every call of a native function by the page.
    void pageCalledIn() noexcept { state = State::calledIn; }

    /// From the editor's timer.
    Step tick();

    bool hasCalledIn() const noexcept { return state == State::calledIn; }
    bool hasGivenUp() const noexcept { return state == State::gaveUp; }

    juce::uint32 getBoundMs() const noexcept { return boundMs; }

    /// A page shows within a few seconds, also with every core busy with other
    /// work (see editor_window_stress.sh).
    static constexpr juce::uint32 defaultBoundMs = 20000;

private:
    enum class State { firstWebView, freshWebView, gaveUp, calledIn };

    EditorClock& clock;
    const juce::uint32 boundMs;
    State state = State::firstWebView;
    juce::uint32 since;
};
