// The plug-in runs its audio callback with flush-to-zero and
// denormals-are-zero set; the engine itself is plain C++ and relies on that,
// so its benchmarks set the same mode for their scope. Off shows what a host
// would see if the callback did not set it.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

class FlushToZero {
public:
    explicit FlushToZero(bool on = true)
    {
#if defined(__SSE__)
        saved_ = _mm_getcsr();
        _mm_setcsr(on ? (saved_ | 0x8040u) : (saved_ & ~0x8040u));
#else
        (void)on;
#endif
    }
    ~FlushToZero()
    {
#if defined(__SSE__)
        _mm_setcsr(saved_);
#endif
    }

    FlushToZero(const FlushToZero&) = delete;
    FlushToZero& operator=(const FlushToZero&) = delete;

private:
    [[maybe_unused]] unsigned saved_ = 0;
};
