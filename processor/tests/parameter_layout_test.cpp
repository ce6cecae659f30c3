/*
 * Checks the processor's parameter layout against two descriptions: the host-order list of IDs,
 * names, default texts and labels, and the parameter table each parameter is built from. Further
 * cases pin the logarithmic and tenth-of-a-decibel ranges with worked values, the value-to-text
 * formatters, and that texts and typed values keep a decimal point when the process uses a
 * decimal-comma locale. Each test builds its own processor. The locale test switches the C numeric
 * locale only for its own scope, through a guard object that puts the old setting back.
 */
#include "ExpectedParameters.h"
#include "ParameterLayout.h"
#include "ParameterTable.h"
#include "VelorinAudioProcessor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace
{
// Looks a parameter up by ID and throws when none exists, so a wrong ID fails the test with the ID
// in the message instead of dereferencing null.
juce::RangedAudioParameter& parameter (VelorinAudioProcessor& p, const char* id)
{
    auto* param = p.getParameters().getParameter (id);
    if (param == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *param;
}
} // namespace

TEST (ParameterLayout, HostOrderNamesDefaultsAndLabels)
{
    VelorinAudioProcessor processor;
    // The framework's list in the order a host sees it; index i here must match row i of the
    // expected list.
    const auto& params = processor.getParameters().processor.getParameters();
    // Asserted first, so the loop runs over exactly 35 parameters and the test stops if the count
    // changes.
    ASSERT_EQ (params.size(), 35);

    for (int i = 0; i < params.size(); ++i)
    {
        SCOPED_TRACE (expectedHostOrder[i].id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), expectedHostOrder[i].id);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (param->getName (100), expectedHostOrder[i].name);
        // Read right after construction, so this compares each default as a host would display it.
        EXPECT_EQ (param->getCurrentValueAsText(), expectedHostOrder[i].defaultText);
        EXPECT_EQ (param->getLabel(), expectedHostOrder[i].label);
        EXPECT_TRUE (param->isAutomatable());
    }
}

TEST (ParameterLayout, EveryParameterIsBuiltFromItsTableRow)
{
    using ParameterTable::Shape;
    VelorinAudioProcessor processor;
    const auto& params = processor.getParameters().processor.getParameters();
    // The table and the processor must agree in length and in order, because row i is compared
    // with parameter i.
    ASSERT_EQ ((size_t) params.size(), ParameterTable::parameters.size());

    for (size_t i = 0; i < ParameterTable::parameters.size(); ++i)
    {
        const auto& row = ParameterTable::parameters[i];
        SCOPED_TRACE (row.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), row.id);
        EXPECT_EQ (param->getName (100), row.name);
        const auto& range = param->getNormalisableRange();
        // Each shape implies a parameter class: logarithmic and tenths are floats, toggle is a
        // bool, choice is a choice list.
        switch (row.shape)
        {
            case Shape::logarithmic:
            case Shape::tenths:
            {
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr);
                EXPECT_FLOAT_EQ (range.start, row.start);
                EXPECT_FLOAT_EQ (range.end, row.end);
                // Tenths snap to 0.1 steps, while logarithmic ranges are continuous with interval
                // 0.
                EXPECT_FLOAT_EQ (range.interval, row.shape == Shape::tenths ? 0.1f : 0.0f);
                // The default is stored normalised, so it is mapped back before comparing, with a
                // tolerance relative to the value.
                EXPECT_NEAR (range.convertFrom0to1 (param->getDefaultValue()), row.defaultValue, row.defaultValue * 1e-5f);
                EXPECT_EQ (param->getLabel(), row.label);
                // The parameter's text at both ends and at the default must equal what the row's
                // own formatter gives for that value.
                for (const float value : { row.start, row.defaultValue, row.end })
                    EXPECT_EQ (param->getText (range.convertTo0to1 (value), 100), row.text (value)) << value;
                break;
            }
            case Shape::toggle:
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr);
                // Toggles start off.
                EXPECT_EQ (param->getDefaultValue(), 0.0f);
                break;
            case Shape::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
                ASSERT_NE (choice, nullptr);
                juce::StringArray expected;
                for (const char* text : row.choices)
                    expected.add (text);
                EXPECT_EQ (choice->choices, expected);
                // Choices start at their first entry.
                EXPECT_EQ (choice->getIndex(), 0);
                break;
            }
        }
    }
}

