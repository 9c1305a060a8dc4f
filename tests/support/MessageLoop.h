// Runs the message thread's queue as a host's event loop would: timers, asynchronous
// updates and window events are delivered meanwhile. Call on the message thread.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace testutil
{
inline void runMessagesFor (int milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the queue until done() holds or the time is up; says whether it held.
inline bool runMessagesUntil (const std::function<bool()>& done, double timeoutMs = 2000.0)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        runMessagesFor (2);
    }
    return true;
}
} // namespace testutil
