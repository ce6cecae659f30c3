// A real-input forward FFT of 32-bit floats: planned once, executed many times.
//
// The spectrum analysers see only this class, so the library behind it can
// change without touching them. Construction allocates and takes the best plan
// of its size that the process has (fft_planner.h): it may run on any thread
// and never waits for a measurement. forward() only executes: no lock, no
// allocation, and distinct objects may run it on different threads at the
// same time. It starts on the estimated plan and switches to the measured one
// at the first call after the planner's thread has made it.
#pragma once

#include <complex>
#include <cstddef>

#include "fft_planner.h"

namespace velorin {

class RealFft {
public:
    static constexpr size_t kMinSize = FftPlanner::kMinSize;
    static constexpr size_t kMaxSize = FftPlanner::kMaxSize;

    // True for the powers of two from kMinSize to kMaxSize.
    static bool isLegalSize(size_t n);

    // Allocates an input of n samples and an output of n/2 + 1 bins, both
    // zeroed, and takes a plan. The caller picks the size (the analyser
    // has its own rounding rule), so an illegal one is refused rather than
    // silently changed: std::invalid_argument. std::bad_alloc when the buffers
    // or the plan cannot be had.
    explicit RealFft(size_t n);
    ~RealFft();

    // Owns two aligned buffers; the plans belong to the process's planner.
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    size_t size() const { return size_; }
    size_t binCount() const { return size_ / 2 + 1; }

    // The n time samples of the next transform. forward() may use them as
    // scratch: refill them before every call.
    float* input() { return input_; }

    // The n/2 + 1 bins of the last transform, bin k at k x sampleRate / n.
    const std::complex<float>* output() const { return output_; }

    // Unnormalised forward transform: X[k] = sum of x[i] e^(-2 pi j k i / n),
    // k = 0 .. n/2. Allocates nothing, takes no lock and cannot fail. The
    // measured and the estimated plan may round differently in the last bits.
    void forward();

    // True once forward() runs the measured plan.
    bool usesMeasuredPlan() const { return measured_; }

private:
    size_t size_;
    FftPlanner* planner_;
    float* input_ = nullptr;
    std::complex<float>* output_ = nullptr;
    fftwf_plan_s* plan_ = nullptr;
    bool measured_ = false;
};

} // namespace velorin