TEST (ParameterLayout, LogarithmicRangesMapBothWays)
{
    VelorinAudioProcessor processor;
    struct Case { const char* id; float start, end, atHalf, defaultValue, defaultNormalised; };
    // Each case gives the value at the middle of the slider and the default in both forms. On a
    // logarithmic range the middle is the geometric mean of the ends: for hp.freq, sqrt (10 ×
    // 20000) ≈ 447.21. A default maps to log (default / start) / log (end / start): for band.freq,
    // ln 50 / ln 1000 ≈ 0.5663.
    const Case cases[] = {
        { "hp.freq", 10.0f, 20000.0f, 447.21f, 10.0f, 0.0f },
        { "lp.freq", 100.0f, 20000.0f, 1414.2f, 20000.0f, 1.0f },
        { "band.freq", 20.0f, 20000.0f, 632.46f, 1000.0f, 0.5663f },
        { "band.q", 0.3f, 20.0f, 2.4495f, 2.0f, 0.4517f },
        { "xover.low", 20.0f, 2000.0f, 200.0f, 300.0f, 0.5880f },
        { "xover.high", 500.0f, 20000.0f, 3162.3f, 4160.0f, 0.5743f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto& range = parameter (processor, c.id).getNormalisableRange();
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.atHalf, c.atHalf * 1e-4f);
        EXPECT_NEAR (range.convertTo0to1 (c.defaultValue), c.defaultNormalised, 1e-4f);
        // The parameter's stored default must be that same normalised position.
        EXPECT_NEAR (parameter (processor, c.id).getDefaultValue(), c.defaultNormalised, 1e-4f);
        // Out of range on either side: clamped, never extrapolated.
        EXPECT_FLOAT_EQ (range.convertTo0to1 (c.start * 0.5f), 0.0f);
        EXPECT_FLOAT_EQ (range.convertTo0to1 (c.end * 2.0f), 1.0f);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (-0.5f), c.start);
        EXPECT_NEAR (range.convertFrom0to1 (1.5f), c.end, c.end * 1e-6f);
        // Snapping a value far above the range gives the end, not a stretched value.
        EXPECT_FLOAT_EQ (range.snapToLegalValue (c.end * 3.0f), c.end);
        EXPECT_FLOAT_EQ (range.interval, 0.0f);
    }
}

TEST (ParameterLayout, GainsMoveInTenthsOfADecibel)
{
    VelorinAudioProcessor processor;
    struct Case { const char* id; float start, end; };
    // Every gain is linear (skew 1) with 0.1 steps, so 3.14, which lies inside each of these
    // ranges, snaps to 3.1.
    for (const auto& c : { Case { "band.gain", 0.0f, 24.0f }, Case { "xover.gain.low", -24.0f, 24.0f },
                           Case { "xover.gain.mid", -24.0f, 24.0f }, Case { "xover.gain.high", -24.0f, 24.0f },
                           Case { "output.gain", -24.0f, 24.0f } })
    {
        SCOPED_TRACE (c.id);
        const auto& range = parameter (processor, c.id).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.start);
        EXPECT_FLOAT_EQ (range.end, c.end);
        EXPECT_FLOAT_EQ (range.interval, 0.1f);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_NEAR (range.snapToLegalValue (3.14f), 3.1f, 1e-5f);
    }
}

