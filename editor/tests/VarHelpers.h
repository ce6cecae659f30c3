// Small helpers for building the page's arguments and reading replies.
#pragma once

#include "StrictBase64.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>
#include <vector>

// Builds a dynamic-object var from key and value pairs, lists the property names of an object var,
// and turns a var's text into floats through decodeFloats.
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return juce::var (o.get());
}

inline juce::StringArray keysOf (const juce::var& v)
{
    juce::StringArray keys;
    // A var holding no DynamicObject, such as a string, gives an empty array.
    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

inline std::vector<float> floatsOf (const juce::var& v)
{
    return decodeFloats (v.toString());
}
