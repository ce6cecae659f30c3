/*
 * Reads Live's replies for the cut, working only on positions and fields present in the reply.
 * findTrack passes each track, then the master as -1, to lookAt, and each name match replaces the
 * one before, so the last match wins. lookAt records the first plug-in device and the first "EQ
 * Eight" ahead of it, along with their identities from idOf. readBandEight fills a band 8 template
 * with each matching parameter's position and range, saves its value and automation state, and
 * names the first setting that found no parameter.
 */
#include "CutReplies.h"

namespace CutReplies
{
using LiveReplies::elementsOf;

namespace
{
// Its wanted value is where its items list the bell.
constexpr const char* filterType = "8 Filter Type A";

// An entry that is not an object, or whose "id" is not a string, gives an empty identity, which
// callers read as "none given".
juce::String idOf (const juce::var& described)
{
    return described.isObject() && described["id"].isString() ? described["id"].toString() : juce::String();
}

void lookAt (const juce::var& track, int trackIndex, const juce::String& name, std::optional<TrackPlace>& found)
{
    // A non-matching track leaves `found` untouched; a match overwrites it.
    if (! track.isObject() || ! track["name"].isString() || track["name"].toString() != name)
        return;

    TrackPlace place;
    place.trackIndex = trackIndex;
    place.trackId = idOf (track);
    const auto& devices = elementsOf (track["devices"]);
    for (int i = 0; i < devices.size(); ++i)
        if (LiveReplies::isThePlugIn (devices.getReference (i)))
        {
            place.pluginPosition = i;
            place.pluginId = idOf (devices.getReference (i));
            break;
        }

    // With the plug-in at position 2, only positions 0 and 1 are searched; with no plug-in, the
    // whole chain is.
    const int eqLimit = place.pluginPosition >= 0 ? place.pluginPosition : devices.size();
    for (int i = 0; i < eqLimit; ++i)
    {
        const auto& device = devices.getReference (i);
        if (device.isObject() && device["name"].isString() && device["name"].toString() == equaliserName)
        {
            place.eqPosition = i;
            place.eqId = idOf (device);
            break;
        }
    }
    found = place;
}

// The position of "Bell" among a filter type's items; 3, where Live's EQ
// Eight keeps it, when the parameter does not list its items.
double bellPosition (const juce::var& parameter)
{
    const auto& items = elementsOf (parameter["items"]);
    for (int i = 0; i < items.size(); ++i)
        if (items.getReference (i).isString() && items.getReference (i).toString() == "Bell")
            return i;
    return 3.0;
}
} // namespace

std::optional<TrackPlace> findTrack (const juce::var& tracksResult, const juce::String& name)
{
    std::optional<TrackPlace> found;
    const auto& tracks = elementsOf (tracksResult["tracks"]);
    for (int i = 0; i < tracks.size(); ++i)
        lookAt (tracks.getReference (i), i, name, found);
    // The master is looked at last, so it wins over an ordinary track with the same name.
    lookAt (tracksResult["master"], -1, name, found);
    return found;
}

juce::String deviceIdAt (const juce::var& devices, int position)
{
    const auto& list = elementsOf (devices);
    // An out-of-range position gives an empty identity rather than failing.
    return position >= 0 && position < list.size() ? idOf (list.getReference (position)) : juce::String();
}

int positionOf (const juce::var& devices, const juce::String& id)
{
    const auto& list = elementsOf (devices);
    // An empty `id` matches nothing, even devices that have no identity, so the result is -1.
    for (int i = 0; i < list.size(); ++i)
        if (id.isNotEmpty() && idOf (list.getReference (i)) == id)
            return i;
    return -1;
}

BandEight readBandEight (const juce::var& parametersResult, double hz)
{
    // The type's 3.0 is replaced by bellPosition once its parameter is found; frequency, gain and
    // resonance are marked as shown values.
    BandEight band { { { { "8 Filter On A", 1.0 },
                         { filterType, 3.0 },
                         { "8 Frequency A", hz, true },
                         { "8 Gain A", -4.0, true },
                         { "8 Resonance A", 1.5, true } } },
                     {},
                     {} };

    const auto& parameters = elementsOf (parametersResult["parameters"]);
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& parameter = parameters.getReference (i);
        if (! parameter.isObject() || ! parameter["name"].isString())
            continue;
        const auto value = LiveReplies::numberIn (parameter["value"]);
        const auto min = LiveReplies::numberIn (parameter["min"]);
        const auto max = LiveReplies::numberIn (parameter["max"]);
        if (! value || ! min || ! max)
            continue; // unusable: neither set nor put back

        const auto name = parameter["name"].toString();
        // Only parameters that name one of the five settings are saved, so `saved` lists just
        // those; a duplicate name is saved twice, and the later one sets the position.
        for (auto& setting : band.settings)
        {
            if (name != setting.name)
                continue;
            setting.index = i;
            setting.min = *min;
            setting.max = *max;
            if (name == filterType)
                setting.wanted = bellPosition (parameter);
            const auto automation = LiveReplies::numberIn (parameter["automation_state"]);
            band.saved.push_back ({ i, name, *value, automation && *automation == 1.0 });
        }
    }

    // If only resonance found no parameter, `missing` is "8 Resonance A".
    for (const auto& setting : band.settings)
        if (setting.index < 0)
        {
            band.missing = setting.name;
            break;
        }
    return band;
}
} // namespace CutReplies
