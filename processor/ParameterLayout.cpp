#include "ParameterLayout.h"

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
