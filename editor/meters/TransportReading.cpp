#include "TransportReading.h"

namespace
{
// Made once: an identifier made from text looks it up in the process's pool,
// and the meter event is written 30 times a second.
struct Keys
{
    const juce::Identifier playing { "playing" }, bpm { "bpm" }, ppq { "ppq" }, barStart { "barStart" },
        sigNum { "sigNum" }, sigDen { "sigDen" };
};

const Keys& keys()
{
    static const Keys k;
    return k;
}
} // namespace

TransportReading TransportReading::of (const TransportState& t)
{
    return { t.playing.load(), t.bpm.load(), t.ppq.load(), t.barStart.load(), juce::jmax (1, t.sigNum.load()),
             juce::jmax (1, t.sigDen.load()) };
}

juce::var TransportReading::toVar() const
{
    const auto& k = keys();
    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty (k.playing, playing);
    o->setProperty (k.bpm, bpm);
    o->setProperty (k.ppq, ppq);
    o->setProperty (k.barStart, barStart);
    o->setProperty (k.sigNum, sigNum);
    o->setProperty (k.sigDen, sigDen);
    return juce::var (o.release());
}
