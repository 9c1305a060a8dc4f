// The pedal's window as a Windows screen reader first meets it: UI Automation (the system's
// UIAutomationCore) asks the window for its provider and reads the root it is given, the pedal
// by its name. Wine's UI Automation (8.0) reads no further: walking from the root to its
// children waits, in wine's own threads, on the window's thread while that thread waits on
// them, and finding an element by its place on the screen is not implemented there; the
// controls beneath are read through the framework's interface (ScreenReaderViewTests).
#include "PedalOnScreen.h"

#if JUCE_WINDOWS
#include "UiAutomationReader.h"

#include <atomic>
#include <thread>

namespace
{
class UiAutomation : public wintest::PedalOnScreen
{
};
} // namespace

TEST_F (UiAutomation, FindsThePedalByItsName)
{
    std::string problem;
    uiareader::Element root;
    std::atomic<bool> done{false};
    std::thread screenReader (
        [&]
        {
            root = uiareader::readRoot (editor->getWindowHandle(), problem);
            done = true;
        });
    const auto answered = edtest::runMessagesUntil ([&] { return done.load(); }, 30000.0);
    screenReader.join();

    ASSERT_TRUE (answered) << "UI Automation got no answer from the window";
    ASSERT_TRUE (problem.empty()) << problem;
    EXPECT_EQ (root.name, "KolvaneTube");
    EXPECT_EQ (root.controlType, uiareader::groupControlType);
}
#endif
