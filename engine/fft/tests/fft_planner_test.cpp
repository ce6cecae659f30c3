// The analysers' plans: the measured plan's bins against the estimated plan's,
// the saved wisdom's form, and what a saved file gives later runs, in
// processes of their own (fft_planner_run), since FFTW keeps what it learned
// for the life of a process.
#include "fft_planner.h"
#include "fft_wisdom.h"
#include "real_fft.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using velorin::FftPlanner;
using velorin::RealFft;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder for the life of the object.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velorin-fft-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// What one run of fft_planner_run printed, by name, and how it ended.
struct PlannerRun {
    int exitCode = -1;
    std::map<std::string, double> values;
};

PlannerRun runPlanner(const std::vector<std::string>& arguments, const std::filesystem::path& folder)
{
    const std::filesystem::path output = folder / "run-output.txt";
    std::vector<std::string> words{VELORIN_FFT_PLANNER_RUN};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    PlannerRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::istringstream lines(readFile(output));
    std::string name;
    double value = 0.0;
    while (lines >> name >> value)
        run.values[name] = value;
    return run;
}

// A bin-centred sine of amplitude 1 reads 0 dB; the plans' rounding moves it
// by far less than this.
constexpr double kSineToleranceDb = 1e-3;

// The wisdom runs use a size whose measurement takes milliseconds.
const std::string kWisdomSize = "4096";

TEST(FftPlanner, MeasuredPlanGivesTheEstimatedPlansBins)
{
    for (std::size_t n : {std::size_t{8192}, std::size_t{65536}}) {
        RealFft fft(n);
        // FFTW's estimated plan as the oracle, made here under the same lock.
        std::vector<float> x(n);
        std::mt19937 rng(static_cast<unsigned>(n));
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        for (float& v : x)
            v = uniform(rng);
        std::vector<float> in(x);
        std::vector<std::complex<float>> expected(n / 2 + 1);
        {
            std::lock_guard<std::mutex> lock(FftPlanner::plannerLock());
            fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in.data(),
                                                    reinterpret_cast<fftwf_complex*>(expected.data()), FFTW_ESTIMATE);
            fftwf_execute(plan);
            fftwf_destroy_plan(plan);
        }
        // Waits on what the transform itself reports; the planner measures in
        // the background meanwhile.
        std::vector<std::complex<float>> actual;
        for (int frame = 0; frame < 1000000 && !fft.usesMeasuredPlan(); ++frame) {
            std::copy(x.begin(), x.end(), fft.input());
            fft.forward();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(fft.usesMeasuredPlan()) << n;
        std::copy(x.begin(), x.end(), fft.input());
        fft.forward();
        // Bins of noise are about sqrt(n / 3); both plans round within a few
        // float steps of that, a wrong or misplaced bin far beyond.
        const double tolerance = 1e-5 * std::sqrt(static_cast<double>(n));
        double worst = 0.0;
        for (std::size_t k = 0; k < expected.size(); ++k)
            worst = std::max(worst, static_cast<double>(std::abs(fft.output()[k] - expected[k])));
        EXPECT_LE(worst, tolerance) << n;
    }
}

TEST(FftWisdom, RefusesEveryFormButTheOneThisMachineWrote)
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(FftPlanner::plannerLock());
        char* exported = fftwf_export_wisdom_to_string();
        text = exported;
        fftwf_free(exported);
    }
    const std::string saved = velorin::wrapWisdom(text);
    ASSERT_EQ(velorin::unwrapWisdom(saved), std::optional<std::string_view>(text));

    const auto replacingLine = [&](const std::string& start, const std::string& line) {
        const std::size_t at = saved.find("\n" + start) + 1;
        return saved.substr(0, at) + line + saved.substr(saved.find('\n', at));
    };
    std::string flipped = saved;
    flipped.back() = flipped.back() == ')' ? '(' : ')';
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"empty", ""},
        {"garbage", "\x7f" "ELF not wisdom at all"},
        {"FFTW's text without the header", text},
        {"truncated in the text", saved.substr(0, saved.size() - 3)},
        {"truncated in the header", saved.substr(0, 30)},
        {"extended", saved + "(extra)"},
        {"a changed byte in the text", flipped},
        {"another processor", replacingLine("cpu: ", "cpu: Some Other Processor 9000")},
        {"another FFTW", replacingLine("fftw: ", "fftw: fftw-3.3.8-sse2")},
        {"another format", "velorin fft wisdom 2" + saved.substr(saved.find('\n'))},
        {"larger than any saved wisdom", velorin::wrapWisdom(text + std::string(velorin::kMaxSavedWisdomBytes, ' '))},
    };
    for (const auto& form : refused)
        EXPECT_FALSE(velorin::unwrapWisdom(form.bytes).has_value()) << form.name;
}

