#include "real_fft.h"

#include <fftw3.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

namespace velorin {

namespace {

// Every plan of a size runs on every transform's buffers, which FFTW allows
// when they share the planning arrays' alignment: a 64-byte boundary is
// fftwf_malloc's for every instruction set FFTW uses.
constexpr std::align_val_t kAlignment{64};

template <typename T>
T* allocateAligned(size_t count)
{
    return static_cast<T*>(::operator new(sizeof(T) * count, kAlignment));
}

void freeAligned(void* buffer)
{
    ::operator delete(buffer, kAlignment);
}

} // namespace

static_assert(sizeof(std::complex<float>) == sizeof(fftwf_complex),
              "FFTW writes its complex bins straight into the output array");

bool RealFft::isLegalSize(size_t n)
{
    return n >= kMinSize && n <= kMaxSize && (n & (n - 1)) == 0;
}

RealFft::RealFft(size_t n) : size_(n), planner_(&FftPlanner::process())
{
    if (!isLegalSize(n))
        throw std::invalid_argument("RealFft: size must be a power of two from 256 to 65536");

    input_ = allocateAligned<float>(n);
    try {
        output_ = allocateAligned<std::complex<float>>(binCount());
    } catch (...) {
        freeAligned(input_);
        throw;
    }
    plan_ = planner_->bestPlan(n);
    if (!plan_) {
        freeAligned(output_);
        freeAligned(input_);
        throw std::bad_alloc();
    }
    measured_ = plan_ == planner_->measuredPlan(n);
    std::fill_n(input_, n, 0.0f);
    std::uninitialized_fill_n(output_, binCount(), std::complex<float>{});
}

RealFft::~RealFft()
{
    freeAligned(output_);
    freeAligned(input_);
}

void RealFft::forward()
{
    // One acquire load per frame until the measured plan is there.
    if (!measured_) {
        if (fftwf_plan_s* measured = planner_->measuredPlan(size_)) {
            plan_ = measured;
            measured_ = true;
        }
    }
    fftwf_execute_dft_r2c(plan_, input_, reinterpret_cast<fftwf_complex*>(output_));
}

} // namespace velorin
