// The meter block's fields, one row each in TarnMeters' order: the field, the
// value it rests at, and what the audio thread publishes in it after a block.
// The meter block (published_meters.h) starts, resets, publishes and copies
// out its values by loops over these rows, so a new meter field is its member
// in lib.h's TarnMeters and one row here (and one row in the editor's
// MeterFields.h for the page and the debug dump).
#pragma once

#include "level_match.h"
#include "lib.h"
#include "metering.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velorin {

// What a processed block's figures are read from.
struct MeterSources {
    const Metering& metering;
    const LevelMatch& levelMatch;
};

// When the audio thread publishes a field.
enum class MeterUpdate : uint8_t {
    everyBlock,
    // After a block that had a reference only: without one, the figure of the
    // last block that had one stays.
    withReference,
};

struct MeterField {
    float TarnMeters::*value = nullptr;      // a single figure
    float (TarnMeters::*bands)[3] = nullptr; // or one per low band
    // The processed block's figure (of `band` for a band field, else 0).
    float (*read)(const MeterSources&, int band) = nullptr;
    float rest = 0.0f; // before the first block, and after a reset
    MeterUpdate update = MeterUpdate::everyBlock;
    // A reset leaves it as it is: it describes the last block that had a reference.
    bool keptByReset = false;
    // A loudness reset restarts it, and the block shows that at once rather
    // than after the next processed block.
    bool restartsWithLoudness = false;

    constexpr std::size_t count() const { return bands != nullptr ? 3 : 1; }
};

inline constexpr auto kMeterFields = [] {
    using S = const MeterSources&;
    using enum MeterUpdate;
    return std::to_array<MeterField>({
        {.value = &TarnMeters::rmsL, .read = [](S s, int) { return s.metering.levels.rms(0); }},
        {.value = &TarnMeters::rmsR, .read = [](S s, int) { return s.metering.levels.rms(1); }},
        {.value = &TarnMeters::peakL, .read = [](S s, int) { return s.metering.levels.peak[0]; }},
        {.value = &TarnMeters::peakR, .read = [](S s, int) { return s.metering.levels.peak[1]; }},
        {.value = &TarnMeters::corr, .read = [](S s, int) { return s.metering.levels.correlation(); }},
        {.value = &TarnMeters::refRms, .read = [](S s, int) { return s.metering.reference.rms(); },
         .update = withReference},
        {.value = &TarnMeters::refPeak, .read = [](S s, int) { return s.metering.reference.peak; },
         .update = withReference},
        {.value = &TarnMeters::refCorr, .read = [](S s, int) { return s.metering.reference.correlation(); },
         .update = withReference},
        {.value = &TarnMeters::refActive, .read = [](S s, int) { return s.metering.hadReference() ? 1.0f : 0.0f; }},
        {.value = &TarnMeters::refLowCorr, .read = [](S s, int) { return s.metering.reference.lowCorrelation(); },
         .update = withReference},
        {.value = &TarnMeters::refLowSum, .read = [](S s, int) { return s.metering.reference.lowSum(); },
         .update = withReference},
        {.bands = &TarnMeters::refLowBandSum, .read = [](S s, int band) { return s.metering.reference.bandSum(band); },
         .update = withReference, .keptByReset = true},
        {.bands = &TarnMeters::refLowBandLevel,
         .read = [](S s, int band) { return s.metering.reference.bandLevel(band); }, .update = withReference,
         .keptByReset = true},
        {.value = &TarnMeters::matchGain, .read = [](S s, int) { return s.levelMatch.gain; }, .rest = 1.0f},
        {.value = &TarnMeters::truePeakL, .read = [](S s, int) { return s.metering.truePeak.peak[0]; }},
        {.value = &TarnMeters::truePeakR, .read = [](S s, int) { return s.metering.truePeak.peak[1]; }},
        {.value = &TarnMeters::maxTruePeak, .read = [](S s, int) { return s.metering.truePeak.maxPeak; },
         .restartsWithLoudness = true},
        // An integer in the levels, so that it counts exactly; converted, not reinterpreted.
        {.value = &TarnMeters::clips, .read = [](S s, int) { return static_cast<float>(s.metering.levels.clips); },
         .restartsWithLoudness = true},
        {.value = &TarnMeters::lufsM, .read = [](S s, int) { return s.metering.loudness.momentary; }, .rest = -100.0f},
        {.value = &TarnMeters::lufsS, .read = [](S s, int) { return s.metering.loudness.shortTerm; }, .rest = -100.0f},
        {.value = &TarnMeters::lufsI, .read = [](S s, int) { return s.metering.loudness.integrated; }, .rest = -100.0f,
         .restartsWithLoudness = true},
        {.value = &TarnMeters::lra, .read = [](S s, int) { return s.metering.loudness.range; },
         .restartsWithLoudness = true},
        {.value = &TarnMeters::maxM, .read = [](S s, int) { return s.metering.loudness.maxMomentary; }, .rest = -100.0f,
         .restartsWithLoudness = true},
        {.value = &TarnMeters::maxS, .read = [](S s, int) { return s.metering.loudness.maxShortTerm; }, .rest = -100.0f,
         .restartsWithLoudness = true},
    });
}();

// Where row `row`'s values start in the block's values: the rows' values
// follow each other in the table's order, a band field's three together.
constexpr std::size_t firstValueOf(std::size_t row)
{
    std::size_t first = 0;
    for (std::size_t i = 0; i < row; ++i)
        first += kMeterFields[i].count();
    return first;
}

// The number of values in the meter block.
inline constexpr std::size_t kMeterValues = firstValueOf(kMeterFields.size());

// Where a field's values start in the block's values.
constexpr std::size_t meterValueIndex(float TarnMeters::*value)
{
    std::size_t row = 0;
    while (row < kMeterFields.size() && kMeterFields[row].value != value)
        ++row;
    return firstValueOf(row);
}
constexpr std::size_t meterValueIndex(float (TarnMeters::*bands)[3])
{
    std::size_t row = 0;
    while (row < kMeterFields.size() && kMeterFields[row].bands != bands)
        ++row;
    return firstValueOf(row);
}

// True when every float of TarnMeters has exactly one row and each row
// points at one field. A row's read is not checked here (under the
// sanitizers a function's address is no constant); a row without one fails
// the first block any test processes.
constexpr bool coversEachFieldOnce()
{
    for (std::size_t i = 0; i < kMeterFields.size(); ++i) {
        const MeterField& f = kMeterFields[i];
        if ((f.value == nullptr) == (f.bands == nullptr))
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if ((f.value != nullptr && f.value == kMeterFields[j].value) ||
                (f.bands != nullptr && f.bands == kMeterFields[j].bands))
                return false;
    }
    return kMeterValues * sizeof(float) == sizeof(TarnMeters);
}
static_assert(coversEachFieldOnce(), "every float of TarnMeters has one row in kMeterFields");

} // namespace velorin
