#include "ParameterLayout.h"

#include "ParameterIds.h"
#include "VelorinAudioProcessor.h"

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
    return value <= highPassOffUpTo ? juce::String ("Off") : formatHz (value);
}

juce::String formatLowPass (float value)
{
    return value >= lowPassOffFrom ? juce::String ("Off") : formatHz (value);
}

juce::String formatDb (float value) { return fixed (value, 1, " dB"); }

juce::String formatQ (float value) { return fixed (value, 2); }
} // namespace ParameterLayout

namespace
{
using namespace ParameterLayout;
using TextFunction = juce::String (*) (float);
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

juce::ParameterID idOf (const char* id) { return { id, 1 }; }

auto withText (TextFunction text)
{
    return [text] (float value, int /*maximumLength*/) { return text (value); };
}

std::unique_ptr<juce::AudioParameterFloat> makeFrequencyParameter (const char* id, const char* name, float start,
                                                                   float end, float defaultValue, TextFunction text)
{
    return std::make_unique<juce::AudioParameterFloat> (
        idOf (id), name, logRange (start, end), defaultValue,
        juce::AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (withText (text)));
}

std::unique_ptr<juce::AudioParameterFloat> makeGainParameter (const char* id, const char* name, float range)
{
    return std::make_unique<juce::AudioParameterFloat> (
        idOf (id), name, juce::NormalisableRange<float> (-range, range, 0.1f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (withText (formatDb)));
}

std::unique_ptr<juce::AudioParameterBool> makeToggleParameter (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterBool> (idOf (id), name, false);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const char* id, const char* name,
                                                                 const juce::StringArray& choices)
{
    return std::make_unique<juce::AudioParameterChoice> (idOf (id), name, choices, 0);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VelorinAudioProcessor::createParameterLayout()
{
    namespace id = ParameterIds;
    Layout layout;

    layout.add (makeFrequencyParameter (id::hpFreq, "High-pass", 10.0f, 20000.0f, 10.0f, formatHighPass),
                makeFrequencyParameter (id::lpFreq, "Low-pass", 100.0f, 20000.0f, 20000.0f, formatLowPass),
                makeChoiceParameter (id::bandMode, "Band mode", { "Off", "Solo", "Boost", "Cut", "Notch" }),
                makeFrequencyParameter (id::bandFreq, "Band frequency", 20.0f, 20000.0f, 1000.0f, formatHz),
                std::make_unique<juce::AudioParameterFloat> (
                    idOf (id::bandQ), "Band Q", logRange (0.3f, 20.0f), 2.0f,
                    juce::AudioParameterFloatAttributes().withStringFromValueFunction (withText (formatQ))),
                std::make_unique<juce::AudioParameterFloat> (
                    idOf (id::bandGain), "Band gain", juce::NormalisableRange<float> (0.0f, 24.0f, 0.1f), 9.0f,
                    juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
                        withText (formatDb))),
                makeToggleParameter (id::trainer, "Pink noise trainer"),
                makeChoiceParameter (id::simulate, "Simulate",
                                     { "Off", "Kick and bass adding", "Kick and bass cancelling",
                                       "Clash in the low-mids", "Out of phase stereo", "Too hot",
                                       "Far back and dull", "Presence bump", "A minor arpeggio" }));

    const char* listenNames[] = { "Listen Sub", "Listen Kick & Bass", "Listen Low-mid", "Listen Mid",
                                  "Listen Presence", "Listen Highs", "Listen Air" };
    for (size_t i = 0; i < id::listen.size(); ++i)
        layout.add (makeToggleParameter (id::listen[i], listenNames[i]));

    const char* troubleNames[] = { "Trouble 100 Hz", "Trouble 250 Hz", "Trouble 500 Hz", "Trouble 4 kHz",
                                   "Trouble 6 kHz" };
    for (size_t i = 0; i < id::trouble.size(); ++i)
        layout.add (makeToggleParameter (id::trouble[i], troubleNames[i]));

    layout.add (makeChoiceParameter (id::troubleCut, "Trouble mode", { "Boost", "Cut" }),
                makeFrequencyParameter (id::xoverLow, "Low crossover", 20.0f, 2000.0f, 300.0f, formatHz),
                makeFrequencyParameter (id::xoverHigh, "High crossover", 500.0f, 20000.0f, 4160.0f, formatHz),
                makeChoiceParameter (id::xoverSlope, "Crossover slope", { "24 dB", "48 dB" }),
                makeGainParameter (id::xoverGainLow, "Low gain", 24.0f),
                makeGainParameter (id::xoverGainMid, "Mid gain", 24.0f),
                makeGainParameter (id::xoverGainHigh, "High gain", 24.0f),
                makeToggleParameter (id::xoverSoloLow, "Solo low"),
                makeToggleParameter (id::xoverSoloMid, "Solo mid"),
                makeToggleParameter (id::xoverSoloHigh, "Solo high"),
                makeToggleParameter (id::polarityLeft, "Invert L"),
                makeToggleParameter (id::polarityRight, "Invert R"),
                makeChoiceParameter (id::monitor, "Monitor", { "Stereo", "Mono", "Mid", "Side" }),
                makeToggleParameter (id::levelMatch, "Level match"),
                makeGainParameter (id::outputGain, "Output", 24.0f));
    return layout;
}
