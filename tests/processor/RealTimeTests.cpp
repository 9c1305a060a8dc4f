// The audio callback must never touch the heap: this binary replaces the global
// allocation functions with counting ones and counts what processing blocks allocates.
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> allocationsCounted{0};

void* countedAllocation (std::size_t size)
{
    if (countingThisThread)
        allocationsCounted.fetch_add (1, std::memory_order_relaxed);

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Counts the allocations made on this thread while it is alive.
class AllocationCounter
{
public:
    AllocationCounter()
    {
        allocationsCounted = 0;
        countingThisThread = true;
    }
    ~AllocationCounter() { countingThisThread = false; }
    long count() const { return allocationsCounted.load(); }
};
} // namespace

void* operator new (std::size_t size)
{
    return countedAllocation (size);
}
void* operator new[] (std::size_t size)
{
    return countedAllocation (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

using namespace testutil;

namespace
{
// Sets every control away from its default on the chosen blocks, without switching the
// tube type or the oversampling factor, so ramps, modes and the boost all move.
void moveControls (OstrelBrevikAudioProcessor& p, int block)
{
    setParameter (p, ParamIDs::gain, (float)(block % 24));
    setParameter (p, ParamIDs::hp, 20.0f + (float)(block * 37 % 1180));
    setParameter (p, ParamIDs::tone, (float)(block % 10) / 10.0f);
    setParameter (p, ParamIDs::drive, (float)(block % 20));
    setParameter (p, ParamIDs::out, (float)(block % 48) - 24.0f);
    setParameter (p, ParamIDs::temp, 15.0f + (float)(block % 60));
    setParameter (p, ParamIDs::volt, 3.0f + (float)(block % 15));
    setParameter (p, ParamIDs::volt300, (float)(block % 2));
    setParameter (p, ParamIDs::instLine, (float)(block / 2 % 2));
    setParameter (p, ParamIDs::boost, (float)(block / 3 % 2));
}
} // namespace

TEST (RealTime, BlocksWithoutASwitchAllocateNothing)
{
    struct Case
    {
        const char* name;
        float osEnable, osX4, tubeType;
    };
    const Case cases[]{
        {"base rate, low tube", 0, 0, 1},
        {"x2, high tube", 1, 0, 0},
        {"x4, low tube", 1, 1, 1},
    };

    for (const auto& c : cases)
    {
        OstrelBrevikAudioProcessor p;
        setParameter (p, ParamIDs::osEnable, c.osEnable);
        setParameter (p, ParamIDs::osX4, c.osX4);
        setParameter (p, ParamIDs::tubeType, c.tubeType);
        prepare (p, 48000.0, 512);
        runMessagesFor (20);

        juce::AudioBuffer<float> buffer (2, 512);
        SineSource sine (220.0, 48000.0, 0.5f);
        juce::MidiBuffer midi;

        long allocations = 0;
        for (int block = 0; block < 200; ++block)
        {
            if (block % 7 == 0)
                moveControls (p, block);

            const int n = 1 + (block * 131) % 512;
            buffer.setSize (2, n, false, false, true);
            sine.fill (buffer, 2);

            AllocationCounter counter;
            p.processBlock (buffer, midi);
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0) << c.name;
    }
}

TEST (RealTime, TubeTypeSwitchAllocatesNothingAndOversamplingSwitchIsMeasured)
{
    OstrelBrevikAudioProcessor p;
    prepare (p, 48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();

    setParameter (p, ParamIDs::tubeType, 0.0f);
    {
        AllocationCounter counter;
        p.processBlock (buffer, midi);
        EXPECT_EQ (counter.count(), 0);
    }

    // Factor changes applied by the audio thread: x2, x4, back to x2 and off.
    long worst = 0;
    for (const auto& [enable, x4] : {std::pair{1.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}})
    {
        setParameter (p, ParamIDs::osEnable, enable);
        setParameter (p, ParamIDs::osX4, x4);
        AllocationCounter counter;
        p.processBlock (buffer, midi);
        worst = std::max (worst, counter.count());
    }
    RecordProperty ("allocationsInWorstOversamplingSwitchBlock", (int)worst);
    EXPECT_EQ (worst, 0);
}
