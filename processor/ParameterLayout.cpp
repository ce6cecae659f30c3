#include "ParameterLayout.h"

#include "ParameterTable.h"
#include "VelorinAudioProcessor.h"
#include "lib.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace ParameterLayout
{
juce::NormalisableRange<float> logRange (float start, float end)
{
    return {
        start, end,
        [] (float lo, float hi, float t) { return lo * std::pow (hi / lo, juce::jlimit (0.0f, 1.0f, t)); },
        [] (float lo, float hi, float v) { return std::log (juce::jlimit (lo, hi, v) / lo) / std::log (hi / lo); },
        [] (float lo, float hi, float v) { return juce::jlimit (lo, hi, v); }
    };
}

// Written the same whatever the process's locale: a host in a decimal-comma
// locale still shows "4.16 kHz", and the texts parse back the same way.
static juce::String fixed (double value, int decimals, const char* unit = "")
{
    char text[64];
    const auto written = std::to_chars (std::begin (text), std::end (text), value, std::chars_format::fixed, decimals);
    return juce::String (text, (size_t) (written.ptr - text)) + unit;
}

juce::String formatHz (float value)
{
    // The format switches on the unrounded value: 999.6 reads "1000 Hz".
    if (value >= 1000.0f)
        return fixed (value / 1000.0, value >= 10000.0f ? 1 : 2, " kHz");

    return fixed (std::nearbyint ((double) value), 0, " Hz"); // halves to even
}

juce::String formatHighPass (float value)
{
    return value <= ENGINE_HP_OFF_UP_TO_HZ ? juce::String ("Off") : formatHz (value);
}

juce::String formatLowPass (float value)
{
    return value >= ENGINE_LP_OFF_FROM_HZ ? juce::String ("Off") : formatHz (value);
}

juce::String formatDb (float value) { return fixed (value, 1, " dB"); }

juce::String formatQ (float value) { return fixed (value, 2); }
} // namespace ParameterLayout

namespace
{
using ParameterTable::Parameter;
using ParameterTable::Shape;

juce::ParameterID idOf (const Parameter& p) { return { p.id, 1 }; }

std::unique_ptr<juce::RangedAudioParameter> makeFloatParameter (const Parameter& p)
{
    auto range = p.shape == Shape::logarithmic ? ParameterLayout::logRange (p.start, p.end)
                                               : juce::NormalisableRange<float> (p.start, p.end, 0.1f);
    auto attributes = juce::AudioParameterFloatAttributes().withLabel (p.label).withStringFromValueFunction (
        [text = p.text] (float value, int /*maximumLength*/) { return text (value); });
    return std::make_unique<juce::AudioParameterFloat> (idOf (p), p.name, range, p.defaultValue, attributes);
}

std::unique_ptr<juce::RangedAudioParameter> makeToggleParameter (const Parameter& p)
{
    return std::make_unique<juce::AudioParameterBool> (idOf (p), p.name, false);
}

std::unique_ptr<juce::RangedAudioParameter> makeChoiceParameter (const Parameter& p)
{
    juce::StringArray choices;
    for (const char* choice : p.choices)
        choices.add (choice);
    return std::make_unique<juce::AudioParameterChoice> (idOf (p), p.name, choices, 0);
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Parameter& p)
{
    switch (p.shape)
    {
        case Shape::logarithmic:
        case Shape::tenths: return makeFloatParameter (p);
        case Shape::toggle: return makeToggleParameter (p);
        case Shape::choice: return makeChoiceParameter (p);
    }
    jassertfalse;
    return nullptr;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VelorinAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& parameter : ParameterTable::parameters)
        layout.add (makeParameter (parameter));
    return layout;
}
