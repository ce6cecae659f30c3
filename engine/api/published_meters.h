// The meter block that the audio thread rewrites every block and other threads
// copy out as TarnMeters: one value per float of the meter table's fields
// (meter_table.h), each kept, reset, published and copied by loops over the
// table.
#pragma once

#include "meter_table.h"

#include <atomic>
#include <cstddef>

namespace velorin {

// Each value is a relaxed atomic so that a reader never sees a torn float; a
// copy may mix two consecutive blocks.
struct PublishedMeters {
    // Every field at its resting value.
    PublishedMeters();

    // Back to the resting values, except the fields a reset keeps.
    void clearForReset();

    // Audio thread, after each block: the fields the block gives, from its
    // figures.
    void publish(const MeterSources& sources);

    // Audio thread, at a loudness reset: the fields it restarted, at once.
    void publishLoudnessReset(const MeterSources& sources);

    // Any thread.
    void copyTo(TarnMeters& destination) const;

    // In the table's order (meterValueIndex finds a field's).
    std::atomic<float> values[kMeterValues];
};

static_assert(sizeof(PublishedMeters) == sizeof(TarnMeters), "one 32-bit value per meter value");
static_assert(std::atomic<float>::is_always_lock_free, "readers must never block the audio thread");

} // namespace velorin
