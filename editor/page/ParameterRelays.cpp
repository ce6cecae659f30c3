/*
 * Builds one relay per parameter-table entry whose relay kind is not none, sorted by relayOrder,
 * and keeps each relay beside its table entry. withOptionsFrom hands the web view options either
 * the band toggles (IDs found in ParameterIds::listen or ParameterIds::trouble) or every other
 * relay, so the two groups can join the options chain at different points. Attachments walks the
 * same entries and binds each relay to the tree parameter of the same ID, choosing the attachment
 * type from the relay's variant alternative.
 */
#include "ParameterRelays.h"

#include <algorithm>
#include <string_view>

namespace
{
using ParameterTable::Parameter;
using RelayKind = ParameterTable::Relay;

bool isBandToggle (const Parameter& p)
{
    // The ID is compared as text, not by pointer, against each listed ID.
    const auto is = [&] (const char* id) { return std::string_view (id) == p.id; };
    return std::any_of (ParameterIds::listen.begin(), ParameterIds::listen.end(), is)
        || std::any_of (ParameterIds::trouble.begin(), ParameterIds::trouble.end(), is);
}
} // namespace

ParameterRelays::ParameterRelays()
{
    std::vector<const Parameter*> inRelayOrder;
    for (const auto& p : ParameterTable::parameters)
        if (p.relay != RelayKind::none)
            inRelayOrder.push_back (&p);
    // std::sort is not stable, so parameters sharing a relayOrder value may come out in either
    // order.
    std::sort (inRelayOrder.begin(), inRelayOrder.end(),
               [] (const Parameter* a, const Parameter* b) { return a->relayOrder < b->relayOrder; });

    for (const auto* p : inRelayOrder)
    {
        switch (p->relay)
        {
            case RelayKind::slider: entries.push_back ({ p, std::make_unique<juce::WebSliderRelay> (p->id) }); break;
            case RelayKind::toggle: entries.push_back ({ p, std::make_unique<juce::WebToggleButtonRelay> (p->id) }); break;
            case RelayKind::comboBox: entries.push_back ({ p, std::make_unique<juce::WebComboBoxRelay> (p->id) }); break;
            // Entries of kind none were filtered out above, so this case only completes the
            // switch.
            case RelayKind::none: break;
        }
    }
}

juce::WebBrowserComponent::Options ParameterRelays::withOptionsFrom (juce::WebBrowserComponent::Options options,
                                                                     Group group) const
{
    for (const auto& entry : entries)
        if (isBandToggle (*entry.parameter) == (group == Group::bandToggles))
            options = std::visit ([&] (const auto& relay) { return options.withOptionsFrom (*relay); }, entry.relay);
    return options;
}

ParameterRelays::Attachments::Attachments (const ParameterRelays& relays, juce::AudioProcessorValueTreeState& tree)
{
    for (const auto& entry : relays.entries)
    {
        // Attachments are made in entries order, one per relay.
        auto* parameter = tree.getParameter (entry.parameter->id);
        // The relays and the parameter layout come from the same table.
        jassert (parameter != nullptr);
        std::visit ([&] (const auto& relay)
        {
            using RelayType = std::decay_t<decltype (*relay)>;
            // Picks the attachment type from the relay type the variant holds; the final branch
            // covers combo boxes.
            if constexpr (std::is_same_v<RelayType, juce::WebSliderRelay>)
                attachments.emplace_back (std::make_unique<juce::WebSliderParameterAttachment> (*parameter, *relay, nullptr));
            else if constexpr (std::is_same_v<RelayType, juce::WebToggleButtonRelay>)
                attachments.emplace_back (std::make_unique<juce::WebToggleButtonParameterAttachment> (*parameter, *relay, nullptr));
            else
                attachments.emplace_back (std::make_unique<juce::WebComboBoxParameterAttachment> (*parameter, *relay, nullptr));
        }, entry.relay);
    }
}
