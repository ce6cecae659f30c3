// Sets the calling thread's flush-to-zero and denormals-are-zero mode on or
// off for a benchmark's scope. The engine's flat interface sets the mode
// itself; benchmarks of the classes below it set it as that interface would,
// and "off" shows the cost those classes have without it.
#pragma once

#include "denormals_flushed.h"

#include <cstdint>

class FlushToZero {
public:
    explicit FlushToZero(bool on = true) : saved_(velorin::FloatControl::read())
    {
        constexpr uint64_t bits = velorin::FloatControl::kFlushBits;
        velorin::FloatControl::write(on ? (saved_ | bits) : (saved_ & ~bits));
    }
    ~FlushToZero() { velorin::FloatControl::write(saved_); }

    FlushToZero(const FlushToZero&) = delete;
    FlushToZero& operator=(const FlushToZero&) = delete;

private:
    uint64_t saved_;
};
