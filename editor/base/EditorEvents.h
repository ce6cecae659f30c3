// How the editor's timer steps send their events to the page. The editor sends
// them through its web view (dropped while the view is hidden); tests record them.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

using EmitEvent = std::function<void (const juce::Identifier& event, const juce::var& payload)>;
