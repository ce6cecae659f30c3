/*
 * Keeps the meter block as one atomic float per value, in the order of kMeterFields' rows with a
 * band row taking three slots in a row. Construction and clearForReset store the rows' rest
 * values, publish and publishLoudnessReset store what the rows' reads return for a processed
 * block, and copyTo moves the values into a TarnMeters field by field. Every store and load is
 * relaxed, so readers never hold up the audio thread.
 */
#include "published_meters.h"

#include <utility>

namespace velorin {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Calls visit(row) for every row of the table, with the row's index as a
// constant: each row's read is then a direct call that the compiler inlines,
// and the audio thread's publishing costs what stores written out by hand
// would.
template <typename Visit>
void forEachRow(Visit visit)
{
    [&]<std::size_t... row>(std::index_sequence<row...>) {
        (visit(std::integral_constant<std::size_t, row>{}), ...);
    }(std::make_index_sequence<kMeterFields.size()>{});
}

} // namespace

PublishedMeters::PublishedMeters()
{
    std::size_t at = 0;
    for (const MeterField& field : kMeterFields)
        for (std::size_t band = 0; band < field.count(); ++band)
            values[at++].store(field.rest, kRelaxed);
}

void PublishedMeters::clearForReset()
{
    std::size_t at = 0;
    // at advances in the loop header for kept rows too, so the rows after the two kept band rows
    // stay on their own slots.
    for (const MeterField& field : kMeterFields)
        for (std::size_t band = 0; band < field.count(); ++band, ++at)
            if (!field.keptByReset)
                values[at].store(field.rest, kRelaxed);
}

void PublishedMeters::publish(const MeterSources& sources)
{
    const bool hadReference = sources.metering.hadReference();
    forEachRow([&](auto row) {
        constexpr MeterField field = kMeterFields[decltype(row)::value];
        constexpr std::size_t first = firstValueOf(decltype(row)::value);
        if constexpr (field.update == MeterUpdate::withReference) {
            // Without a reference the row stores nothing and keeps the last reference block's
            // figures, while refActive, an every-block row, drops to 0.
            if (!hadReference)
                return;
        }
        for (std::size_t band = 0; band < field.count(); ++band)
            values[first + band].store(field.read(sources, static_cast<int>(band)), kRelaxed);
    });
}

void PublishedMeters::publishLoudnessReset(const MeterSources& sources)
{
    forEachRow([&](auto row) {
        constexpr MeterField field = kMeterFields[decltype(row)::value];
        constexpr std::size_t first = firstValueOf(decltype(row)::value);
        // Only the six rows marked to restart are stored here; every other value keeps what the
        // last publish gave it.
        if constexpr (field.restartsWithLoudness)
            for (std::size_t band = 0; band < field.count(); ++band)
                values[first + band].store(field.read(sources, static_cast<int>(band)), kRelaxed);
    });
}

void PublishedMeters::copyTo(TarnMeters& destination) const
{
    std::size_t at = 0;
    for (const MeterField& field : kMeterFields) {
        // coversEachFieldOnce guarantees each row has exactly one of value and bands, so the else
        // path is always a band row of three floats.
        if (field.value != nullptr)
            destination.*field.value = values[at++].load(kRelaxed);
        else
            for (float& value : destination.*field.bands)
                value = values[at++].load(kRelaxed);
    }
}

} // namespace velorin
