// A window's display-rate timer pauses while nothing on the window needs it
// (the editor's content is drawn by the web view's own process), so what
// needs it must start it again: a repaint, and a component that follows the
// display's refresh. Runs on an X server of its own.
#include "PumpUntil.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

// A window shown long enough for its timer to pause: the framework keeps the
// painted image for 3 s after the last repaint, and the timer runs until then.
class IdleWindow : public testing::Test
{
protected:
    void SetUp() override
    {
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
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3600);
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
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3600);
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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3600);
    refreshes = 0;
    juce::VBlankAttachment follower (&window, [&refreshes] { ++refreshes; });
    EXPECT_TRUE (pumpUntil ([&] { return refreshes >= 5; }, 1000)) << refreshes << " refreshes";
}
