/*
 * Replaces the global operator new and delete forms so heap allocations on a thread can be
 * counted. Two thread_local values carry the state. counting is switched on by an AllocationGuard
 * and restored when the guard goes, and allocations only ever grows. A guard's count is the growth
 * since it was made, and nested guards leave the outer guard's flag as it was.
 */
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <new>

namespace
{
// Per thread, so allocations on other threads never change a guard's count.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;

    // A zero size is asked as 1 byte, so new of zero bytes still returns a distinct non-null
    // pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;

    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment. For example, size 20 with
    // alignment 16 gives (20+15)/16*16 = 32, and size 0 gives 16.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
#ifdef _WIN32
    // Memory from _aligned_malloc has to be released with _aligned_free, which is why aligned
    // deletes go through freeAligned.
    if (void* p = _aligned_malloc (rounded, align))
        return p;
#else
    if (void* p = std::aligned_alloc (align, rounded))
        return p;
#endif

    throw std::bad_alloc();
}
void freeAligned (void* p) noexcept
{
#ifdef _WIN32
    _aligned_free (p);
#else
    std::free (p);
#endif
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc from allocate into a null result.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Plain forms free with std::free to match the std::malloc in allocate.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
// Aligned forms release through freeAligned to match allocateAligned.
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }

namespace velk::test
{
// Records the count and flag of the moment, then turns counting on for this thread.
AllocationGuard::AllocationGuard() : startCount (allocations), wasCounting (counting)
{
    counting = true;
}

AllocationGuard::~AllocationGuard()
{
    // Restores the earlier flag instead of clearing it, so an enclosing guard keeps counting.
    counting = wasCounting;
}

std::size_t AllocationGuard::count() const noexcept
{
    // The difference since construction; includes allocations made under nested guards.
    return allocations - startCount;
}
} // namespace velk::test
