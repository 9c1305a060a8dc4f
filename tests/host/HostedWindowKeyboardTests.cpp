// The built VST3 bundle's window played from the keyboard in a host: the host opens the
// plug-in's editor on a screen, the keys go to the plug-in's own native window through the
// platform, and the host, listening to its parameters as a DAW does, must see each change as
// one gesture (the plug-in's begin, perform and end of an edit) with the value it shows.
#include "BundleUnderTest.h"
#include "Desktop.h"
#include "MessageLoop.h"
#include "NativeKeyboard.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

namespace
{
using nativekeys::Key;

// What the host hears, by the parameters' names: "begin Gain", "change Gain", "end Gain".
class HostListening : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostListening (juce::AudioProcessor& pluginToHear)
        : plugin (pluginToHear)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }

    ~HostListening() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }

    juce::StringArray take()
    {
        auto taken = events;
        events.clear();
        return taken;
    }

private:
    juce::String nameOf (int index) const { return plugin.getParameters()[index]->getName (100); }

    void parameterValueChanged (int index, float) override { events.add ("change " + nameOf (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.add ((starting ? "begin " : "end ") + nameOf (index));
    }

    juce::AudioProcessor& plugin;
    juce::StringArray events;
};

juce::StringArray gesture (const juce::String& name)
{
    return {"begin " + name, "change " + name, "end " + name};
}

class HostedWindowKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (testutil::hasDisplay()) << "needs a display: run under xvfb-run";
        testutil::tolerateXErrors();

        juce::String error;
        plugin = host.instantiate (bundleUnderTest(), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;

        window.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        testutil::showAsAHostDoes (*window);

        // The plug-in puts its own window into the host's once the host's is on screen.
        ASSERT_TRUE (testutil::runMessagesUntil (
            [this]
            { return (pluginWindow = nativekeys::innermostWindowOf (window->getWindowHandle())) != nullptr; },
            5000.0));
        testutil::runMessagesFor (200);
        nativekeys::giveKeyboardTo (pluginWindow);
        testutil::runMessagesFor (200);
        listening = std::make_unique<HostListening> (*plugin);
    }

    void TearDown() override
    {
        listening.reset();
        window.reset();
        testutil::runMessagesFor (50);
        plugin.reset();
    }

    void press (Key key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            nativekeys::press (pluginWindow, key);
            testutil::runMessagesFor (60);
        }
    }

    juce::String hostText (const char* name)
    {
        auto* parameter = parameterNamed (*plugin, name);
        return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String ("(none)");
    }

    Vst3Host host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    void* pluginWindow = nullptr;
    std::unique_ptr<HostListening> listening;
};
} // namespace

TEST_F (HostedWindowKeyboard, EachKeyChangeReachesTheHostAsOneGesture)
{
    // The keyboard lands on the panel's first control, the input switch; four Tabs on is Gain.
    press (Key::tab, 4);
    EXPECT_TRUE (listening->take().isEmpty()) << "moving around changed something";

    press (Key::pageUp);
    EXPECT_EQ (listening->take(), gesture ("Gain"));
    EXPECT_EQ (hostText ("Gain"), "7.00");

    press (Key::right);
    EXPECT_EQ (listening->take(), gesture ("Gain"));
    EXPECT_EQ (hostText ("Gain"), "7.10");

    press (Key::end);
    press (Key::up); // at its end: nothing for the host
    EXPECT_EQ (listening->take(), gesture ("Gain"));
    EXPECT_EQ (hostText ("Gain"), "24.00");

    // On to the tube switch, five stops further, and flipped with Space and back with Return.
    press (Key::tab, 5);
    press (Key::space);
    EXPECT_EQ (listening->take(), gesture ("Tube Type"));
    EXPECT_EQ (hostText ("Tube Type"), "Off");
    press (Key::enter);
    EXPECT_EQ (listening->take(), gesture ("Tube Type"));
    EXPECT_EQ (hostText ("Tube Type"), "On");
}
