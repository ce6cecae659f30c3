// How the editor's Live features read the script's replies. Every value is
// checked for its type before it is used: a list that is no array reads as
// empty and a number that is none reads as missing, so a reply of a shape the
// script never sends can neither index what is not there nor pass for data.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace LiveReplies
{
/// The elements of an array; an empty list for any other value.
const juce::Array<juce::var>& elementsOf (const juce::var& value);

/// A finite number (integer or floating point); nothing for any other value.
std::optional<double> numberIn (const juce::var& value);

/// True for a device description that the script flagged as this plug-in.
bool isThePlugIn (const juce::var& device);
} // namespace LiveReplies
