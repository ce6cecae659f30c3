// Runs the editor's tests with JUCE's message manager alive, as in a host: the
// Live bridge posts its results there and the tests pump the loop.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
