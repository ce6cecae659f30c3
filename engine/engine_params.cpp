/*
 * Maps a parameter index and float value onto the fields of EngineParams. Indices in the listen
 * and trouble ranges set bits in two masks. The rest go through a switch: continuous values are
 * clamped into the targets of smoothed parameters, and modes and switches are rounded or
 * thresholded. set returns true only when the simulate mode really changes, which Engine::setParam
 * uses to restart the generator. settleAll and stepFilterValues call settle or step on the
 * smoothed fields.
 */
#include "engine_params.h"

#include "lib.h"

#include <algorithm>
#include <cmath>

namespace velorin {
namespace {

// For example, 0.49 counts as off and 0.5 as on.
bool switchOn(float value) { return value >= 0.5f; }

// Nearest integer with halves away from zero, then limited to 0..maximum.
// Clamping while still a float keeps huge values from overflowing the cast.
uint32_t modeValue(float value, uint32_t maximum)
{
    // For example, 2.5 gives 3, -0.7 rounds to -1 and clamps to 0, and 1e30 becomes `maximum`
    // before the cast.
    return static_cast<uint32_t>(std::clamp(std::round(value), 0.0f, static_cast<float>(maximum)));
}

void setBit(uint32_t& mask, uint32_t bit, bool on)
{
    // For example, a mask of 0b0101 with bit 1 switched on becomes 0b0111.
    mask = on ? (mask | (1u << bit)) : (mask & ~(1u << bit));
}

} // namespace

bool EngineParams::set(uint32_t index, float value, float sampleRate)
{
    // A NaN or infinity changes nothing and never restarts the test signal.
    if (!std::isfinite(value))
        return false;

    // Corners stay below Nyquist with a little room for the filter designs.
    const float cornerLimit = 0.49f * sampleRate;

    // The offset from the range's first index picks the bit. Switches here never ask for a
    // restart.
    if (index >= ENGINE_PARAM_LISTEN_FIRST && index < ENGINE_PARAM_TROUBLE_FIRST) {
        setBit(listenMask, index - ENGINE_PARAM_LISTEN_FIRST, switchOn(value));
        return false;
    }
    // TROUBLE_CUT itself lies outside this range and is handled as a plain switch below.
    if (index >= ENGINE_PARAM_TROUBLE_FIRST && index < ENGINE_PARAM_TROUBLE_CUT) {
        setBit(troubleMask, index - ENGINE_PARAM_TROUBLE_FIRST, switchOn(value));
        return false;
    }

    switch (index) {
    case ENGINE_PARAM_HP_FREQ:
        // At 48000 Hz the limit is 23520, so a request of 30000 becomes 23520.
        hpFreq.target = std::clamp(value, 10.0f, cornerLimit);
        break;
    // For example, at 32000 Hz cornerLimit is 15680, yet the upper bound here stays 20000.
    case ENGINE_PARAM_LP_FREQ:
        // At low rates 20000 must stay reachable: it is the value that bypasses
        // the low-pass, and the chain limits the corner itself.
        lpFreq.target = std::clamp(value, 10.0f, std::max(cornerLimit, 20000.0f));
        break;
    case ENGINE_PARAM_BAND_MODE:        bandMode = modeValue(value, 4); break;
    case ENGINE_PARAM_BAND_FREQ:        bandFreq.target = std::clamp(value, 10.0f, cornerLimit); break;
    case ENGINE_PARAM_BAND_Q:           bandQ.target = std::clamp(value, 0.1f, 40.0f); break;
    case ENGINE_PARAM_POLARITY_LEFT:    polarityLeft = switchOn(value); break;
    case ENGINE_PARAM_POLARITY_RIGHT:   polarityRight = switchOn(value); break;
    case ENGINE_PARAM_MONITOR:          monitorMode = modeValue(value, 3); break;
    case ENGINE_PARAM_OUTPUT_GAIN:      outputGain.target = std::clamp(value, 0.0f, 16.0f); break;
    case ENGINE_PARAM_XOVER_LOW:        xoverLow.target = std::clamp(value, 20.0f, cornerLimit); break;
    case ENGINE_PARAM_XOVER_HIGH:       xoverHigh.target = std::clamp(value, 20.0f, cornerLimit); break;
    case ENGINE_PARAM_XOVER_SLOPE48:    xoverSlope48 = switchOn(value); break;
    case ENGINE_PARAM_XOVER_GAIN_LOW:   xoverGainLow.target = std::clamp(value, 0.0f, 16.0f); break;
    case ENGINE_PARAM_XOVER_GAIN_MID:   xoverGainMid.target = std::clamp(value, 0.0f, 16.0f); break;
    case ENGINE_PARAM_XOVER_GAIN_HIGH:  xoverGainHigh.target = std::clamp(value, 0.0f, 16.0f); break;
    case ENGINE_PARAM_XOVER_SOLO_LOW:   xoverSoloLow = switchOn(value); break;
    case ENGINE_PARAM_XOVER_SOLO_MID:   xoverSoloMid = switchOn(value); break;
    case ENGINE_PARAM_XOVER_SOLO_HIGH:  xoverSoloHigh = switchOn(value); break;
    case ENGINE_PARAM_LEVEL_MATCH:      levelMatch = switchOn(value); break;
    case ENGINE_PARAM_BAND_GAIN:        bandGain.target = std::clamp(value, 0.0f, 24.0f); break;
    case ENGINE_PARAM_TRAINER:          trainerOn = switchOn(value); break;
    case ENGINE_PARAM_TROUBLE_CUT:      troubleCut = switchOn(value); break;
    case ENGINE_PARAM_SIMULATE: {
        // The host pushes every parameter every block: only a real change may
        // restart the test signal.
        const uint32_t mode = modeValue(value, 8);
        // The comparison is made after rounding, so 2.0 and 2.4 give the same mode and cause no
        // restart.
        if (mode == simulateMode)
            return false;
        simulateMode = mode;
        return true;
    }
    // An unknown index is ignored and returns false.
    default:
        break;
    }
    return false;
}

void EngineParams::settleAll()
{
    for (SmoothedParam* p : {&hpFreq, &lpFreq, &bandFreq, &bandQ, &bandGain, &outputGain,
                             &xoverLow, &xoverHigh, &xoverGainLow, &xoverGainMid, &xoverGainHigh})
        p->settle();
}

void EngineParams::stepFilterValues()
{
    // This covers the same fields as settleAll except outputGain, which is not advanced here.
    for (SmoothedParam* p : {&hpFreq, &lpFreq, &bandFreq, &bandQ, &bandGain, &xoverLow, &xoverHigh,
                             &xoverGainLow, &xoverGainMid, &xoverGainHigh})
        p->step();
}

} // namespace velorin
