#include "real_fft.h"

#include <fftw3.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

namespace velorin {

namespace {

// FFTW's planner (and with it plan destruction and its allocator) must not run
// on two threads at once, whoever the callers are: every analyser of every
// instance in the process goes through this one lock. Other code in the host
// process may use the same shared FFTW library without our lock, so FFTW's own
// planner lock is switched on as well, once.
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    static const bool threadSafe = (fftwf_make_planner_thread_safe(), true);
    (void) threadSafe;
    return mutex;
}

} // namespace

static_assert(sizeof(std::complex<float>) == sizeof(fftwf_complex),
              "FFTW writes its complex bins straight into the output array");

bool RealFft::isLegalSize(size_t n)
{
    return n >= kMinSize && n <= kMaxSize && (n & (n - 1)) == 0;
}

RealFft::RealFft(size_t n) : size_(n)
{
    if (!isLegalSize(n))
        throw std::invalid_argument("RealFft: size must be a power of two from 256 to 65536");

    std::lock_guard<std::mutex> lock(plannerMutex());
    input_ = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    output_ = static_cast<std::complex<float>*>(fftwf_malloc(sizeof(fftwf_complex) * binCount()));
    // FFTW_ESTIMATE: the editor creates analysers on its message thread. An
    // estimated plan takes 1-2 ms at most; a measured one runs trial
    // transforms for up to a second at 65536 points to save about 60 us per
    // transform there, and picks by timing, so results would vary by run.
    if (input_ && output_)
        plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(n), input_,
                                      reinterpret_cast<fftwf_complex*>(output_), FFTW_ESTIMATE);
    if (!plan_) {
        fftwf_free(output_);
        fftwf_free(input_);
        throw std::bad_alloc();
    }
    std::fill_n(input_, n, 0.0f);
    std::uninitialized_fill_n(output_, binCount(), std::complex<float>{});
}

RealFft::~RealFft()
{
    std::lock_guard<std::mutex> lock(plannerMutex());
    fftwf_destroy_plan(plan_);
    fftwf_free(output_);
    fftwf_free(input_);
}

void RealFft::forward()
{
    // The new-array form with the planned arrays: same alignment, no state.
    fftwf_execute_dft_r2c(plan_, input_, reinterpret_cast<fftwf_complex*>(output_));
}

} // namespace velorin
