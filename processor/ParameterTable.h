// The processor's parameters in host order, one row each: the parameter
// layout, the audio callback's engine bindings and the editor's relays are
// all built from this table by loops. A new parameter is one row here, with
// its engine index in lib.h and its ID in ParameterIds.h.
#pragma once

#include "ParameterIds.h"
#include "ParameterLayout.h"
#include "lib.h"

#include <array>
#include <cstdint>
#include <span>

namespace ParameterTable
{
enum class Shape
{
    logarithmic, ///< continuous, `logRange`(start, end)
    tenths,      ///< linear start..end, snapped to tenths
    toggle,      ///< off or on, default off
    choice       ///< an index into `choices`, default the first
};

/// The kind of relay that binds the parameter to the page, if any.
enum class Relay { none, slider, toggle, comboBox };

using ValueText = juce::String (*) (float);

struct Parameter
{
    const char* id;
    const char* name;
    uint32_t engineIndex;
    Shape shape;
    float start = 0.0f, end = 1.0f, defaultValue = 0.0f; ///< float shapes
    const char* label = "";                              ///< float shapes
    ValueText text = nullptr;                            ///< float shapes
    std::span<const char* const> choices {};             ///< choice shape
    /// The engine takes a gain factor: 10^(dB / 20), 0 at -100 dB and below.
    bool decibels = false;
    Relay relay = Relay::none;
    /// Position among the editor's relays (1 first), 0 without a relay.
    int relayOrder = 0;
};

inline constexpr const char* bandModes[] = { "Off", "Solo", "Boost", "Cut", "Notch" };
inline constexpr const char* simulations[] = { "Off", "Kick and bass adding", "Kick and bass cancelling",
                                               "Clash in the low-mids", "Out of phase stereo", "Too hot",
                                               "Far back and dull", "Presence bump", "A minor arpeggio" };
inline constexpr const char* troubleModes[] = { "Boost", "Cut" };
inline constexpr const char* slopes[] = { "24 dB", "48 dB" };
inline constexpr const char* monitorModes[] = { "Stereo", "Mono", "Mid", "Side" };

constexpr Parameter frequency (const char* id, const char* name, uint32_t index, float start, float end,
                               float defaultValue, ValueText text, int relayOrder)
{
    return { id, name, index, Shape::logarithmic, start, end, defaultValue, "Hz", text, {}, false, Relay::slider, relayOrder };
}

constexpr Parameter gain (const char* id, const char* name, uint32_t index, int relayOrder)
{
    return { id, name, index, Shape::tenths, -24.0f, 24.0f, 0.0f, "dB", ParameterLayout::formatDb, {}, true,
             Relay::slider, relayOrder };
}

constexpr Parameter toggle (const char* id, const char* name, uint32_t index, int relayOrder)
{
    return { id, name, index, Shape::toggle, 0.0f, 1.0f, 0.0f, "", nullptr, {}, false, Relay::toggle, relayOrder };
}

constexpr Parameter choice (const char* id, const char* name, uint32_t index, std::span<const char* const> choices,
                            int relayOrder)
{
    return { id, name, index, Shape::choice, 0.0f, 1.0f, 0.0f, "", nullptr, choices, false,
             relayOrder > 0 ? Relay::comboBox : Relay::none, relayOrder };
}

namespace id = ParameterIds;
using namespace ParameterLayout;

inline constexpr std::array<Parameter, ENGINE_PARAM_COUNT> parameters {
    frequency (id::hpFreq, "High-pass", ENGINE_PARAM_HP_FREQ, 10.0f, 20000.0f, 10.0f, formatHighPass, 1),
    frequency (id::lpFreq, "Low-pass", ENGINE_PARAM_LP_FREQ, 100.0f, 20000.0f, 20000.0f, formatLowPass, 2),
    choice (id::bandMode, "Band mode", ENGINE_PARAM_BAND_MODE, bandModes, 3),
    frequency (id::bandFreq, "Band frequency", ENGINE_PARAM_BAND_FREQ, 20.0f, 20000.0f, 1000.0f, formatHz, 4),
    Parameter { id::bandQ, "Band Q", ENGINE_PARAM_BAND_Q, Shape::logarithmic, 0.3f, 20.0f, 2.0f, "", formatQ, {},
                false, Relay::slider, 5 },
    // The band filter and the trouble EQ take the gain in dB.
    Parameter { id::bandGain, "Band gain", ENGINE_PARAM_BAND_GAIN, Shape::tenths, 0.0f, 24.0f, 9.0f, "dB", formatDb,
                {}, false, Relay::slider, 6 },
    toggle (id::trainer, "Pink noise trainer", ENGINE_PARAM_TRAINER, 7),
    // The page can neither read nor set the test signal: no relay.
    choice (id::simulate, "Simulate", ENGINE_PARAM_SIMULATE, simulations, 0),
    toggle (id::listen[0], "Listen Sub", ENGINE_PARAM_LISTEN_FIRST + 0, 22),
    toggle (id::listen[1], "Listen Kick & Bass", ENGINE_PARAM_LISTEN_FIRST + 1, 23),
    toggle (id::listen[2], "Listen Low-mid", ENGINE_PARAM_LISTEN_FIRST + 2, 24),
    toggle (id::listen[3], "Listen Mid", ENGINE_PARAM_LISTEN_FIRST + 3, 25),
    toggle (id::listen[4], "Listen Presence", ENGINE_PARAM_LISTEN_FIRST + 4, 26),
    toggle (id::listen[5], "Listen Highs", ENGINE_PARAM_LISTEN_FIRST + 5, 27),
    toggle (id::listen[6], "Listen Air", ENGINE_PARAM_LISTEN_FIRST + 6, 28),
    toggle (id::trouble[0], "Trouble 100 Hz", ENGINE_PARAM_TROUBLE_FIRST + 0, 29),
    toggle (id::trouble[1], "Trouble 250 Hz", ENGINE_PARAM_TROUBLE_FIRST + 1, 30),
    toggle (id::trouble[2], "Trouble 500 Hz", ENGINE_PARAM_TROUBLE_FIRST + 2, 31),
    toggle (id::trouble[3], "Trouble 4 kHz", ENGINE_PARAM_TROUBLE_FIRST + 3, 32),
    toggle (id::trouble[4], "Trouble 6 kHz", ENGINE_PARAM_TROUBLE_FIRST + 4, 33),
    choice (id::troubleCut, "Trouble mode", ENGINE_PARAM_TROUBLE_CUT, troubleModes, 34),
    frequency (id::xoverLow, "Low crossover", ENGINE_PARAM_XOVER_LOW, 20.0f, 2000.0f, 300.0f, formatHz, 12),
    frequency (id::xoverHigh, "High crossover", ENGINE_PARAM_XOVER_HIGH, 500.0f, 20000.0f, 4160.0f, formatHz, 13),
    choice (id::xoverSlope, "Crossover slope", ENGINE_PARAM_XOVER_SLOPE48, slopes, 14),
    gain (id::xoverGainLow, "Low gain", ENGINE_PARAM_XOVER_GAIN_LOW, 15),
    gain (id::xoverGainMid, "Mid gain", ENGINE_PARAM_XOVER_GAIN_MID, 16),
    gain (id::xoverGainHigh, "High gain", ENGINE_PARAM_XOVER_GAIN_HIGH, 17),
    toggle (id::xoverSoloLow, "Solo low", ENGINE_PARAM_XOVER_SOLO_LOW, 18),
    toggle (id::xoverSoloMid, "Solo mid", ENGINE_PARAM_XOVER_SOLO_MID, 19),
    toggle (id::xoverSoloHigh, "Solo high", ENGINE_PARAM_XOVER_SOLO_HIGH, 20),
    toggle (id::polarityLeft, "Invert L", ENGINE_PARAM_POLARITY_LEFT, 8),
    toggle (id::polarityRight, "Invert R", ENGINE_PARAM_POLARITY_RIGHT, 9),
    choice (id::monitor, "Monitor", ENGINE_PARAM_MONITOR, monitorModes, 10),
    toggle (id::levelMatch, "Level match", ENGINE_PARAM_LEVEL_MATCH, 21),
    gain (id::outputGain, "Output", ENGINE_PARAM_OUTPUT_GAIN, 11),
};

/// The number of relays: every parameter but the test signal has one.
inline constexpr int relayCount = ENGINE_PARAM_COUNT - 1;

/// True when every engine index is bound once and the relay orders are
/// 1 .. relayCount, each once: what a new row must keep.
constexpr bool isConsistent()
{
    std::array<int, ENGINE_PARAM_COUNT> bound {};
    std::array<int, relayCount + 1> relays {};
    for (const auto& p : parameters)
    {
        if (p.engineIndex >= ENGINE_PARAM_COUNT || p.relayOrder < 0 || p.relayOrder > relayCount
            || (p.relayOrder == 0) != (p.relay == Relay::none))
            return false;
        ++bound[p.engineIndex];
        ++relays[(size_t) p.relayOrder];
    }
    for (const int count : bound)
        if (count != 1)
            return false;
    for (size_t order = 1; order < relays.size(); ++order)
        if (relays[order] != 1)
            return false;
    return true;
}
static_assert (isConsistent(), "each engine index bound once, relay orders 1 .. relayCount each once");
} // namespace ParameterTable