TEST(FftPlanner, SavesWisdomThatALaterRunPlansFrom)
{
    const TempFolder folder;
    const auto file = folder.path() / "fft-wisdom";

    const PlannerRun first = runPlanner({"wisdom", file.string(), kWisdomSize}, folder.path());
    ASSERT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.values.at("from-wisdom"), 0.0);
    EXPECT_NEAR(first.values.at("sine-db"), 0.0, kSineToleranceDb);
    const std::string saved = readFile(file);
    ASSERT_TRUE(velorin::unwrapWisdom(saved).has_value());

    const PlannerRun second = runPlanner({"wisdom", file.string(), kWisdomSize}, folder.path());
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.values.at("from-wisdom"), 1.0);
    EXPECT_NEAR(second.values.at("sine-db"), 0.0, kSineToleranceDb);
    // Nothing measured, nothing new to save.
    EXPECT_EQ(readFile(file), saved);
}

TEST(FftPlanner, PassesOverBadWisdomMeasuresAndSavesGoodWisdom)
{
    const TempFolder folder;
    const auto file = folder.path() / "fft-wisdom";
    const std::string good = velorin::wrapWisdom("(fftw-3.3.10 fftwf_wisdom #x0 #x0 #x0 #x0)");
    const struct {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"garbage", std::string(5000, '\xff')},
        {"truncated", good.substr(0, good.size() / 2)},
        {"another processor's", "velorin fft wisdom 1\nfftw: x\ncpu: y\n" + good.substr(good.find("bytes: "))},
        // Passes the header; FFTW refuses the text.
        {"not FFTW's text", velorin::wrapWisdom("(fftw-3.3.10 fftwf_wisdom #x0 (nonsense")},
    };
    for (const auto& form : bad) {
        writeFile(file, form.bytes);
        const PlannerRun run = runPlanner({"wisdom", file.string(), kWisdomSize}, folder.path());
        ASSERT_EQ(run.exitCode, 0) << form.name;
        EXPECT_EQ(run.values.at("from-wisdom"), 0.0) << form.name;
        EXPECT_NEAR(run.values.at("sine-db"), 0.0, kSineToleranceDb) << form.name;
        EXPECT_TRUE(velorin::unwrapWisdom(readFile(file)).has_value()) << form.name << ": not replaced";
    }
}

// The planner's thread is joined by a static made before the wisdom's header
// lines, so those went first when the process ended while the thread read them:
// a sanitizer build reports it and fails the run.
TEST(FftPlannerConcurrency, ProcessEndsWhileThePlannerReadsWisdom)
{
    const TempFolder folder;
    const auto file = folder.path() / "fft-wisdom";
    writeFile(file, velorin::wrapWisdom("(fftw-3.3.10 fftwf_wisdom #x0 #x0 #x0 #x0)"));
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(runPlanner({"exit", file.string()}, folder.path()).exitCode, 0) << "run " << run;
}

TEST(FftPlannerConcurrency, AnalysersComeAndGoWhileThePlannerMeasures)
{
    const TempFolder folder;
    const PlannerRun run = runPlanner({"churn"}, folder.path());
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NEAR(run.values.at("sine-db"), 0.0, kSineToleranceDb);
}

} // namespace
