#include "TraceWorkers.h"

#include <algorithm>
#include <system_error>

std::shared_ptr<TraceWorkers> TraceWorkers::shared()
{
    static std::mutex mutex;
    static std::weak_ptr<TraceWorkers> instance;

    const std::lock_guard<std::mutex> lock (mutex);
    auto workers = instance.lock();
    if (workers == nullptr)
    {
        const unsigned hardware = std::thread::hardware_concurrency();
        workers = std::make_shared<TraceWorkers> (std::min (hardware > 1 ? hardware - 1 : 0u, maxThreads));
        instance = workers;
    }
    return workers;
}

TraceWorkers::TraceWorkers (unsigned threadsBesidesCaller) : threads (threadsBesidesCaller)
{
}

TraceWorkers::~TraceWorkers()
{
    // No batch runs: run() has returned, so every worker waits on its semaphore.
    stopping = true;
    for (auto& w : pool)
    {
        w->wake.release();
        w->thread.join();
    }
}

void TraceWorkers::takeTasks()
{
    for (size_t i = next.fetch_add (1, std::memory_order_relaxed); i < total; i = next.fetch_add (1, std::memory_order_relaxed))
        (*task) (i);
}

void TraceWorkers::run (size_t count, const std::function<void (size_t)>& batchTask)
{
    std::unique_lock<std::mutex> batch (batchMutex, std::try_to_lock);
    if (count < 2 || threads == 0 || ! batch.owns_lock())
    {
        for (size_t i = 0; i < count; ++i)
            batchTask (i);
        return;
    }
    pool.reserve (threads); // so that adding a started worker cannot fail
    while (pool.size() < threads)
    {
        auto worker = std::make_unique<Worker>();
        auto& w = *worker;
        try
        {
            w.thread = std::thread ([this, &w] { work (w); });
        }
        catch (const std::system_error&)
        {
            break; // no more threads to be had: the batch runs on those there are
        }
        pool.push_back (std::move (worker));
    }

    // Only as many workers as there are tasks besides the caller's first:
    // waking one costs tens of microseconds of CPU.
    const auto woken = (unsigned) std::min<size_t> (pool.size(), count - 1);
    task = &batchTask;
    total = count;
    next.store (0, std::memory_order_relaxed);
    workersLeft.store (woken, std::memory_order_relaxed);
    for (unsigned i = 0; i < woken; ++i)
        pool[i]->wake.release(); // publishes the batch to the worker

    takeTasks();
    // The last woken worker to check out releases this once, after its tasks.
    if (woken > 0)
        workersDone.acquire();
    task = nullptr;
}

void TraceWorkers::work (Worker& self)
{
    for (;;)
    {
        self.wake.acquire();
        if (stopping)
            return;
        takeTasks();
        if (workersLeft.fetch_sub (1, std::memory_order_acq_rel) == 1)
            workersDone.release();
    }
}
