#pragma once

// Counts heap allocations made by the current thread while a guard is alive. The test programs that link
// AllocationCounter.cpp replace the global operator new for this.

#include <cstddef>

namespace velk::test
{
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    /** Allocations made on this thread since the guard was made. */
    std::size_t count() const noexcept;

private:
    std::size_t startCount;
    bool wasCounting;
};
} // namespace velk::test
