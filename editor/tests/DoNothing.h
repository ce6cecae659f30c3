// Collaborators that do nothing, for tests that need one only to build what
// they test: what ships takes every collaborator as given.
#pragma once

#include "EditorEvents.h"
#include "EditorTicker.h"

#include <juce_graphics/juce_graphics.h>

namespace DoNothing
{
/// A ticker's steps for a page that never shows.
inline EditorTicker::Steps tickSteps()
{
    return { [] { return false; }, [] {}, [] (const TarnMeters&, bool) {}, [] (const TarnMeters&) {}, [] (const TarnMeters&) {},
             [] (const TarnMeters&, bool) {} };
}

inline EmitEvent emit()
{
    return [] (const juce::Identifier&, const juce::var&) {};
}

inline bool neverShowing()
{
    return false;
}

inline juce::Image noPicture()
{
    return {};
}
} // namespace DoNothing
