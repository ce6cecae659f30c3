// A few worker threads that run one batch of independent tasks beside the
// caller's thread and return when all of them have finished, so that the
// peers' transforms of a spectrum push do not hold the message thread (which
// every plug-in window of the host shares) for their sum. One set of workers
// serves every editor of the process; its threads start at the first batch
// and are joined when the last editor lets go of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

class TraceWorkers
{
public:
    /// The process's workers: hardware threads less one, at most maxThreads.
    /// Made at the first call after the previous set went; kept alive by the
    /// pointers handed out.
    static std::shared_ptr<TraceWorkers> shared();

    static constexpr unsigned maxThreads = 4;

    /// `threads` workers besides the caller; 0 runs every batch on the caller.
    explicit TraceWorkers (unsigned threads);

    /// Joins the workers; they are idle, as no batch outlives its run().
    ~TraceWorkers();

    /// Runs task (0) .. task (count - 1), each exactly once, on the workers and
    /// on the calling thread, and returns when every one has returned. Tasks
    /// must not throw, nor call run() themselves. When another thread's batch
    /// is running, this one runs on the caller alone rather than wait for it.
    void run (size_t count, const std::function<void (size_t)>& task);

    /// The workers besides the caller.
    unsigned threadCount() const noexcept { return threads; }

    TraceWorkers (const TraceWorkers&) = delete;
    TraceWorkers& operator= (const TraceWorkers&) = delete;

private:
    struct Worker
    {
        std::binary_semaphore wake { 0 };
        std::thread thread;
    };

    void work (Worker&);
    void takeTasks();

    const unsigned threads;
    std::vector<std::unique_ptr<Worker>> pool;
    std::mutex batchMutex; // one batch at a time

    // The batch: written by run() before it wakes any worker, read by the
    // workers it woke, who all check out (workersLeft) before run() returns.
    const std::function<void (size_t)>* task = nullptr;
    size_t total = 0;
    std::atomic<size_t> next { 0 };
    std::atomic<unsigned> workersLeft { 0 };
    std::binary_semaphore workersDone { 0 };
    bool stopping = false;
};
