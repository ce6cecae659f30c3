#include "ExpectedParameters.h"
#include "ParameterLayout.h"
#include "VelorinAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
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
    const auto& params = processor.getParameters().processor.getParameters();
    ASSERT_EQ (params.size(), 35);

    for (int i = 0; i < params.size(); ++i)
    {
        SCOPED_TRACE (expectedHostOrder[i].id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), expectedHostOrder[i].id);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (param->getName (100), expectedHostOrder[i].name);
        EXPECT_EQ (param->getCurrentValueAsText(), expectedHostOrder[i].defaultText);
        EXPECT_EQ (param->getLabel(), expectedHostOrder[i].label);
        EXPECT_TRUE (param->isAutomatable());
    }
}

TEST (ParameterLayout, LogarithmicRangesMapBothWays)
{
    VelorinAudioProcessor processor;
    struct Case { const char* id; float start, end, atHalf, defaultValue, defaultNormalised; };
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
        EXPECT_NEAR (parameter (processor, c.id).getDefaultValue(), c.defaultNormalised, 1e-4f);
        // Out of range on either side: clamped, never extrapolated.
        EXPECT_FLOAT_EQ (range.convertTo0to1 (c.start * 0.5f), 0.0f);
        EXPECT_FLOAT_EQ (range.convertTo0to1 (c.end * 2.0f), 1.0f);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (-0.5f), c.start);
        EXPECT_NEAR (range.convertFrom0to1 (1.5f), c.end, c.end * 1e-6f);
        EXPECT_FLOAT_EQ (range.snapToLegalValue (c.end * 3.0f), c.end);
        EXPECT_FLOAT_EQ (range.interval, 0.0f);
    }
}

TEST (ParameterLayout, GainsMoveInTenthsOfADecibel)
{
    VelorinAudioProcessor processor;
    struct Case { const char* id; float start, end; };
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

TEST (ParameterLayout, ValueTexts)
{
    using namespace ParameterLayout;
    struct Case { juce::String (*format) (float); float value; const char* text; };
    const Case cases[] = {
        { formatHz, 300.0f, "300 Hz" },       { formatHz, 999.0f, "999 Hz" },
        { formatHz, 999.6f, "1000 Hz" },      { formatHz, 1000.0f, "1.00 kHz" },
        { formatHz, 4160.0f, "4.16 kHz" },    { formatHz, 9990.0f, "9.99 kHz" },
        { formatHz, 10000.0f, "10.0 kHz" },   { formatHz, 20000.0f, "20.0 kHz" },
        { formatHz, 20.5f, "20 Hz" },         { formatHz, 21.5f, "22 Hz" },
        { formatHighPass, 10.5f, "Off" },     { formatHighPass, 10.6f, "11 Hz" },
        { formatLowPass, 19990.0f, "Off" },   { formatLowPass, 19989.0f, "20.0 kHz" },
        { formatDb, 9.0f, "9.0 dB" },         { formatDb, -24.0f, "-24.0 dB" },
        { formatQ, 2.0f, "2.00" },            { formatQ, 0.3f, "0.30" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.text) << c.value;
}
