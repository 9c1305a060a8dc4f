// Counts heap allocations made by the calling thread inside a scope, to hold the real-time
// paths of the stages to "allocates nothing".
#pragma once

class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    long getCount() const noexcept;

private:
    long startCount;
};
