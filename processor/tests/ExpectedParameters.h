// The parameters as a host sees them, in host order: ID, name, the text each
// default reads and the unit label. The processor's own layout test and the
// test of the built bundle check the same facts from their two sides.
#pragma once

struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* defaultText;
    const char* label;
};

inline constexpr ExpectedParameter expectedHostOrder[] = {
    { "hp.freq", "High-pass", "Off", "Hz" },
    { "lp.freq", "Low-pass", "Off", "Hz" },
    { "band.mode", "Band mode", "Off", "" },
    { "band.freq", "Band frequency", "1.00 kHz", "Hz" },
    { "band.q", "Band Q", "2.00", "" },
    { "band.gain", "Band gain", "9.0 dB", "dB" },
    { "trainer", "Pink noise trainer", "Off", "" },
    { "simulate", "Simulate", "Off", "" },
    { "listen.sub", "Listen Sub", "Off", "" },
    { "listen.kickbass", "Listen Kick & Bass", "Off", "" },
    { "listen.lowmid", "Listen Low-mid", "Off", "" },
    { "listen.mid", "Listen Mid", "Off", "" },
    { "listen.presence", "Listen Presence", "Off", "" },
    { "listen.highs", "Listen Highs", "Off", "" },
    { "listen.air", "Listen Air", "Off", "" },
    { "trouble.100", "Trouble 100 Hz", "Off", "" },
    { "trouble.250", "Trouble 250 Hz", "Off", "" },
    { "trouble.500", "Trouble 500 Hz", "Off", "" },
    { "trouble.4k", "Trouble 4 kHz", "Off", "" },
    { "trouble.6k", "Trouble 6 kHz", "Off", "" },
    { "trouble.cut", "Trouble mode", "Boost", "" },
    { "xover.low", "Low crossover", "300 Hz", "Hz" },
    { "xover.high", "High crossover", "4.16 kHz", "Hz" },
    { "xover.slope", "Crossover slope", "24 dB", "" },
    { "xover.gain.low", "Low gain", "0.0 dB", "dB" },
    { "xover.gain.mid", "Mid gain", "0.0 dB", "dB" },
    { "xover.gain.high", "High gain", "0.0 dB", "dB" },
    { "xover.solo.low", "Solo low", "Off", "" },
    { "xover.solo.mid", "Solo mid", "Off", "" },
    { "xover.solo.high", "Solo high", "Off", "" },
    { "polarity.left", "Invert L", "Off", "" },
    { "polarity.right", "Invert R", "Off", "" },
    { "monitor", "Monitor", "Stereo", "" },
    { "levelmatch", "Level match", "Off", "" },
    { "output.gain", "Output", "0.0 dB", "dB" },
};
