#include "set_param.h"

#include "lib.h"

#include <algorithm>
#include <cmath>

namespace velorin {

const float EngineParams::kHighPassOffUpToHz = ENGINE_HP_OFF_UP_TO_HZ;
const float EngineParams::kLowPassOffFromHz = ENGINE_LP_OFF_FROM_HZ;

namespace {

bool switchOn(float value) { return value >= 0.5f; }

// Nearest integer with halves away from zero, then limited to 0..maximum.
// Clamping while still a float keeps huge values from overflowing the cast.
uint32_t modeValue(float value, uint32_t maximum)
{
    return static_cast<uint32_t>(std::clamp(std::round(value), 0.0f, static_cast<float>(maximum)));
}

void setBit(uint32_t& mask, uint32_t bit, bool on)
{
    mask = on ? (mask | (1u << bit)) : (mask & ~(1u << bit));
}

} // namespace

bool setParam(EngineParams& params, uint32_t index, float value, float sampleRate)
{
    if (!std::isfinite(value))
        return false;

    // Corners stay below Nyquist with a little room for the filter designs.
    const float cornerLimit = 0.49f * sampleRate;

    if (index >= ENGINE_PARAM_LISTEN_FIRST && index < ENGINE_PARAM_TROUBLE_FIRST) {
        setBit(params.listenMask, index - ENGINE_PARAM_LISTEN_FIRST, switchOn(value));
        return false;
    }
    if (index >= ENGINE_PARAM_TROUBLE_FIRST && index < ENGINE_PARAM_TROUBLE_CUT) {
        setBit(params.troubleMask, index - ENGINE_PARAM_TROUBLE_FIRST, switchOn(value));
        return false;
    }

    switch (index) {
    case ENGINE_PARAM_HP_FREQ:
        params.hpFreq.target = std::clamp(value, 10.0f, cornerLimit);
        break;
    case ENGINE_PARAM_LP_FREQ:
        // At low rates 20000 must stay reachable: it is the value that bypasses
        // the low-pass, and the chain limits the corner itself.
        params.lpFreq.target = std::clamp(value, 10.0f, std::max(cornerLimit, 20000.0f));
        break;
    case ENGINE_PARAM_BAND_MODE:        params.bandMode = modeValue(value, 4); break;
    case ENGINE_PARAM_BAND_FREQ:        params.bandFreq.target = std::clamp(value, 10.0f, cornerLimit); break;
    case ENGINE_PARAM_BAND_Q:           params.bandQ.target = std::clamp(value, 0.1f, 40.0f); break;
    case ENGINE_PARAM_POLARITY_LEFT:    params.polarityLeft = switchOn(value); break;
    case ENGINE_PARAM_POLARITY_RIGHT:   params.polarityRight = switchOn(value); break;
    case ENGINE_PARAM_MONITOR:          params.monitorMode = modeValue(value, 3); break;
    case ENGINE_PARAM_OUTPUT_GAIN:      params.outputGain.target = std::clamp(value, 0.0f, 16.0f); break;
    case ENGINE_PARAM_XOVER_LOW:        params.xoverLow.target = std::clamp(value, 20.0f, cornerLimit); break;
    case ENGINE_PARAM_XOVER_HIGH:       params.xoverHigh.target = std::clamp(value, 20.0f, cornerLimit); break;
    case ENGINE_PARAM_XOVER_SLOPE48:    params.xoverSlope48 = switchOn(value); break;
    case ENGINE_PARAM_XOVER_GAIN_LOW:   params.xoverGainLow.target = std::clamp(value, 0.0f, 16.0f); break;
    case ENGINE_PARAM_XOVER_GAIN_MID:   params.xoverGainMid.target = std::clamp(value, 0.0f, 16.0f); break;
    case ENGINE_PARAM_XOVER_GAIN_HIGH:  params.xoverGainHigh.target = std::clamp(value, 0.0f, 16.0f); break;
    case ENGINE_PARAM_XOVER_SOLO_LOW:   params.xoverSoloLow = switchOn(value); break;
    case ENGINE_PARAM_XOVER_SOLO_MID:   params.xoverSoloMid = switchOn(value); break;
    case ENGINE_PARAM_XOVER_SOLO_HIGH:  params.xoverSoloHigh = switchOn(value); break;
    case ENGINE_PARAM_LEVEL_MATCH:      params.levelMatch = switchOn(value); break;
    case ENGINE_PARAM_BAND_GAIN:        params.bandGain.target = std::clamp(value, 0.0f, 24.0f); break;
    case ENGINE_PARAM_TRAINER:          params.trainerOn = switchOn(value); break;
    case ENGINE_PARAM_TROUBLE_CUT:      params.troubleCut = switchOn(value); break;
    case ENGINE_PARAM_SIMULATE: {
        // The host pushes every parameter every block: only a real change may
        // restart the test signal.
        const uint32_t mode = modeValue(value, 8);
        if (mode == params.simulateMode)
            return false;
        params.simulateMode = mode;
        return true;
    }
    default:
        break;
    }
    return false;
}

} // namespace velorin
