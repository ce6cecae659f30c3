// Counts the heap allocations, frees and lock calls that one thread makes
// while it is armed, so that a test can prove a piece of code fit for the
// audio thread.
//
// Linking audio_thread_tripwire.cpp replaces the process's allocation
// functions (malloc family and every operator new and delete) and interposes
// the pthread mutex and rwlock acquisitions, which std::mutex,
// std::shared_mutex and juce::CriticalSection all go through. Unarmed threads
// only pay a thread-local test. Only ever link it into a test executable, and
// never beside a sanitizer, which replaces the same functions itself: there
// the build defines VELORIN_AUDIO_THREAD_TRIPWIRE as 0, nothing is counted
// and the tests that need the counts skip.
#pragma once

#ifndef VELORIN_AUDIO_THREAD_TRIPWIRE
 #define VELORIN_AUDIO_THREAD_TRIPWIRE 1
#endif

namespace tripwire
{
/// False where the counting functions are not linked (under a sanitizer).
inline constexpr bool linked = VELORIN_AUDIO_THREAD_TRIPWIRE != 0;

/// Why a test that needs the counts skips where they are not linked.
inline constexpr const char* notLinkedReason =
    "the allocation tripwire is not linked beside a sanitizer, which replaces malloc and new itself";

struct Counts
{
    long allocations = 0;   ///< malloc, calloc, realloc, aligned allocations, operator new
    long deallocations = 0; ///< free and operator delete of a non-null pointer
    long locks = 0;         ///< mutex and rwlock acquisitions, attempts included
};

#if VELORIN_AUDIO_THREAD_TRIPWIRE
/// Starts counting on the calling thread from zero. Neither call allocates or locks.
void arm() noexcept;

/// Stops counting on the calling thread and returns what was counted since arm().
Counts disarm() noexcept;
#else
inline void arm() noexcept {}
inline Counts disarm() noexcept { return {}; }
#endif

/// Runs fn armed on the calling thread and returns what it did.
template <typename Fn>
Counts countDuring (Fn&& fn)
{
    // Disarms even when fn throws, so later unarmed code is not counted.
    struct Disarm
    {
        bool pending = true;
        ~Disarm()
        {
            if (pending)
                disarm();
        }
    } guard;
    arm();
    fn();
    guard.pending = false;
    return disarm();
}
} // namespace tripwire
