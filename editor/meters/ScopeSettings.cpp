/*
 * Reads, sets and reports the scope settings. values loads each atomic into one copy. set clamps
 * and stores every key present in the page's argument, then answers with reply. reply adds the
 * longest window the engine holds at the given rate.
 */
#include "ScopeSettings.h"

#include "NativeCall.h"
#include "lib.h"

ScopeSettings::Values ScopeSettings::values() const noexcept
{
    return { windowMs.load(), trigger.load(), windowBeats.load(), windowBars.load(), anchorBeat.load() };
}

juce::var ScopeSettings::set (const juce::var& argument, double sampleRate)
{
    // A number that is not finite leaves its setting as it was.
    if (const auto v = NativeCall::integerAt (argument, "windowMs", 5, 5000))
        windowMs = *v;
    if (NativeCall::isPresent (argument, "trigger"))
        trigger = (bool) argument["trigger"];
    if (const auto v = NativeCall::numberAt (argument, "windowBeats"))
        windowBeats = juce::jlimit (0.0, 64.0, *v);
    if (const auto v = NativeCall::numberAt (argument, "windowBars"))
        windowBars = juce::jlimit (0.0, 16.0, *v);
    if (const auto v = NativeCall::integerAt (argument, "anchorBeat", 1, 16))
        anchorBeat = *v;
    return reply (sampleRate);
}

juce::var ScopeSettings::reply (double sampleRate) const
{
    const auto v = values();
    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty ("windowMs", v.windowMs);
    o->setProperty ("trigger", v.trigger);
    o->setProperty ("windowBeats", v.windowBeats);
    o->setProperty ("windowBars", v.windowBars);
    o->setProperty ("anchorBeat", v.anchorBeat);
    o->setProperty ("maxWindowMs", maxWindowMs (sampleRate));
    return juce::var (o.release());
}

juce::int64 ScopeSettings::maxWindowMs (double sampleRate)
{
    // jmax treats a rate of zero as 1 Hz; for example, 96000 frames at 48000 Hz gives 2000 ms.
    return (juce::int64) ((double) dsp_max_scope_frames() * 1000.0 / juce::jmax (sampleRate, 1.0));
}
