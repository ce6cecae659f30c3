// The page's parameter relays, one per parameter that has a relay kind in the
// parameter table, named by its ID, in relay order; and the attachments that
// bind them to the parameter tree. The web view is built from the relays'
// options, so the relays must outlive it; the attachments are made once the
// web view exists and go before the relays.
#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <variant>
#include <vector>

class ParameterRelays
{
public:
    ParameterRelays();

    /// The relays whose options the web view takes before its native
    /// functions, and the band toggles (listen and trouble), taken after them.
    enum class Group { main, bandToggles };

    /// `options` with every relay of the group added, in relay order.
    juce::WebBrowserComponent::Options withOptionsFrom (juce::WebBrowserComponent::Options options, Group) const;

    /// Binds each relay to its parameter in the tree, without undo manager.
    class Attachments
    {
    public:
        Attachments (const ParameterRelays&, juce::AudioProcessorValueTreeState&);

    private:
        using AnyAttachment = std::variant<std::unique_ptr<juce::WebSliderParameterAttachment>,
                                        std::unique_ptr<juce::WebToggleButtonParameterAttachment>,
                                        std::unique_ptr<juce::WebComboBoxParameterAttachment>>;
        std::vector<AnyAttachment> attachments;

        JUCE_DECLARE_NON_COPYABLE (Attachments)
    };

private:
    using AnyRelay = std::variant<std::unique_ptr<juce::WebSliderRelay>,
                               std::unique_ptr<juce::WebToggleButtonRelay>,
                               std::unique_ptr<juce::WebComboBoxRelay>>;

    struct Entry
    {
        const ParameterTable::Parameter* parameter;
        AnyRelay relay;
    };
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (ParameterRelays)
};
