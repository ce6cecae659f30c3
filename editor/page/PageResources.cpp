/*
 * Serves the page from resources built into the program. embedded lists them by original file
 * name, and resolveResource matches a request path to one and copies its bytes with a MIME type
 * from getMimeForExtension. allowsNavigationTo keeps the view on the resource root.
 */
#include "PageResources.h"

#include "WebResources.h"

#include <cstring>

namespace PageResources
{
std::vector<Entry> embedded()
{
    std::vector<Entry> entries;
    entries.reserve ((size_t) WebResources::namedResourceListSize);
    for (int i = 0; i < WebResources::namedResourceListSize; ++i)
    {
        const char* name = WebResources::namedResourceList[i];
        int size = 0;
        const char* data = WebResources::getNamedResource (name, size);
        // Entries point at the embedded bytes; nothing is copied until a resource is resolved.
        entries.push_back ({ juce::String::fromUTF8 (WebResources::getNamedResourceOriginalFilename (name)), data, size });
    }
    return entries;
}

std::optional<juce::WebBrowserComponent::Resource> resolveResource (const juce::String& path,
                                                                    const std::vector<Entry>& resources)
{
    // Only the last path segment counts, so /assets/app.js and /app.js both match app.js; a path
    // ending in a slash asks for index.html.
    auto fileName = path.fromLastOccurrenceOf ("/", false, false);
    if (fileName.isEmpty())
        fileName = "index.html";

    for (const auto& entry : resources)
    {
        if (entry.fileName != fileName)
            continue;
        // The first entry with the name decides: an empty one answers nothing rather than letting
        // a later entry match.
        if (entry.data == nullptr || entry.size <= 0)
            return std::nullopt;

        juce::WebBrowserComponent::Resource resource;
        resource.data.resize ((size_t) entry.size);
        std::memcpy (resource.data.data(), entry.data, (size_t) entry.size);
        resource.mimeType = getMimeForExtension (fileName);
        return resource;
    }
    return std::nullopt;
}

juce::String getMimeForExtension (const juce::String& fileName)
{
    static const std::pair<const char*, const char*> table[] = {
        { "html", "text/html" },        { "js", "text/javascript" },     { "mjs", "text/javascript" },
        { "css", "text/css" },          { "json", "application/json" },  { "png", "image/png" },
        { "jpg", "image/jpeg" },        { "jpeg", "image/jpeg" },        { "svg", "image/svg+xml" },
        { "ico", "image/x-icon" },      { "woff", "font/woff" },         { "woff2", "font/woff2" },
        { "map", "application/json" },
    };

    // Lowercased, so App.JS maps like app.js; an extension missing from the table gives
    // application/octet-stream.
    const auto extension = fileName.fromLastOccurrenceOf (".", false, false).toLowerCase();
    for (const auto& [ending, type] : table)
        if (extension == ending)
            return type;
    return "application/octet-stream";
}

bool allowsNavigationTo (const juce::String& address)
{
    // An exact match: any other address, even a path under the root, is refused.
    return address == juce::WebBrowserComponent::getResourceProviderRoot();
}
} // namespace PageResources
