// Flush-to-zero and denormals-are-zero for the span of one call into the
// engine. Filter states decaying after loud input pass through the denormal
// range, where every operation costs many times more; with the mode set they
// become 0 instead. The caller's own mode is restored on return, whatever it
// was, so a host that sets it or not sees the same cost and keeps its mode.
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace velorin {

/// The calling thread's floating-point control word: MXCSR on x86, FPCR on
/// aarch64, always 0 elsewhere (where nothing is changed).
struct FloatControl {
#if defined(__SSE__) || defined(_M_X64)
    static constexpr uint64_t kFlushBits = 0x8040; // FTZ (bit 15) and DAZ (bit 6)
    static uint64_t read() noexcept { return _mm_getcsr(); }
    static void write(uint64_t word) noexcept { _mm_setcsr(static_cast<unsigned>(word)); }
#elif defined(__aarch64__)
    static constexpr uint64_t kFlushBits = uint64_t{1} << 24; // FZ: flushes inputs and results
    static uint64_t read() noexcept
    {
        uint64_t word;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(word));
        return word;
    }
    static void write(uint64_t word) noexcept { __asm__ __volatile__("msr fpcr, %0" : : "r"(word)); }
#else
    static constexpr uint64_t kFlushBits = 0;
    static uint64_t read() noexcept { return 0; }
    static void write(uint64_t) noexcept {}
#endif
};

/// Sets flush-to-zero and denormals-are-zero for its lifetime and then puts
/// the caller's mode back. Writes the control word only when it changes.
class DenormalsFlushed {
public:
    DenormalsFlushed() noexcept : saved_(FloatControl::read())
    {
        if ((saved_ & FloatControl::kFlushBits) != FloatControl::kFlushBits)
            FloatControl::write(saved_ | FloatControl::kFlushBits);
    }
    ~DenormalsFlushed()
    {
        if (FloatControl::read() != saved_)
            FloatControl::write(saved_);
    }

    DenormalsFlushed(const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator=(const DenormalsFlushed&) = delete;

private:
    uint64_t saved_;
};

} // namespace velorin
