// A window keeps repainting whether or not its display signals vertical blanks: under wine the
// framework's Windows window gets none and would keep its first frame; on Linux and on Windows
// itself they come, and the fallback stays out of the way.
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

    int paints = 0;
    DisplaySyncFallback fallback{*this};
};

constexpr double waitMs = 3000.0;
} // namespace

TEST (DisplaySyncFallback, AWindowOnTheScreenPaintsEveryRepaint)
{
    if (!testutil::hasDisplay())
        GTEST_SKIP() << "no display to open a window on";
    testutil::tolerateXErrors();

    CountingWindow window;
    int vBlanks = 0;
    juce::VBlankAttachment countVBlanks (&window, [&] { ++vBlanks; });
    window.setBounds (100, 100, 160, 120);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (testutil::runMessagesUntil ([&] { return window.paints > 0; }, waitMs))
        << "the window was never painted";

    // Well after the fallback's quiet spell, and twice more, each repaint reaches the screen.
    for (const int afterMs : {2 * DisplaySyncFallback::quietMilliseconds, 0, 0})
    {
        testutil::runMessagesFor (afterMs);
        const auto before = window.paints;
        window.repaint();
        EXPECT_TRUE (testutil::runMessagesUntil ([&] { return window.paints > before; }, waitMs))
            << "a repaint was not painted (" << vBlanks << " vertical blanks so far)";
    }

    // It stands in exactly where no vertical blank comes.
    EXPECT_EQ (window.fallback.isStandingIn(), vBlanks == 0) << vBlanks << " vertical blanks";
}

TEST (DisplaySyncFallback, AWindowOffTheScreenLeavesItIdle)
{
    CountingWindow window;
    window.setBounds (0, 0, 160, 120);
    testutil::runMessagesFor (3 * DisplaySyncFallback::quietMilliseconds);
    EXPECT_FALSE (window.fallback.isStandingIn());
    EXPECT_EQ (window.paints, 0);
}
