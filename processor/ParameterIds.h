// The parameter IDs, shared by the processor, the editor's relays, the
// debug dump and the experiment. Host order is given by the parameter table.
#pragma once

#include <array>

namespace ParameterIds
{
inline constexpr const char* hpFreq = "hp.freq";
inline constexpr const char* lpFreq = "lp.freq";
inline constexpr const char* bandMode = "band.mode";
inline constexpr const char* bandFreq = "band.freq";
inline constexpr const char* bandQ = "band.q";
inline constexpr const char* bandGain = "band.gain";
inline constexpr const char* trainer = "trainer";
inline constexpr const char* simulate = "simulate";
inline constexpr const char* troubleCut = "trouble.cut";
inline constexpr const char* xoverLow = "xover.low";
inline constexpr const char* xoverHigh = "xover.high";
inline constexpr const char* xoverSlope = "xover.slope";
inline constexpr const char* xoverGainLow = "xover.gain.low";
inline constexpr const char* xoverGainMid = "xover.gain.mid";
inline constexpr const char* xoverGainHigh = "xover.gain.high";
inline constexpr const char* xoverSoloLow = "xover.solo.low";
inline constexpr const char* xoverSoloMid = "xover.solo.mid";
inline constexpr const char* xoverSoloHigh = "xover.solo.high";
inline constexpr const char* polarityLeft = "polarity.left";
inline constexpr const char* polarityRight = "polarity.right";
inline constexpr const char* monitor = "monitor";
inline constexpr const char* levelMatch = "levelmatch";
inline constexpr const char* outputGain = "output.gain";

/// Walked in this order wherever the band groups are handled.
inline constexpr std::array<const char*, 7> listen {
    "listen.sub", "listen.kickbass", "listen.lowmid", "listen.mid",
    "listen.presence", "listen.highs", "listen.air"
};

inline constexpr std::array<const char*, 5> trouble {
    "trouble.100", "trouble.250", "trouble.500", "trouble.4k", "trouble.6k"
};
} // namespace ParameterIds
