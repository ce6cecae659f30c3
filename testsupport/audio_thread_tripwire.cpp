// The counting allocation and lock functions behind audio_thread_tripwire.h.
//
// Allocation goes to glibc's own allocator through its __libc_ entry points,
// so memory from any path (ours, glibc's internal users, libstdc++) is
// released by the same allocator and nothing here recurses. Locks forward to
// the next definition found by dlsym. Counting touches only constant-initialised
// thread-locals of the executable: it never allocates, locks or calls anything.
#include "audio_thread_tripwire.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

extern "C"
{
void* __libc_malloc (std::size_t) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;
void* __libc_memalign (std::size_t, std::size_t) noexcept;
void __libc_free (void*) noexcept;
}

namespace
{
// Both are per thread, so arming one thread leaves every other thread's counts untouched, and they
// mean something only between arm and disarm on that same thread.
constinit thread_local bool armed = false;
constinit thread_local tripwire::Counts counts;

void noteAllocation() noexcept
{
    if (armed)
        ++counts.allocations;
}

// A null pointer is not counted, so free(nullptr) or deleting a null pointer adds nothing to
// deallocations.
void noteRelease (const void* p) noexcept
{
    if (armed && p != nullptr)
        ++counts.deallocations;
}

void noteLock() noexcept
{
    if (armed)
        ++counts.locks;
}

void* allocate (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    // A zero size is raised to one byte so that a zero-size aligned request still asks for a real
    // block and can return the non-null pointer that operator new must return.
    return __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size);
}

void release (void* p) noexcept
{
    noteRelease (p);
    __libc_free (p);
}

// What operator new promises: call the new-handler until memory comes, or throw.
template <typename Attempt>
void* allocateOrThrow (Attempt attempt)
{
    // Returns the first non-null attempt. With no new-handler installed it throws bad_alloc;
    // otherwise the handler runs and the attempt is repeated. The handler may free memory, install
    // another handler or throw.
    for (;;)
    {
        if (void* p = attempt())
            return p;
        const auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

bool validAlignment (std::size_t alignment) noexcept
{
    // Tests for a power of two. For 16: 16 & 15 = 0, so it is valid. For 24: 24 & 23 = 16, so it
    // is rejected. Zero is excluded by hand because 0 & (0 - 1) is also 0.
    return alignment != 0 && (alignment & (alignment - 1)) == 0;
}

//==============================================================================
// The real lock functions, found on first use and, at the latest, when the
// executable is loaded, so that an armed thread never waits in dlsym.
template <typename Fn>
class NextDefinition
{
public:
    explicit constexpr NextDefinition (const char* symbolName) : name (symbolName) {}

    Fn get() noexcept
    {
        // Two threads may both find it unresolved and both call dlsym; each stores the same
        // pointer. The acquire/release pair makes a stored pointer visible to later loads.
        Fn fn = resolved.load (std::memory_order_acquire);
        if (fn == nullptr)
        {
            // RTLD_NEXT skips the executable's own overrides below and finds the pthread library's
            // definition, so forwarding does not call back into the counting wrapper.
            fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
            resolved.store (fn, std::memory_order_release);
        }
        return fn;
    }

private:
    const char* name;
    std::atomic<Fn> resolved { nullptr };
};

using MutexFn = int (*) (pthread_mutex_t*);
using RwlockFn = int (*) (pthread_rwlock_t*);

constinit NextDefinition<MutexFn> nextMutexLock { "pthread_mutex_lock" };
constinit NextDefinition<MutexFn> nextMutexTrylock { "pthread_mutex_trylock" };
constinit NextDefinition<RwlockFn> nextRdlock { "pthread_rwlock_rdlock" };
constinit NextDefinition<RwlockFn> nextWrlock { "pthread_rwlock_wrlock" };
constinit NextDefinition<RwlockFn> nextTryrdlock { "pthread_rwlock_tryrdlock" };
constinit NextDefinition<RwlockFn> nextTrywrlock { "pthread_rwlock_trywrlock" };

// Runs before main. Any lock taken earlier, by another static initialiser, still resolves through
// get() on first use.
[[gnu::constructor]] void resolveLockFunctions()
{
    nextMutexLock.get();
    nextMutexTrylock.get();
    nextRdlock.get();
    nextWrlock.get();
    nextTryrdlock.get();
    nextTrywrlock.get();
}
} // namespace

namespace tripwire
{
void arm() noexcept
{
    // Zeroing comes before arming, so the totals cover only calls made after this arm; arming
    // again restarts from zero.
    counts = {};
    armed = true;
}

Counts disarm() noexcept
{
    // counts is left as it was, so a second disarm returns the same totals again.
    armed = false;
    return counts;
}
} // namespace tripwire

//==============================================================================
extern "C"
{
void* malloc (std::size_t size) noexcept
{
    return allocate (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    // Counted as one allocation in every case, including a null p (a plain allocation) and a
    // shrink. The old block that realloc may release is not counted as a deallocation.
    noteAllocation();
    return __libc_realloc (p, size);
}

void free (void* p) noexcept
{
    release (p);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    return allocateAligned (size, std::align_val_t (alignment));
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    return allocateAligned (size, std::align_val_t (alignment));
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    // The alignment must be a power of two and a multiple of sizeof(void*). With 8-byte pointers,
    // 4 is a power of two but 4 % 8 != 0, so the call returns EINVAL. On any failure *out is left
    // unchanged.
    if (! validAlignment (alignment) || alignment % sizeof (void*) != 0)
        return EINVAL;
    void* p = allocateAligned (size, std::align_val_t (alignment));
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

// The lock is counted before forwarding, so a trylock that fails with EBUSY still counts. Unlocks
// are not interposed and are never counted.
int pthread_mutex_lock (pthread_mutex_t* m) noexcept
{
    noteLock();
    return nextMutexLock.get() (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
{
    noteLock();
    return nextMutexTrylock.get() (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
{
    noteLock();
    return nextRdlock.get() (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
{
    noteLock();
    return nextWrlock.get() (l);
}

int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) noexcept
{
    noteLock();
    return nextTryrdlock.get() (l);
}

int pthread_rwlock_trywrlock (pthread_rwlock_t* l) noexcept
{
    noteLock();
    return nextTrywrlock.get() (l);
}
} // extern "C"

//==============================================================================
void* operator new (std::size_t size)
{
    // The throwing forms retry through the new-handler loop. The nothrow forms below return null
    // at once, without calling the handler.
    return allocateOrThrow ([size] { return allocate (size); });
}

void* operator new[] (std::size_t size)
{
    return allocateOrThrow ([size] { return allocate (size); });
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow ([=] { return allocateAligned (size, alignment); });
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow ([=] { return allocateAligned (size, alignment); });
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, alignment);
}

// Every form ignores the size and alignment and goes to release. Aligned blocks come from
// __libc_memalign, and __libc_free releases those as well as plain ones.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
