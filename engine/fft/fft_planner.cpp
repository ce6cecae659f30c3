#include "fft_planner.h"

#include "fft_wisdom.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace velorin {

namespace {

// Plans an out-of-place real forward transform on arrays of its own. The plan
// is then run on any other arrays with FFTW's new-array function, which needs
// only the same alignment: fftwf_malloc's, or any 64-byte boundary.
// FFTW_DESTROY_INPUT is FFTW's default for this kind of transform whatever
// the rigour, so every plan of a size treats its input alike. Call under the
// planner lock.
fftwf_plan_s* planOnOwnArrays(std::size_t n, unsigned flags)
{
    float* in = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
    fftwf_plan_s* plan = nullptr;
    if (in && out)
        plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, flags | FFTW_DESTROY_INPUT);
    fftwf_free(out);
    fftwf_free(in);
    return plan;
}

constexpr uint32_t kAllSlots = (1u << 9) - 1;

// The shortest of a few rounds of running `plan` on fresh input, in
// nanoseconds; the shortest is the figure least disturbed by whatever else
// the machine runs.
int64_t shortestRun(fftwf_plan_s* plan, const float* source, float* in, fftwf_complex* out, std::size_t n)
{
    int64_t shortest = INT64_MAX;
    for (int round = 0; round < 5; ++round) {
        std::memcpy(in, source, sizeof(float) * n); // the plans may destroy their input
        const auto start = std::chrono::steady_clock::now();
        fftwf_execute_dft_r2c(plan, in, out);
        const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        shortest = std::min<int64_t>(shortest, took.count());
    }
    return shortest;
}

// True when `measured` runs faster than `estimated`. FFTW's measurement is
// itself a timing, and one taken while the machine was busy can pick a plan
// slower than the estimate; such a plan would then stay for good through the
// saved wisdom, so it is checked before it is used.
bool runsFaster(fftwf_plan_s* measured, fftwf_plan_s* estimated, std::size_t n)
{
    auto* source = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    auto* in = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
    bool faster = true; // without arrays to try them on, FFTW's choice stands
    if (source && in && out) {
        for (std::size_t i = 0; i < n; ++i)
            source[i] = static_cast<float>((i * 7919u) % 1000u) * 0.001f - 0.5f;
        int64_t measuredNs = INT64_MAX, estimatedNs = INT64_MAX;
        for (int pass = 0; pass < 3; ++pass) { // alternated, so that a busy moment hits both
            measuredNs = std::min(measuredNs, shortestRun(measured, source, in, out, n));
            estimatedNs = std::min(estimatedNs, shortestRun(estimated, source, in, out, n));
        }
        faster = measuredNs <= estimatedNs;
    }
    fftwf_free(out);
    fftwf_free(in);
    fftwf_free(source);
    return faster;
}

} // namespace

FftPlanner& FftPlanner::process()
{
    static FftPlanner planner;
    return planner;
}

std::mutex& FftPlanner::plannerLock()
{
    // Other code in the host process may use the same shared FFTW library
    // without our lock, so FFTW's own planner lock is switched on as well.
    static std::mutex mutex;
    static const bool threadSafe = (fftwf_make_planner_thread_safe(), true);
    (void) threadSafe;
    return mutex;
}

std::size_t FftPlanner::slotOf(std::size_t n)
{
    return static_cast<std::size_t>(std::countr_zero(n)) - static_cast<std::size_t>(std::countr_zero(kMinSize));
}

FftPlanner::~FftPlanner()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
    }
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(plannerLock());
    for (std::size_t slot = 0; slot < kSizes; ++slot) {
        fftwf_plan_s* estimated = estimated_[slot].exchange(nullptr);
        fftwf_plan_s* measured = measured_[slot].exchange(nullptr);
        if (measured && measured != estimated)
            fftwf_destroy_plan(measured);
        if (estimated)
            fftwf_destroy_plan(estimated);
    }
}

fftwf_plan_s* FftPlanner::bestPlan(std::size_t n)
{
    const std::size_t slot = slotOf(n);
    if (fftwf_plan_s* measured = measured_[slot].load(std::memory_order_acquire))
        return measured;
    fftwf_plan_s* plan = estimated_[slot].load(std::memory_order_acquire);
    if (!plan) {
        std::lock_guard<std::mutex> lock(plannerLock());
        plan = estimated_[slot].load(std::memory_order_acquire);
        if (!plan) {
            plan = planOnOwnArrays(n, FFTW_ESTIMATE);
            estimated_[slot].store(plan, std::memory_order_release);
        }
    }
    std::lock_guard<std::mutex> lock(queueMutex_);
    toMeasure_ |= 1u << slot;
    startLocked();
    return plan;
}

fftwf_plan_s* FftPlanner::measuredPlan(std::size_t n) const
{
    return measured_[slotOf(n)].load(std::memory_order_acquire);
}

