/*
 * Holds the page's scope settings in atomics and updates them from the page's object. set changes
 * only the keys that are present, clamping each to its range. It then replies with every current
 * value plus the longest window that the DSP buffer allows at the given sample rate.
 */
#include "ScopeSettings.h"

#include "NativeCall.h"
#include "lib.h"

ScopeSettings::Values ScopeSettings::values() const noexcept
{
    // Each field is loaded separately, so a reader running alongside set can see some old and some
    // new values.
    return { windowMs.load(), trigger.load(), windowBeats.load(), windowBars.load(), anchorBeat.load() };
}

juce::var ScopeSettings::set (const juce::var& argument, double sampleRate)
{
    // Absent keys keep their values, so the page may send one key at a time.
    if (NativeCall::isPresent (argument, "windowMs"))
        windowMs = NativeCall::integerIn (argument["windowMs"], 5, 5000);
    if (NativeCall::isPresent (argument, "trigger"))
        trigger = (bool) argument["trigger"];
    if (NativeCall::isPresent (argument, "windowBeats"))
        windowBeats = juce::jlimit (0.0, 64.0, (double) argument["windowBeats"]);
    if (NativeCall::isPresent (argument, "windowBars"))
        windowBars = juce::jlimit (0.0, 16.0, (double) argument["windowBars"]);
    if (NativeCall::isPresent (argument, "anchorBeat"))
        anchorBeat = NativeCall::integerIn (argument["anchorBeat"], 1, 16);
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
    // If dsp_max_scope_frames returned 96000, then at 48000 Hz this gives 2000 ms; jmax makes a
    // zero rate divide by 1.
    return (juce::int64) ((double) dsp_max_scope_frames() * 1000.0 / juce::jmax (sampleRate, 1.0));
}
