// A window's display-rate timer pauses while nothing on the window needs it
// (the editor's content is drawn by the web view's own process), so what
// needs it must start it again: a repaint, and a component that follows the
// display's refresh. Runs on an X server of its own.
#include "PumpUntil.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#include "XErrorGuard.h" // after the framework's headers: Xlib's macros clash with them

namespace
{
struct CountedPaints final : juce::Component
{
    int paints = 0;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkgrey);
    }
};

// The framework keeps the painted image for a while after the last repaint
// (3 s unless set), and the window's timer runs until then. The test sets a
// short hold, read once before the first window, and waits a little beyond it.
constexpr int imageHoldMs = 100;
constexpr int pauseMs = imageHoldMs + 400;

// A window shown long enough for its timer to pause.
class IdleWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv ("JUCE_LINUX_WINDOW_IMAGE_HOLD_MS", juce::String (imageHoldMs).toRawUTF8(), 1);
        // Outside a standalone application the framework leaves Xlib's fatal
        // handler in place, and it sets window properties whose atoms a bare
        // X server lacks.
        survivePluginXErrors();
        ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no X display";
        window.setName ("Refresh test");
        window.setBounds (40, 40, 200, 160);
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return window.paints > 0; }, 5000)) << "the window was never painted";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pauseMs);
    }

    CountedPaints window;
};
} // namespace

TEST_F (IdleWindow, RepaintsAgainAfterPausing)
{
    for (int round = 0; round < 2; ++round)
    {
        const auto before = window.paints;
        window.repaint();
        EXPECT_TRUE (pumpUntil ([&] { return window.paints > before; }, 1000)) << "round " << round;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (pauseMs);
    }
}

TEST_F (IdleWindow, FollowsTheDisplayAgainForANewListener)
{
    int refreshes = 0;
    {
        juce::VBlankAttachment follower (&window, [&refreshes] { ++refreshes; });
        EXPECT_TRUE (pumpUntil ([&] { return refreshes >= 5; }, 1000)) << refreshes << " refreshes";
    }

    // With the listener gone and nothing to paint the window pauses again; a
    // later listener is served as the first was.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (pauseMs);
    refreshes = 0;
    juce::VBlankAttachment follower (&window, [&refreshes] { ++refreshes; });
    EXPECT_TRUE (pumpUntil ([&] { return refreshes >= 5; }, 1000)) << refreshes << " refreshes";
}
