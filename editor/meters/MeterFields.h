// The engine's meter snapshot (TarnMeters) as the editor writes it: one row
// per field, read by loops in the meter event ("velorinMeters") and in the
// debug dump's state. The two keep the keys, order and types their readers
// already know, so a row carries its key and kind in each, and its group
// places it: the event writes the groups in one order with keys of its own
// between them, the dump in another. A new field is one row here.
#pragma once

#include "lib.h"

#include <juce_core/juce_core.h>

#include <span>

namespace MeterFields
{
/// How a field's float is written.
enum class Kind
{
    number,      ///< as a double
    wholeNumber, ///< as an int, clamped to the int range
    yesNo,       ///< true above 0.5
    zeroOrOne,   ///< 1 above 0.5, else 0
    bands        ///< the field's three values as an array of doubles
};

/// Rows of one group are written together, in the table's order.
enum class Group
{
    output,     ///< the output's levels and correlation
    reference,  ///< the reference's presence, levels and correlation with the output
    levelMatch, ///< the level-match gain
    lowEnd,     ///< the output against the reference below 150 Hz
    loudness    ///< true peaks, clips and loudness
};

/// One writer's name and kind for a field; no name: that writer leaves it out.
struct Key
{
    const char* name = nullptr;
    Kind kind = Kind::number;
};

struct Field
{
    Group group;
    float TarnMeters::*value = nullptr;       ///< a single figure
    float (TarnMeters::*bands)[3] = nullptr; ///< or the three low bands
    Key event;                                ///< in "velorinMeters"
    Key dump;                                 ///< in the debug dump's "meters"
};

/// The same name and kind in both.
constexpr Field both (Group group, float TarnMeters::*value, const char* name)
{
    return { group, value, nullptr, { name }, { name } };
}

/// Only the meter event sends it.
constexpr Field eventOnly (Group group, float TarnMeters::*value, const char* name)
{
    return { group, value, nullptr, { name }, {} };
}

constexpr Field threeBands (Group group, float (TarnMeters::*bands)[3], const char* name)
{
    return { group, nullptr, bands, { name, Kind::bands }, { name, Kind::bands } };
}

using enum Group;
inline constexpr Field fields[] = {
    both (output, &TarnMeters::rmsL, "rmsL"),
    both (output, &TarnMeters::rmsR, "rmsR"),
    both (output, &TarnMeters::peakL, "peakL"),
    both (output, &TarnMeters::peakR, "peakR"),
    both (output, &TarnMeters::corr, "corr"),
    { reference, &TarnMeters::refActive, nullptr, { "refActive", Kind::yesNo }, { "refActive", Kind::zeroOrOne } },
    both (reference, &TarnMeters::refRms, "refRms"),
    eventOnly (reference, &TarnMeters::refPeak, "refPeak"),
    both (reference, &TarnMeters::refCorr, "refCorr"),
    both (levelMatch, &TarnMeters::matchGain, "matchGain"),
    both (lowEnd, &TarnMeters::refLowCorr, "refLowCorr"),
    both (lowEnd, &TarnMeters::refLowSum, "refLowSum"),
    threeBands (lowEnd, &TarnMeters::refLowBandSum, "refLowBandSum"),
    threeBands (lowEnd, &TarnMeters::refLowBandLevel, "refLowBandLevel"),
    eventOnly (loudness, &TarnMeters::truePeakL, "truePeakL"),
    eventOnly (loudness, &TarnMeters::truePeakR, "truePeakR"),
    { loudness, &TarnMeters::maxTruePeak, nullptr, { "maxTruePeak" }, { "truePeak" } },
    { loudness, &TarnMeters::clips, nullptr, { "clips", Kind::wholeNumber }, { "clips" } },
    both (loudness, &TarnMeters::lufsM, "lufsM"),
    both (loudness, &TarnMeters::lufsS, "lufsS"),
    both (loudness, &TarnMeters::lufsI, "lufsI"),
    both (loudness, &TarnMeters::lra, "lra"),
    eventOnly (loudness, &TarnMeters::maxM, "maxM"),
    eventOnly (loudness, &TarnMeters::maxS, "maxS"),
};

/// True when every float of TarnMeters has exactly one row, each row points
/// at one field of the right shape and the event names every row.
constexpr bool coversEachFieldOnce()
{
    size_t floats = 0;
    for (size_t i = 0; i < std::size (fields); ++i)
    {
        const auto& f = fields[i];
        if ((f.value == nullptr) == (f.bands == nullptr) || f.event.name == nullptr
            || (f.bands != nullptr) != (f.event.kind == Kind::bands))
            return false;
        for (size_t j = 0; j < i; ++j)
            if ((f.value != nullptr && f.value == fields[j].value) || (f.bands != nullptr && f.bands == fields[j].bands))
                return false;
        floats += f.bands != nullptr ? 3 : 1;
    }
    return floats * sizeof (float) == sizeof (TarnMeters);
}
static_assert (coversEachFieldOnce(), "every meter field has one row");

/// Which of the two writes: the meter event or the debug dump.
enum class Writer { event, dump };

/// Sets the rows of `group` that `writer` names on `object`, in the table's
/// order. Message thread; the event's keys are made once.
void write (juce::DynamicObject& object, const TarnMeters&, Group group, Writer writer);
} // namespace MeterFields
