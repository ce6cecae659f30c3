// The page's parameter relays: which parameters have one, of which kind, and
// in which order the web view takes them.
#include "ParameterRelays.h"

#include <gtest/gtest.h>

namespace
{
/// The (kind, name) pairs the relays put in the page's initialisation data, in order.
std::vector<std::pair<juce::String, juce::String>> relayEntries (const juce::WebBrowserComponent::Options& options)
{
    // Each relay adds a key naming its kind and its parameter ID as the value. The pairs are read
    // in the order they were added, so the list follows relay order.
    std::vector<std::pair<juce::String, juce::String>> entries;
    for (const auto& [key, value] : options.getInitialisationData())
        entries.emplace_back (key, value.toString());
    return entries;
}
} // namespace

TEST (ParameterRelays, OneRelayPerParameterButTheTestSignalInRelayOrder)
{
    // The initialisation-data keys that JUCE's slider, toggle and combo-box relays use.
    const juce::String slider = "__juce__sliders", toggle = "__juce__toggles", combo = "__juce__comboBoxes";
    // Every relay outside the listen and trouble lists, in relayOrder. Kinds are mixed, so the
    // order here does not group them by kind.
    const std::vector<std::pair<juce::String, juce::String>> main {
        { slider, "hp.freq" },         { slider, "lp.freq" },          { combo, "band.mode" },
        { slider, "band.freq" },       { slider, "band.q" },           { slider, "band.gain" },
        { toggle, "trainer" },         { toggle, "polarity.left" },    { toggle, "polarity.right" },
        { combo, "monitor" },          { slider, "output.gain" },      { slider, "xover.low" },
        { slider, "xover.high" },      { combo, "xover.slope" },       { slider, "xover.gain.low" },
        { slider, "xover.gain.mid" },  { slider, "xover.gain.high" },  { toggle, "xover.solo.low" },
        { toggle, "xover.solo.mid" },  { toggle, "xover.solo.high" },  { toggle, "levelmatch" },
        { combo, "trouble.cut" },
    };
    // The listen IDs come before the trouble IDs, each in relayOrder, though withOptionsFrom
    // itself only filters entries and keeps their order.
    const std::vector<std::pair<juce::String, juce::String>> bandToggles {
        { toggle, "listen.sub" },      { toggle, "listen.kickbass" },  { toggle, "listen.lowmid" },
        { toggle, "listen.mid" },      { toggle, "listen.presence" },  { toggle, "listen.highs" },
        { toggle, "listen.air" },      { toggle, "trouble.100" },      { toggle, "trouble.250" },
        { toggle, "trouble.500" },     { toggle, "trouble.4k" },       { toggle, "trouble.6k" },
    };

    const ParameterRelays relays;
    using Group = ParameterRelays::Group;
    // Each call starts from empty options, so the data holds only that group's relays and shows
    // that the two groups share no relay.
    EXPECT_EQ (relayEntries (relays.withOptionsFrom ({}, Group::main)), main);
    EXPECT_EQ (relayEntries (relays.withOptionsFrom ({}, Group::bandToggles)), bandToggles);
}
