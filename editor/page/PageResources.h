// The page's side of the web view: the embedded files it may load, their MIME
// types, and the one address it may show.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>
#include <vector>

namespace PageResources
{
/// One embedded file: the name the resource provider finds it by, and its bytes.
struct Entry
{
    juce::String fileName;
    const void* data = nullptr;
    int size = 0;
};

/// The embedded page in the order of the generated resource list.
std::vector<Entry> embedded();

/// The web view's resource provider. Only the path's last segment counts
/// ("/assets/index.js" serves index.js); an empty one means index.html. The
/// first entry with exactly that file name (letter case counts) answers, with
/// a copy of its bytes, or nothing when it has no bytes. No match answers
/// nothing, which the web view reports as not found.
std::optional<juce::WebBrowserComponent::Resource> resolveResource (const juce::String& path,
                                                                    const std::vector<Entry>& resources);

/// The MIME type for a file name, by the text after its last "." (the whole
/// name when it has none), letter case ignored; "application/octet-stream"
/// for anything unknown.
juce::String getMimeForExtension (const juce::String& fileName);

/// True only for the resource provider's root, byte for byte: the web view
/// goes nowhere else, not even to another path under that root.
bool allowsNavigationTo (const juce::String& address);
} // namespace PageResources