namespace
{
// A formatter, an input value and the exact text it must produce; the plain test and the
// decimal-comma test share this table.
struct TextCase { juce::String (*format) (float); float value; const char* text; };

// Hz texts switch to kHz at 1000, with three significant digits: 4160 gives 4.16 kHz and 10000
// gives 10.0 kHz. 999.6 is still below 1000 and rounds in the Hz branch to 1000 Hz. Halves round
// to the even neighbour, as 20.5 and 21.5 show. The high-pass reads Off at 10.5 Hz and the
// low-pass at 19990 Hz, and one step further each gives a number.
const TextCase valueTexts[] = {
    { ParameterLayout::formatHz, 300.0f, "300 Hz" },       { ParameterLayout::formatHz, 999.0f, "999 Hz" },
    { ParameterLayout::formatHz, 999.6f, "1000 Hz" },      { ParameterLayout::formatHz, 1000.0f, "1.00 kHz" },
    { ParameterLayout::formatHz, 4160.0f, "4.16 kHz" },    { ParameterLayout::formatHz, 9990.0f, "9.99 kHz" },
    { ParameterLayout::formatHz, 10000.0f, "10.0 kHz" },   { ParameterLayout::formatHz, 20000.0f, "20.0 kHz" },
    { ParameterLayout::formatHz, 20.5f, "20 Hz" },         { ParameterLayout::formatHz, 21.5f, "22 Hz" },
    { ParameterLayout::formatHighPass, 10.5f, "Off" },     { ParameterLayout::formatHighPass, 10.6f, "11 Hz" },
    { ParameterLayout::formatLowPass, 19990.0f, "Off" },   { ParameterLayout::formatLowPass, 19989.0f, "20.0 kHz" },
    { ParameterLayout::formatDb, 9.0f, "9.0 dB" },         { ParameterLayout::formatDb, -24.0f, "-24.0 dB" },
    { ParameterLayout::formatQ, 2.0f, "2.00" },            { ParameterLayout::formatQ, 0.3f, "0.30" },
};

/// The process's number format for the lifetime of the object.
class NumericLocale
{
public:
    // The previous setting is copied into a string before the new one is applied, because the
    // pointer setlocale returns may be overwritten by the next call. A name the system lacks
    // leaves the locale as it was and sets active to false.
    explicit NumericLocale (const char* name)
        : previous (std::setlocale (LC_NUMERIC, nullptr)), active (std::setlocale (LC_NUMERIC, name) != nullptr)
    {
    }
    // Restores the saved setting even when the switch failed.
    ~NumericLocale() { std::setlocale (LC_NUMERIC, previous.c_str()); }
    bool isActive() const { return active; }

private:
    std::string previous;
    bool active;
};
} // namespace

TEST (ParameterLayout, ValueTexts)
{
    for (const auto& c : valueTexts)
        EXPECT_EQ (c.format (c.value), c.text) << c.value;
}

TEST (ParameterLayout, TextsAndParsingIgnoreADecimalCommaLocale)
{
    // The decimal-comma locale holds for this test only; the guard restores the old one when the
    // scope ends, also after a failed assertion returns early.
    const NumericLocale german ("de_DE.UTF-8");
    ASSERT_TRUE (german.isActive()) << "no de_DE.UTF-8 locale: scripts/setup.sh generates it";
    // Proves the switch took effect: the C library itself now prints 1.5 as 1,5, so a formatter
    // that relied on it would fail below.
    char probe[16];
    std::snprintf (probe, sizeof (probe), "%.1f", 1.5);
    ASSERT_STREQ (probe, "1,5") << "the locale does not write a decimal comma";

    for (const auto& c : valueTexts)
        EXPECT_EQ (c.format (c.value), c.text) << c.value;

    // What a host shows and what it gets back for a typed value.
    VelorinAudioProcessor processor;
    // Each case gives the value set, the text the host must show, and what a user might type, with
    // or without the unit, which must parse back to the same value.
    struct Case { const char* id; float value; const char* text; const char* typed; };
    const Case cases[] = {
        { "xover.high", 4160.0f, "4.16 kHz", "4160.0" },
        { "band.q", 2.5f, "2.50", "2.5" },
        { "band.gain", 12.5f, "12.5 dB", "12.5 dB" },
        { "output.gain", -6.2f, "-6.2 dB", "-6.2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& param = parameter (processor, c.id);
        const float normalised = param.convertTo0to1 (c.value);
        EXPECT_EQ (param.getText (normalised, 100), c.text);
        // getValueForText returns a normalised value, and mapping it back must recover the typed
        // number, so under this locale parsing must still read a point as the decimal separator.
        EXPECT_NEAR (param.convertFrom0to1 (param.getValueForText (c.typed)), c.value, 1e-4f);
    }
}