bool FftPlanner::plannedFromWisdom(std::size_t n) const
{
    return fromWisdom_[slotOf(n)].load(std::memory_order_acquire);
}

void FftPlanner::useWisdom(std::string_view saved, WisdomSink sink)
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (wisdomGiven_)
        return;
    wisdomGiven_ = true;
    sink_ = std::move(sink);
    // Only a copy of at most the largest saved size: the rest is refused unread.
    saved_ = std::string(saved.substr(0, kMaxSavedWisdomBytes + 1));
    startLocked();
}

void FftPlanner::startLocked()
{
    if (running_ || stopping_)
        return;
    // A thread that found nothing more to do has left run() or is about to.
    if (thread_.joinable())
        thread_.join();
    try {
        thread_ = std::thread(&FftPlanner::run, this);
        running_ = true;
    } catch (const std::system_error&) {
        // No thread to be had: transforms keep their estimated plans, and the
        // next request tries again.
    }
}

void FftPlanner::run()
{
    makeEstimatedPlans();
    for (;;) {
        std::optional<std::string> saved;
        WisdomSink sink;
        std::size_t slot = kSizes;
        bool wisdomOnly = false;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (stopping_) {
                running_ = false;
                return;
            }
            if (saved_) {
                saved.swap(saved_);
            } else if (unsaved_ && sink_) {
                sink = sink_;
                unsaved_ = false;
            } else if (const uint32_t wanted = toMeasure_ | wisdomOnly_) {
                slot = static_cast<std::size_t>(std::countr_zero(wanted));
                const uint32_t bit = 1u << slot;
                wisdomOnly = (toMeasure_ & bit) == 0;
                toMeasure_ &= ~bit;
                wisdomOnly_ &= ~bit;
            } else {
                running_ = false;
                return;
            }
        }
        if (saved) {
            if (importWisdom(*saved)) {
                std::lock_guard<std::mutex> lock(queueMutex_);
                wisdomOnly_ = kAllSlots;
            }
        } else if (sink) {
            const std::string wisdom = wrapWisdom(exportWisdom());
            try {
                sink(wisdom);
            } catch (...) {
                // Failing to save costs the next run its head start, nothing more.
            }
        } else if (!measured_[slot].load(std::memory_order_acquire) && measure(slot, wisdomOnly)) {
            std::lock_guard<std::mutex> lock(queueMutex_);
            unsaved_ = true;
        }
    }
}

void FftPlanner::makeEstimatedPlans()
{
    // All of them at once, a millisecond or two in all, so that no creating
    // thread ever waits for the planner lock while a size is being measured.
    for (std::size_t slot = 0; slot < kSizes; ++slot) {
        std::lock_guard<std::mutex> lock(plannerLock());
        if (!estimated_[slot].load(std::memory_order_acquire))
            estimated_[slot].store(planOnOwnArrays(kMinSize << slot, FFTW_ESTIMATE), std::memory_order_release);
    }
}

bool FftPlanner::measure(std::size_t slot, bool wisdomOnly)
{
    const std::size_t n = kMinSize << slot;
    fftwf_plan_s* plan = nullptr;
    bool learned = false;
    {
        std::lock_guard<std::mutex> lock(plannerLock());
        // From wisdom alone first: a covered size plans in milliseconds.
        plan = planOnOwnArrays(n, FFTW_MEASURE | FFTW_WISDOM_ONLY);
        if (!plan && !wisdomOnly) {
            plan = planOnOwnArrays(n, FFTW_MEASURE);
            learned = plan != nullptr;
        }
    }
    if (plan) {
        // The estimated plans were all made before anything is measured.
        fftwf_plan_s* estimated = estimated_[slot].load(std::memory_order_acquire);
        if (estimated && !runsFaster(plan, estimated, n)) {
            std::lock_guard<std::mutex> lock(plannerLock());
            fftwf_destroy_plan(plan);
            plan = estimated; // settled: the size keeps its estimated plan
        }
        fromWisdom_[slot].store(!learned, std::memory_order_release);
        measured_[slot].store(plan, std::memory_order_release);
    }
    return learned;
}

bool FftPlanner::importWisdom(std::string_view saved)
{
    const std::optional<std::string_view> text = unwrapWisdom(saved);
    if (!text)
        return false;
    const std::string terminated(*text);
    std::lock_guard<std::mutex> lock(plannerLock());
    // FFTW keeps the wisdom it had when it cannot parse the text.
    return fftwf_import_wisdom_from_string(terminated.c_str()) != 0;
}

std::string FftPlanner::exportWisdom()
{
    std::lock_guard<std::mutex> lock(plannerLock());
    char* text = fftwf_export_wisdom_to_string();
    if (!text)
        return {};
    std::string wisdom(text);
    fftwf_free(text);
    return wisdom;
}

} // namespace velorin
