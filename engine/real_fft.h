// A real-input forward FFT of 32-bit floats: planned once, executed many times.
//
// The spectrum analysers see only this class, so the library behind it can
// change without touching them. Construction and destruction do the expensive,
// non-thread-safe work (allocation, planning) under one process-wide lock and
// may run on any thread; forward() only executes: no lock, no allocation, and
// distinct objects may run it on different threads at the same time.
#pragma once

#include <complex>
#include <cstddef>

struct fftwf_plan_s;

namespace velorin {

class RealFft {
public:
    static constexpr size_t kMinSize = 256;
    static constexpr size_t kMaxSize = 65536;

    // True for the powers of two from kMinSize to kMaxSize.
    static bool isLegalSize(size_t n);

    // Allocates an input of n samples and an output of n/2 + 1 bins, both
    // zeroed, and plans the transform. The caller picks the size (the analyser
    // has its own rounding rule), so an illegal one is refused rather than
    // silently changed: std::invalid_argument. std::bad_alloc when the buffers
    // or the plan cannot be had.
    explicit RealFft(size_t n);
    ~RealFft();

    // Owns a plan and two library-allocated buffers.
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
    // k = 0 .. n/2. Allocates nothing and cannot fail.
    void forward();

private:
    size_t size_;
    float* input_ = nullptr;
    std::complex<float>* output_ = nullptr;
    fftwf_plan_s* plan_ = nullptr;
};

} // namespace velorin
