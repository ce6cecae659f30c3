// What the cut reads in Live's replies: which track carries this instance's
// name, where the plug-in and an "EQ Eight" before it sit in its chain, and
// band 8's parameters on that EQ Eight. Places are positions in the lists the
// script sends (it lists tracks, devices and parameters in order); a track's
// place is -1 for the master track. The identities the script gives tracks
// and devices aim the cut's requests at them wherever the producer moves them.
#pragma once

#include "LiveReplies.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace CutReplies
{
inline constexpr const char* equaliserName = "EQ Eight";

struct TrackPlace
{
    int trackIndex = -1;
    int pluginPosition = -1; ///< the first device flagged as this plug-in; -1 when none
    int eqPosition = -1;     ///< the first "EQ Eight" before the plug-in (anywhere when there is none); -1 when none
    /// The identities the script gave the track, the plug-in and the EQ
    /// Eight; empty where it gave none (an older script) or there is none.
    juce::String trackId, pluginId, eqId;
};

/// The identity the script gave the device at `position` of a "devices"
/// list; empty when it gave none.
juce::String deviceIdAt (const juce::var& devices, int position);

/// The position of the device with identity `id` in a "devices" list; -1 when
/// none has it.
int positionOf (const juce::var& devices, const juce::String& id);

/// From a "get_tracks" result: the track whose name is exactly `name`, the
/// master track counting last, a later equal name winning over an earlier one.
std::optional<TrackPlace> findTrack (const juce::var& tracksResult, const juce::String& name);

/// One of the band 8 settings the cut makes.
struct BandSetting
{
    const char* name;
    double wanted;
    /// `wanted` is in the unit Live shows (Hz, dB, Q): Live's own value for
    /// frequency, gain and resonance is often a position in the range, which
    /// the script finds from the texts. On/off and the type are plain values.
    bool shown = false;
    int index = -1; ///< the parameter's position; -1 while no parameter was found
    double min = 0, max = 0;

    /// A plain wanted value clamped to the parameter's range; a shown one as
    /// it is (the script keeps it within what the range shows).
    double value() const { return shown ? wanted : juce::jmax (min, juce::jmin (max, wanted)); }
};

/// A band parameter as it was before the cut.
struct SavedParameter
{
    int index = -1;      ///< its position in the device's list
    juce::String name;
    double value = 0;    ///< Live's own value, sent back as it was
    bool automated = false; ///< it followed its automation, which the cut's setting overrides
};

struct BandEight
{
    /// In the order they are sent: on, type, frequency, gain, resonance.
    std::array<BandSetting, 5> settings;
    /// Every parameter of the band before the cut, in the device's order.
    std::vector<SavedParameter> saved;
    /// The first setting in order that found no parameter; empty when all did.
    juce::String missing;
};

/// From a "get_device_parameters" result: band 8 as a bell at `hz`, -4 dB, Q 1.5.
/// A parameter whose "automation_state" is 1 follows its automation.
BandEight readBandEight (const juce::var& parametersResult, double hz);
} // namespace CutReplies
