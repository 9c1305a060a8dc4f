#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local long allocationsOnThisThread = 0;
thread_local int countingScopes = 0;
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocationsOnThisThread)
{
    ++countingScopes;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    --countingScopes;
}

long ScopedAllocationCounter::getCount() const noexcept
{
    return allocationsOnThisThread - startCount;
}

void* operator new (std::size_t size)
{
    if (countingScopes > 0)
        ++allocationsOnThisThread;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
