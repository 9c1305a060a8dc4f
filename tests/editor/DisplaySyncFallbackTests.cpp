// The program's windows keep repainting whether or not the display signals vertical blanks:
// under wine the framework's Windows windows get none and would keep their first frame; on
// Linux and on Windows itself they come, and the fallback stays out of the way.
#include "Desktop.h"
#include "DisplaySyncFallback.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
// A small window that counts how often the system has it painted.
class CountingWindow : public juce::Component
{
public:
    CountingWindow() { setOpaque (true); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkred);
        ++paints;
    }

    // In the screen's bottom right corner, `place` windows from the right, away from the
    // windows other tests open at the top left.
    void show (int place)
    {
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        setBounds (screen.getRight() - 200 * (place + 1), screen.getBottom() - 160, 160, 120);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    int paints = 0;
};

// The plug-in's window, which keeps itself and the program's other windows painted.
class WindowWithFallback : public CountingWindow
{
public:
    DisplaySyncFallback fallback{*this};
};

constexpr double waitMs = 3000.0;
} // namespace

// The pedal's window and another of the program's windows (a menu, a dialog) on the screen.
TEST (DisplaySyncFallback, EveryWindowOnTheScreenPaintsEveryRepaint)
{
    if (!testutil::hasDisplay())
        GTEST_SKIP() << "no display to open a window on";
    testutil::tolerateXErrors();

    WindowWithFallback pedal;
    CountingWindow menu;
    int vBlanks = 0;
    juce::VBlankAttachment countVBlanks (&pedal, [&] { ++vBlanks; });
    pedal.show (0);
    menu.show (1);
    ASSERT_TRUE (testutil::runMessagesUntil ([&] { return pedal.paints > 0 && menu.paints > 0; }, waitMs))
        << "the windows were never painted";

    // Well after the fallback's quiet spell, and twice more, each repaint reaches the screen.
    for (const int afterMs : {2 * DisplaySyncFallback::quietMilliseconds, 0, 0})
    {
        testutil::runMessagesFor (afterMs);
        for (auto* window : {static_cast<CountingWindow*> (&pedal), &menu})
        {
            const auto before = window->paints;
            window->repaint();
            EXPECT_TRUE (testutil::runMessagesUntil ([&] { return window->paints > before; }, waitMs))
                << (window == &menu ? "the other window" : "the pedal's window")
                << ": a repaint was not painted (" << vBlanks << " vertical blanks so far)";
        }
    }

    // It stands in exactly where no vertical blank comes.
    EXPECT_EQ (pedal.fallback.isStandingIn(), vBlanks == 0) << vBlanks << " vertical blanks";
}

TEST (DisplaySyncFallback, AWindowOffTheScreenLeavesItIdle)
{
    WindowWithFallback window;
    window.setBounds (0, 0, 160, 120);
    testutil::runMessagesFor (3 * DisplaySyncFallback::quietMilliseconds);
    EXPECT_FALSE (window.fallback.isStandingIn());
    EXPECT_EQ (window.paints, 0);
}
