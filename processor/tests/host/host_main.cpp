// A console VST3 host for the built bundle: runs the bundle tests in a plain
// process with JUCE's message manager alive, as a host loads the plug-in.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// After every JUCE header: Xlib's macros (None, Bool, Status) clash with JUCE.
#include "XErrorGuard.h"

int main (int argc, char** argv)
{
    survivePluginXErrors();
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
