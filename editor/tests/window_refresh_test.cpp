// A window's display-rate timer pauses while nothing on the window needs it
// (the editor's content is drawn by the web view's own process), so what
// needs it must start it again: a repaint, and a component that follows the
// display's refresh. And such a quiet window still gets the X events that
// Xlib took in while it waited for a reply. Runs on an X server of its own.
#include "PumpUntil.h"

#include <gtest/gtest.h>
// Declares the framework's loaded X11 functions (and brings in Xlib's macros).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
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

// Xlib reads the events that have come whenever it reads a reply and keeps
// them; the connection's descriptor has nothing more to report. The web view's
// window, embedded before its process marked it mapped, waited on such an
// event and stayed blank while the editor's timer kept asking the X server
// whether the window was minimised. Here another client moves the window (no
// window manager: the move applies as asked), and a question with a reply
// takes the move's event in before the event loop sees the descriptor.
TEST_F (IdleWindow, GetsTheEventsTakenInWithAReply)
{
    auto& xlib = *juce::X11Symbols::getInstance();
    auto* other = xlib.xOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    const auto windowId = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    const juce::Point<int> moved { 300, 200 };
    ASSERT_NE (window.getScreenPosition(), moved);
    xlib.xMoveResizeWindow (other, windowId, moved.x, moved.y, (unsigned int) window.getWidth(), (unsigned int) window.getHeight());
    xlib.xSync (other, False);
    xlib.xCloseDisplay (other);

    juce::Desktop::getMousePosition(); // a reply, and the move's event with it
    // Something keeps the message loop busy, as the editor's 33 ms timer does.
    juce::TimedCallback ticker ([] {});
    ticker.startTimer (33);
    EXPECT_TRUE (pumpUntil ([&] { return window.getScreenPosition() == moved; }, 2000))
        << "the window still thinks it is at " << window.getScreenPosition().toString();
}
