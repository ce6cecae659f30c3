// Ranges and value texts of the processor's parameters.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterLayout
{
/// A continuous logarithmic range over [start, end].
juce::NormalisableRange<float> logRange (float start, float end);

juce::String formatHz (float value);
juce::String formatHighPass (float value);
juce::String formatLowPass (float value);
juce::String formatDb (float value);
juce::String formatQ (float value);
} // namespace ParameterLayout
