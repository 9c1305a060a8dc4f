// Runs the message thread's queue for a while, as a host's event loop would: timers,
// asynchronous updates and window events are delivered. The framework's own timed loop
// (runDispatchLoopUntil) exists only with modal loops, which this build turns off, so
// this drives the platform's queue directly through the framework's dispatch function.
#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
// Defined by the framework's Linux message queue; declared there only in its sources.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testutil
{
inline void runMessagesFor (int milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    } while (std::chrono::steady_clock::now() < end);
}
} // namespace testutil
