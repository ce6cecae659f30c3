// The trace workers on real threads: every task of a batch runs exactly once
// and has returned when run() does, the workers really run beside the caller,
// and callers on several threads at once share one set of workers safely.
#include "TraceWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
/// Runs `count` tasks that count their own runs; true when each ran once by
/// the time run() returned.
bool eachRanOnce (TraceWorkers& workers, size_t count)
{
    std::vector<std::atomic<int>> runs (count);
    workers.run (count, [&] (size_t i) { runs[i].fetch_add (1); });
    for (const auto& r : runs)
        if (r.load() != 1)
            return false;
    return true;
}
} // namespace

TEST (TraceWorkers, EveryTaskRunsOnceBeforeRunReturns)
{
    struct Case { unsigned threads; size_t count; };
    const Case cases[] = { { 0, 0 }, { 0, 5 }, { 1, 1 }, { 1, 2 }, { 3, 3 }, { 4, 69 }, { 4, 1000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.threads << " workers, " << c.count << " tasks");
        TraceWorkers workers (c.threads);
        for (int batch = 0; batch < 50; ++batch)
            ASSERT_TRUE (eachRanOnce (workers, c.count));
    }
}

TEST (TraceWorkers, TasksRunBesideTheCaller)
{
    // Each task waits until all have started: the batch ends only if the
    // workers and the caller run them at the same time.
    TraceWorkers workers (3);
    for (int batch = 0; batch < 20; ++batch)
    {
        std::atomic<int> started { 0 };
        workers.run (4, [&] (size_t)
        {
            started.fetch_add (1);
            while (started.load() < 4)
                std::this_thread::yield();
        });
        EXPECT_EQ (started.load(), 4);
    }
}

TEST (TraceWorkers, CallersOnSeveralThreadsShareTheWorkers)
{
    const auto workers = TraceWorkers::shared();
    EXPECT_EQ (workers, TraceWorkers::shared()) << "one set per process while it is held";
    EXPECT_LE (workers->threadCount(), TraceWorkers::maxThreads);

    std::atomic<int> failures { 0 };
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back ([&, c]
        {
            for (int batch = 0; batch < 200; ++batch)
                if (! eachRanOnce (*workers, (size_t) (c * 7 + batch % 13)))
                    failures.fetch_add (1);
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ (failures.load(), 0);
}
