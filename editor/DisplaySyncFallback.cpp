#include "DisplaySyncFallback.h"

#include <utility>

DisplaySyncFallback::DisplaySyncFallback (juce::Component& windowToKeepPainted)
    : window (windowToKeepPainted)
    , vBlank (&windowToKeepPainted, [this] { vBlankArrived(); })
    , lastVBlankMs (juce::Time::getMillisecondCounter())
{
    startTimer (quietMilliseconds);
}

DisplaySyncFallback::~DisplaySyncFallback()
{
    stopTimer();
}

void DisplaySyncFallback::vBlankArrived()
{
    lastVBlankMs = juce::Time::getMillisecondCounter();
    standIn (false);
}

void DisplaySyncFallback::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    auto* peer = window.getPeer();

    // Off the screen there is nothing to paint; the quiet spell starts when it is shown.
    if (peer == nullptr)
    {
        lastVBlankMs = now;
        standIn (false);
        return;
    }

    if (!standingIn && now - lastVBlankMs < (juce::uint32)quietMilliseconds)
        return;

    standIn (true);
    // Hands the window's pending repaints to the system and paints them at once.
    peer->performAnyPendingRepaintsNow();
}

void DisplaySyncFallback::standIn (bool shouldStandIn)
{
    if (std::exchange (standingIn, shouldStandIn) == shouldStandIn)
        return;

    if (shouldStandIn)
        startTimerHz (repaintsPerSecond);
    else
        startTimer (quietMilliseconds);
}
