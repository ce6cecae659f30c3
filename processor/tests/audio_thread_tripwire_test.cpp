// The tripwire itself: it must see every way of allocating and locking that
// the audio path could reach, and must not trip on its own.
#include "audio_thread_tripwire.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>

namespace
{
// Called through volatile pointers: the compiler may drop an allocation whose
// result is unused, and these must really happen.
void* (*volatile newScalar) (std::size_t) = ::operator new;
void* (*volatile newAligned) (std::size_t, std::align_val_t) = ::operator new;
void (*volatile deleteScalar) (void*) noexcept = ::operator delete;
void (*volatile deleteAligned) (void*, std::align_val_t) noexcept = ::operator delete;
void* (*volatile cMalloc) (std::size_t) noexcept = std::malloc;
void* (*volatile cRealloc) (void*, std::size_t) noexcept = std::realloc;
void (*volatile cFree) (void*) noexcept = std::free;

struct Case
{
    const char* what;
    std::function<void()> prepare, run, finish; // only run is armed
    tripwire::Counts expected;
};

// Carries a block from `prepare` to `run`, or from `run` to `finish`, so one side of a pair can
// happen outside the armed window without the case allocating anything to hold it.
void* held = nullptr;
std::mutex plainMutex;
std::shared_mutex sharedMutex;
juce::CriticalSection criticalSection;
} // namespace

TEST (AudioThreadTripwire, CountsEveryAllocationAndLockOfTheArmedThread)
{
    if (! tripwire::linked)
        GTEST_SKIP() << tripwire::notLinkedReason;

    // Growing an 8-byte block to 1 MiB with realloc counts as one allocation and no deallocation.
    // The juce::String text is long enough to need the heap, so it gives one allocation and one
    // free. `try_lock` counts as a lock just as a blocking lock does. "nothing" checks that
    // `countDuring` does not count its own work.
    const Case cases[] = {
        { "operator new", {}, [] { held = newScalar (16); }, [] { deleteScalar (held); }, { 1, 0, 0 } },
        { "aligned operator new", {}, [] { held = newAligned (64, std::align_val_t (64)); },
          [] { deleteAligned (held, std::align_val_t (64)); }, { 1, 0, 0 } },
        { "operator delete", [] { held = newScalar (16); }, [] { deleteScalar (held); }, {}, { 0, 1, 0 } },
        { "malloc and free", {}, [] { cFree (cMalloc (32)); }, {}, { 1, 1, 0 } },
        { "realloc", [] { held = cMalloc (8); }, [] { held = cRealloc (held, 1 << 20); }, [] { cFree (held); },
          { 1, 0, 0 } },
        { "juce::String", {}, [] { juce::String s ("a string long enough for the heap"); }, {}, { 1, 1, 0 } },
        { "std::mutex", {}, [] { std::lock_guard<std::mutex> g (plainMutex); }, {}, { 0, 0, 1 } },
        { "std::mutex try_lock", {}, [] { if (plainMutex.try_lock()) plainMutex.unlock(); }, {}, { 0, 0, 1 } },
        { "std::shared_mutex shared", {}, [] { std::shared_lock<std::shared_mutex> g (sharedMutex); }, {}, { 0, 0, 1 } },
        { "std::shared_mutex exclusive", {}, [] { std::unique_lock<std::shared_mutex> g (sharedMutex); }, {}, { 0, 0, 1 } },
        { "juce::CriticalSection", {}, [] { const juce::ScopedLock g (criticalSection); }, {}, { 0, 0, 1 } },
        { "nothing", {}, [] {}, {}, { 0, 0, 0 } },
    };

    // Cases run one after another on this thread, and each case frees what it allocated. That
    // keeps later cases from starting with leftover blocks or held locks.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.prepare)
            c.prepare();
        // Only `run` is timed. For "operator delete", this is why the count is {0, 1, 0}: the
        // allocation happened earlier, in `prepare`.
        const auto counts = tripwire::countDuring (c.run);
        if (c.finish)
            c.finish();
        EXPECT_EQ (counts.allocations, c.expected.allocations);
        EXPECT_EQ (counts.deallocations, c.expected.deallocations);
        EXPECT_EQ (counts.locks, c.expected.locks);
    }
}

TEST (AudioThreadTripwire, IgnoresOtherThreads)
{
    if (! tripwire::linked)
        GTEST_SKIP() << tripwire::notLinkedReason;

    // The two threads meet through spinning atomics only, so the armed side
    // itself neither allocates nor locks.
    std::atomic<bool> go { false }, done { false };
    // The other thread waits until `go` is set, and `go` is only set inside the armed window. Its
    // lock, malloc and free therefore overlap the counting, and the expected zeros show that only
    // the armed thread is counted.
    std::thread other ([&] {
        while (! go.load())
            std::this_thread::yield();
        const std::lock_guard<std::mutex> g (plainMutex);
        cFree (cMalloc (64));
        done = true;
    });

    const auto counts = tripwire::countDuring ([&] {
        go = true;
        while (! done.load())
            std::this_thread::yield();
    });
    // The join comes after `countDuring` returns, because joining may itself lock or free memory.
    other.join();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.locks, 0);
}
