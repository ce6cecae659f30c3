#include "wide_lanes.h"

namespace velorin {

bool wideLanesAvailable()
{
#if VELORIN_HAS_WIDE_LANES
    // GCC's and Clang's answer also requires the operating system to save
    // the 256-bit registers.
    static const bool available = __builtin_cpu_supports("avx");
    return available;
#else
    return false;
#endif
}

} // namespace velorin
