/*
 * Runs a batch of indexed tasks on a thread pool, shared while any caller holds it, with the
 * calling thread working too. run publishes the task under the mutex and bumps the batch number to
 * wake the workers. Every participant then claims indices from the atomic counter until none are
 * left, and run waits for busy to reach zero before clearing the task. Threads start on the first
 * parallel batch and are joined by the destructor.
 */
#include "TraceWorkers.h"

#include <algorithm>

std::shared_ptr<TraceWorkers> TraceWorkers::shared()
{
    static std::mutex mutex;
    // A weak pointer lets the pool die with its last holder; the next call makes a new one.
    static std::weak_ptr<TraceWorkers> instance;

    const std::lock_guard<std::mutex> lock (mutex);
    auto workers = instance.lock();
    if (workers == nullptr)
    {
        const unsigned hardware = std::thread::hardware_concurrency();
        // One thread fewer than the hardware, since the caller works too: 8 cores give 7, capped
        // at maxThreads, and a single core gives 0, so everything runs on the caller.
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
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Set under the mutex, so a worker between its predicate check and its wait cannot miss
        // the notification.
        stopping = true;
    }
    batchStarted.notify_all();
    for (auto& t : pool)
        t.join();
}

void TraceWorkers::startThreads()
{
    pool.reserve (threads);
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back ([this] { work(); });
}

void TraceWorkers::takeTasks (const std::function<void (size_t)>& task, size_t count)
{
    // fetch_add gives each index to exactly one thread; a thread stops once the counter reaches
    // count.
    for (size_t i = next.fetch_add (1, std::memory_order_relaxed); i < count; i = next.fetch_add (1, std::memory_order_relaxed))
        task (i);
}

void TraceWorkers::run (size_t count, const std::function<void (size_t)>& task)
{
    // A second run that overlaps a batch already in flight does not wait; it runs its own tasks on
    // its own thread.
    std::unique_lock<std::mutex> batch (batchMutex, std::try_to_lock);
    if (count < 2 || threads == 0 || ! batch.owns_lock())
    {
        for (size_t i = 0; i < count; ++i)
            task (i);
        return;
    }
    if (pool.empty())
        startThreads();

    {
        const std::lock_guard<std::mutex> lock (mutex);
        current = &task;
        total = count;
        next.store (0, std::memory_order_relaxed);
        ++batchNumber;
    }
    batchStarted.notify_all();
    takeTasks (task, count);

    // Every index is taken once the caller's loop ends; those a worker took
    // are done when it leaves the batch. A worker that wakes after this sees
    // no batch and sleeps again.
    std::unique_lock<std::mutex> lock (mutex);
    // task stays referenced by workers until each that joined the batch has left it, so current is
    // cleared only afterwards.
    workersIdle.wait (lock, [this] { return busy == 0; });
    current = nullptr;
}

void TraceWorkers::work()
{
    unsigned long long seen = 0;
    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        // The batch number stops a worker from joining the same batch twice; a null current means
        // the batch is already finished.
        batchStarted.wait (lock, [&] { return stopping || (batchNumber != seen && current != nullptr); });
        if (stopping)
            return;
        seen = batchNumber;
        const auto* task = current;
        const size_t count = total;
        // Counted under the mutex before unlocking, so run cannot stop waiting while this worker
        // still uses task.
        ++busy;
        lock.unlock();

        takeTasks (*task, count);

        lock.lock();
        if (--busy == 0)
            workersIdle.notify_one();
    }
}
