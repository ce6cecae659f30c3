// A process of its own for the planner tests: FFTW keeps what it learned for
// the life of a process, so only a fresh one shows what a saved wisdom file
// gives a later run, and only a fresh one has a planner that has measured
// nothing yet.
//
//   fft_planner_run wisdom <file> <size>
//     Hands the file's bytes (none when it is missing) to dsp_fft_use_wisdom
//     with a sink that replaces the file (temporary file, then rename), runs
//     an analyser of <size> on a bin-centred sine of amplitude 1 until its
//     transform runs the measured plan, waits for the sink when that plan was
//     measured rather than read from wisdom, and prints
//     "from-wisdom <0|1>" and "sine-db <level at the sine's bin>".
//   fft_planner_run churn
//     Four threads create, run and free analysers of every size while the
//     planner measures, until every size's measured plan is ready; prints
//     "sine-db <the worst level read>" (the one furthest from 0 dB).
//   fft_planner_run exit <file>
//     Hands the file's bytes to dsp_fft_use_wisdom and, without waiting on
//     the planner, ends the process while its thread reads them: the statics
//     that thread reads must outlive it.
// Exits 1 on a usage error, 2 when a plan or the sink never came.
#include "fft_planner.h"
#include "lib.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using EnginePtr = std::unique_ptr<Engine, decltype(&dsp_engine_free)>;
using AnalyserPtr = std::unique_ptr<Analyser, decltype(&dsp_analyser_free)>;

// Far beyond any measurement here: only a planner that never delivers gets there.
constexpr auto kPatience = std::chrono::seconds(120);

// The sine's bin at 65536 points: 512 x n / 65536 is a whole bin at every size.
constexpr std::size_t kSineBin = 512;

// An engine whose output ring ends with 65536 frames of a sine of amplitude 1
// centred on bin kSineBin of a 65536-point transform.
EnginePtr engineWithSine()
{
    const std::size_t n = 65536;
    EnginePtr engine(dsp_engine_new(48000.0f, 512), &dsp_engine_free);
    std::vector<float> left(65536);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = static_cast<float>(
            std::sin(2.0 * std::numbers::pi * static_cast<double>(kSineBin * i) / static_cast<double>(n) + 0.3));
    std::vector<float> right = left;
    dsp_engine_process(engine.get(), left.data(), right.data(), nullptr, nullptr, left.size());
    return engine;
}

// One frame; the level at the sine's bin.
float sineDb(Analyser* analyser, const Engine* engine)
{
    dsp_analyser_process(analyser, engine, 0, 0, 1);
    std::vector<float> spectrum(dsp_analyser_bin_count(analyser));
    dsp_analyser_get_spectrum(analyser, spectrum.data(), nullptr, spectrum.size());
    return spectrum[kSineBin * dsp_analyser_fft_size(analyser) / 65536];
}

struct Sink {
    std::string path;
    std::mutex mutex;
    std::condition_variable called;
    bool wrote = false;

    static void store(void* context, const char* saved, uint64_t length)
    {
        auto* sink = static_cast<Sink*>(context);
        const std::string temporary = sink->path + ".new";
        std::ofstream(temporary, std::ios::binary).write(saved, static_cast<std::streamsize>(length));
        std::rename(temporary.c_str(), sink->path.c_str());
        std::lock_guard<std::mutex> lock(sink->mutex);
        sink->wrote = true;
        sink->called.notify_all();
    }
};

bool waitForMeasuredPlan(std::size_t n)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!velorin::FftPlanner::process().measuredPlan(n)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int wisdomRun(const std::string& path, std::size_t n)
{
    std::ifstream file(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Sink sink;
    sink.path = path;
    dsp_fft_use_wisdom(saved.data(), saved.size(), &Sink::store, &sink);

    const EnginePtr engine = engineWithSine();
    AnalyserPtr analyser(dsp_analyser_new(n, 48000.0f), &dsp_analyser_free);
    if (!analyser || !waitForMeasuredPlan(n))
        return 2;
    const float db = sineDb(analyser.get(), engine.get());
    const bool fromWisdom = velorin::FftPlanner::process().plannedFromWisdom(n);
    if (!fromWisdom) {
        std::unique_lock<std::mutex> lock(sink.mutex);
        if (!sink.called.wait_for(lock, kPatience, [&] { return sink.wrote; }))
            return 2;
    }
    std::printf("from-wisdom %d\nsine-db %.6f\n", fromWisdom ? 1 : 0, db);
    return 0;
}

int churn()
{
    const EnginePtr engine = engineWithSine();
    const auto allMeasured = [] {
        for (std::size_t n = velorin::FftPlanner::kMinSize; n <= velorin::FftPlanner::kMaxSize; n *= 2)
            if (!velorin::FftPlanner::process().measuredPlan(n))
                return false;
        return true;
    };
    std::vector<float> worst(4, 0.0f);
    std::vector<std::thread> threads;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (std::size_t t = 0; t < worst.size(); ++t) {
        threads.emplace_back([&, t] {
            // Largest sizes first on some threads, so that creations of every
            // size overlap the longest measurements.
            for (std::size_t round = 0; !allMeasured() && std::chrono::steady_clock::now() < deadline; ++round) {
                const std::size_t n = std::size_t{65536} >> ((round + 3 * t) % 9);
                AnalyserPtr analyser(dsp_analyser_new(n, 48000.0f), &dsp_analyser_free);
                const float db = sineDb(analyser.get(), engine.get());
                if (!(std::fabs(db) <= std::fabs(worst[t])))
                    worst[t] = db;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    if (!allMeasured())
        return 2;
    float worstOfAll = 0.0f;
    for (float db : worst)
        if (!(std::fabs(db) <= std::fabs(worstOfAll)))
            worstOfAll = db;
    std::printf("sine-db %.6f\n", worstOfAll);
    return 0;
}

int exitWhileReading(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    dsp_fft_use_wisdom(saved.data(), saved.size(), nullptr, nullptr);
    // A sleep, not a wait on the planner: a wait would order its reads before
    // the exit, which is just what the exit cannot count on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "wisdom" && argc == 4)
        return wisdomRun(argv[2], std::strtoul(argv[3], nullptr, 10));
    if (mode == "churn" && argc == 2)
        return churn();
    if (mode == "exit" && argc == 3)
        return exitWhileReading(argv[2]);
    std::fprintf(stderr, "usage: fft_planner_run wisdom <file> <size> | churn | exit <file>\n");
    return 1;
}
