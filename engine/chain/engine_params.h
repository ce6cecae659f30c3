// The engine's parameter values as the chain reads them, with the values a
// new engine starts from. Written on the audio thread only; the door sets
// them by lib.h's indices (set_param.h).
#pragma once

#include "smoothed_param.h"

#include <cstdint>

namespace velorin {

struct EngineParams {
    // Smoothed: set_param moves the target, the chain moves the current value.
    SmoothedParam hpFreq{10.0f};      // Hz
    SmoothedParam lpFreq{20000.0f};   // Hz
    SmoothedParam bandFreq{1000.0f};  // Hz
    SmoothedParam bandQ{2.0f};
    SmoothedParam bandGain{9.0f};     // dB
    SmoothedParam outputGain{1.0f};   // linear
    SmoothedParam xoverLow{300.0f};   // Hz
    SmoothedParam xoverHigh{4160.0f}; // Hz
    SmoothedParam xoverGainLow{1.0f}; // linear
    SmoothedParam xoverGainMid{1.0f};
    SmoothedParam xoverGainHigh{1.0f};

    uint32_t bandMode = 0;     // 0 off, 1 band-pass, 2 peak boost, 3 peak cut, 4 notch
    uint32_t monitorMode = 0;  // 0 stereo, 1 mono, 2 mid, 3 side
    uint32_t simulateMode = 0; // 0 off, 1..8 test signal

    bool polarityLeft = false;
    bool polarityRight = false;
    bool xoverSlope48 = false; // false: 24 dB/oct
    bool xoverSoloLow = false;
    bool xoverSoloMid = false;
    bool xoverSoloHigh = false;
    bool levelMatch = false;
    bool trainerOn = false;
    bool troubleCut = false;   // false: the trouble bands boost

    uint32_t listenMask = 0;   // bits 0-6: sub .. air
    uint32_t troubleMask = 0;  // bits 0-4: 100, 250, 500, 4000, 6000 Hz

    // The high-pass runs only while its frequency is above the first, the
    // low-pass only while below the second. They are lib.h's
    // ENGINE_HP_OFF_UP_TO_HZ and ENGINE_LP_OFF_FROM_HZ, given by the door
    // (set_param.cpp), so that the chain and its callers agree on them.
    static const float kHighPassOffUpToHz;
    static const float kLowPassOffFromHz;

    void settleAll();

    // One block's glide of every smoothed value except outputGain, which
    // moves after the block's filter designs.
    void stepFilterValues();
};

} // namespace velorin
