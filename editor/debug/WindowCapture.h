// A picture of the window that shows a component, for the debug dump. The
// page lives in another process's window inside ours, so the component's own
// snapshot would not show it: on Linux the top-level window is read from the
// X server, which holds what is on the screen, web content included.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace WindowCapture
{
/// The window's picture; a null image when the component sits in no window,
/// the window is not viewable or has no size, or anything else fails
/// (nothing is thrown and X errors are caught). Message thread.
juce::Image capture (juce::Component&);
} // namespace WindowCapture
