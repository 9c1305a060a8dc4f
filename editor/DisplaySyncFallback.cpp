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

    // Off the screen there is nothing to paint; the quiet spell starts when it is shown.
    if (window.getPeer() == nullptr)
    {
        lastVBlankMs = now;
        standIn (false);
        return;
    }

    if (!standingIn && now - lastVBlankMs < (juce::uint32)quietMilliseconds)
        return;

    standIn (true);
    // Hands the pending repaints to the system and paints them at once: this window's and those
    // of every other window of the program (menus, the Standalone's dialogs), which wait for the
    // same vertical blank.
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* each = juce::ComponentPeer::getPeer (i))
            each->performAnyPendingRepaintsNow();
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
