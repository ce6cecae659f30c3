// The process's plans for the analysers' transforms, one pair per size: an
// estimated plan, ready almost at once, and a measured one, made on the
// planner's own thread by timing candidates (FFTW_MEASURE), which runs a
// 65536-point transform about twice as fast.
//
// FFTW's planner must not run on two threads at once and measuring takes up to
// a second, so all planning happens under one process-wide lock, and only the
// planner's thread measures. Plans are shared by every transform of their size
// (executed with FFTW's new-array functions, which are thread-safe) and live
// as long as the process's planner: a transform never destroys a plan, so
// creating and freeing one never waits for a measurement.
//
// Wisdom (what the measurements found) can be handed in from an earlier run
// and is handed out after every new measurement, so that later runs plan from
// it in milliseconds.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

struct fftwf_plan_s;

namespace velorin {

class FftPlanner {
public:
    static constexpr std::size_t kMinSize = 256;
    static constexpr std::size_t kMaxSize = 65536;

    // Receives the saved form of the wisdom (fft_wisdom.h), on the planner's
    // thread, after each measurement that added to it.
    using WisdomSink = std::function<void(std::string_view saved)>;

    // The process's planner, made on first use.
    static FftPlanner& process();

    // The lock around every call into FFTW's planner in the process.
    static std::mutex& plannerLock();

    // Waits for the measurement under way, if any, then destroys every plan.
    ~FftPlanner();

    FftPlanner(const FftPlanner&) = delete;
    FftPlanner& operator=(const FftPlanner&) = delete;

    // Creating thread: the best plan of a legal size that is ready, the
    // measured one or else the estimated one, and asks the planner's thread to
    // measure the size. Takes the planner lock only when no plan of the size
    // exists yet, which is only in the first milliseconds of a process: the
    // planner's thread makes every estimated plan before it measures anything.
    // Null when FFTW cannot plan (no memory).
    fftwf_plan_s* bestPlan(std::size_t n);

    // Any thread, no lock: the plan the planner's thread settled on for a
    // legal size once it has (the measured one, or the estimated one where the
    // measured one ran no faster when tried), else null.
    fftwf_plan_s* measuredPlan(std::size_t n) const;

    // Any thread: true when the measured plan of a legal size was made from
    // wisdom alone, without timing anything.
    bool plannedFromWisdom(std::size_t n) const;

    // Any thread, returns at once: hands the wisdom saved by an earlier run and
    // the sink for new wisdom to the planner's thread, which reads the saved
    // wisdom (ignoring it unless it is this machine's and this FFTW's, and
    // FFTW parses it), plans every size it covers, and from then on passes
    // new wisdom to the sink (at once if sizes were measured before). The
    // first call in a process counts; later ones change nothing.
    void useWisdom(std::string_view saved, WisdomSink sink);

private:
    static constexpr std::size_t kSizes = 9;
    static std::size_t slotOf(std::size_t n);

    FftPlanner() = default;

    // Under queueMutex_: starts the thread unless it is running.
    void startLocked();
    // The planner's thread: every estimated plan, then the queue.
    void run();
    void makeEstimatedPlans();
    // Measures one size (from wisdom alone when `wisdomOnly`); true when a
    // measurement added to the wisdom.
    bool measure(std::size_t slot, bool wisdomOnly);
    // Planner's thread: true when FFTW took the saved wisdom.
    static bool importWisdom(std::string_view saved);
    static std::string exportWisdom();

    std::array<std::atomic<fftwf_plan_s*>, kSizes> estimated_{};
    std::array<std::atomic<fftwf_plan_s*>, kSizes> measured_{};
    std::array<std::atomic<bool>, kSizes> fromWisdom_{};

    std::mutex queueMutex_;                // guards everything below
    uint32_t toMeasure_ = 0;               // slots a transform asked for, one bit each
    uint32_t wisdomOnly_ = 0;              // slots to plan only if the wisdom covers them
    std::optional<std::string> saved_;     // wisdom handed in, not yet read
    bool unsaved_ = false;                 // wisdom learned that the sink has not had
    bool wisdomGiven_ = false;
    WisdomSink sink_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace velorin
