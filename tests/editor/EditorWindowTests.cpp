// The pedal's window as the user and the host meet it: controls on their places, bound to
// their parameters both ways, lamps that follow their switches from the first frame, and a
// clean tear-down.
#include "EditorTestSupport.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Editor = OstrelBrevikAudioProcessorEditor;

class EditorWindow : public ::testing::Test
{
protected:
    ~EditorWindow() override { closeEditor(); }

    Editor& openEditor()
    {
        editor.reset (dynamic_cast<Editor*> (processor.createEditorIfNeeded()));
        jassert (editor != nullptr);
        return *editor;
    }

    void closeEditor() { editor.reset(); }

    float value (const char* id) { return testutil::parameterValue (processor, id); }
    void set (const char* id, float v) { testutil::setParameter (processor, id, v); }

    OstrelBrevikAudioProcessor processor;
    edtest::EditorWindowPtr<Editor> editor;
};

struct Control
{
    const char* id;
    juce::Rectangle<int> bounds;
};

const Control knobs[] = {
    {ParamIDs::gain, {13, 149, 107, 107}},  {ParamIDs::hp, {159, 149, 107, 107}},
    {ParamIDs::tone, {306, 149, 107, 107}}, {ParamIDs::drive, {452, 149, 107, 107}},
    {ParamIDs::out, {598, 149, 107, 107}},  {ParamIDs::temp, {463, 26, 77, 77}},
    {ParamIDs::volt, {616, 26, 77, 77}},
};

const Control switches[] = {
    {ParamIDs::instLine, {75, 20, 24, 24}},   {ParamIDs::boost, {56, 45, 24, 24}},
    {ParamIDs::tubeType, {75, 340, 24, 24}},  {ParamIDs::volt300, {410, 340, 24, 24}},
    {ParamIDs::osEnable, {555, 340, 24, 24}}, {ParamIDs::osX4, {651, 340, 24, 24}},
};

struct LampCase
{
    const char* id;
    juce::Rectangle<int> lamp;
};

const LampCase lamps[] = {
    {ParamIDs::boost, {28, 45, 24, 24}},
    {ParamIDs::volt300, {382, 340, 24, 24}},
    {ParamIDs::osEnable, {526, 340, 24, 24}},
};

const ParameterInfo& infoFor (const char* id)
{
    for (const auto& info : parameterTable)
        if (juce::String (info.id) == id)
            return info;
    jassertfalse;
    return parameterTable[0];
}
} // namespace

TEST_F (EditorWindow, IsAFixedWindowWithEveryControlOnItsPlace)
{
    auto& window = openEditor();
    EXPECT_EQ (window.getWidth(), 720);
    EXPECT_EQ (window.getHeight(), 400);
    EXPECT_FALSE (window.isResizable());

    for (const auto& knob : knobs)
    {
        auto* slider = edtest::childAt<juce::Slider> (window, knob.bounds);
        ASSERT_NE (slider, nullptr) << knob.id;
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::Rotary) << knob.id;
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox) << knob.id;
        EXPECT_TRUE (slider->isVisible()) << knob.id;
    }
    for (const auto& toggle : switches)
        EXPECT_NE (edtest::childAt<juce::ToggleButton> (window, toggle.bounds), nullptr) << toggle.id;
    for (const auto& lamp : lamps)
        EXPECT_NE (edtest::childAt<Editor::Led> (window, lamp.lamp), nullptr) << lamp.id;

    auto* info = edtest::childAt<juce::TextButton> (window, {160, 20, 56, 22});
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getButtonText(), "Info");
    EXPECT_FALSE (info->getClickingTogglesState());
}

TEST_F (EditorWindow, PaintsTheWholeWindowOpaque)
{
    auto& window = openEditor();
    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
}

class LampAtOpening : public EditorWindow, public ::testing::WithParamInterface<std::tuple<LampCase, bool>>
{
};

TEST_P (LampAtOpening, ShowsItsParameterBeforeAnyClick)
{
    const auto [lamp, on] = GetParam();
    set (lamp.id, on ? 1.0f : 0.0f);

    auto& window = openEditor();
    auto* led = edtest::childAt<Editor::Led> (window, lamp.lamp);
    ASSERT_NE (led, nullptr);
    EXPECT_EQ (led->isOn(), on) << lamp.id;
}

INSTANTIATE_TEST_SUITE_P (ThreeLamps, LampAtOpening,
                          ::testing::Combine (::testing::ValuesIn (lamps), ::testing::Bool()),
                          [] (const auto& info) {
                              return std::string (std::get<0> (info.param).id) +
                                     (std::get<1> (info.param) ? "On" : "Off");
                          });

TEST_F (EditorWindow, OversamplingLampFollowsTheParameterWithNoMouse)
{
    set (ParamIDs::osEnable, 0.0f);
    auto& window = openEditor();
    auto* led = edtest::childAt<Editor::Led> (window, {526, 340, 24, 24});
    ASSERT_NE (led, nullptr);
    const auto unlit = window.createComponentSnapshot (led->getBounds());

    set (ParamIDs::osEnable, 1.0f);
    EXPECT_TRUE (led->isOn());
    const auto lit = window.createComponentSnapshot (led->getBounds());
    EXPECT_FALSE (edtest::imagesEqual (lit, unlit)) << "the lamp's picture did not change";

    set (ParamIDs::osEnable, 0.0f);
    EXPECT_FALSE (led->isOn());
    EXPECT_TRUE (edtest::imagesEqual (window.createComponentSnapshot (led->getBounds()), unlit));

    // Host automation arrives on another thread; the lamp follows on the message thread.
    std::thread host ([this] { set (ParamIDs::osEnable, 1.0f); });
    host.join();
    EXPECT_TRUE (edtest::runMessagesUntil ([led] { return led->isOn(); }));
}

TEST_F (EditorWindow, EveryKnobMovesItsParameterAndFollowsIt)
{
    auto& window = openEditor();
    for (const auto& knob : knobs)
    {
        auto* slider = edtest::childAt<juce::Slider> (window, knob.bounds);
        ASSERT_NE (slider, nullptr) << knob.id;
        const auto& info = infoFor (knob.id);
        const auto span = info.maximum - info.minimum;

        EXPECT_DOUBLE_EQ (slider->getMinimum(), info.minimum) << knob.id;
        EXPECT_DOUBLE_EQ (slider->getMaximum(), info.maximum) << knob.id;

        const auto turnedTo = std::round ((info.minimum + 0.75f * span) * 100.0f) / 100.0f;
        slider->setValue (turnedTo, juce::sendNotificationSync);
        EXPECT_NEAR (value (knob.id), turnedTo, 1.0e-3f) << knob.id;

        const auto automatedTo = std::round ((info.minimum + 0.2f * span) * 100.0f) / 100.0f;
        set (knob.id, automatedTo);
        EXPECT_NEAR (slider->getValue(), automatedTo, 1.0e-3) << knob.id;
    }
}

TEST_F (EditorWindow, EverySwitchMovesItsParameterAndFollowsIt)
{
    auto& window = openEditor();
    for (const auto& toggle : switches)
    {
        auto* button = edtest::childAt<juce::ToggleButton> (window, toggle.bounds);
        ASSERT_NE (button, nullptr) << toggle.id;
        const auto wasOn = value (toggle.id) > 0.5f;
        EXPECT_EQ (button->getToggleState(), wasOn) << toggle.id;

        button->triggerClick();
        EXPECT_TRUE (edtest::runMessagesUntil ([&] { return (value (toggle.id) > 0.5f) != wasOn; }))
            << toggle.id;
        EXPECT_EQ (button->getToggleState(), !wasOn) << toggle.id;

        set (toggle.id, wasOn ? 1.0f : 0.0f);
        EXPECT_EQ (button->getToggleState(), wasOn) << toggle.id;
    }
}

TEST_F (EditorWindow, AClickOnASwitchWithALampLightsAndDarkensIt)
{
    auto& window = openEditor();
    for (const auto& lamp : lamps)
    {
        set (lamp.id, 0.0f);
        auto* led = edtest::childAt<Editor::Led> (window, lamp.lamp);
        juce::ToggleButton* button = nullptr;
        for (const auto& toggle : switches)
            if (juce::String (toggle.id) == lamp.id)
                button = edtest::childAt<juce::ToggleButton> (window, toggle.bounds);
        ASSERT_NE (led, nullptr);
        ASSERT_NE (button, nullptr);

        button->triggerClick();
        EXPECT_TRUE (edtest::runMessagesUntil ([led] { return led->isOn(); })) << lamp.id;
        button->triggerClick();
        EXPECT_TRUE (edtest::runMessagesUntil ([led] { return !led->isOn(); })) << lamp.id;
    }
}

TEST_F (EditorWindow, AKnobTurnsWithTheAngleOfTheMouseNotTheLengthOfTheDrag)
{
    auto& window = openEditor();
    auto* gain = edtest::childAt<juce::Slider> (window, knobs[0].bounds);
    ASSERT_NE (gain, nullptr);
    const auto centre = gain->getLocalBounds().toFloat().getCentre();

    // Where along its sweep the knob ends up after a drag from twelve o'clock to `offset`.
    const auto dragFromTopTo = [&] (juce::Point<float> offset)
    {
        const auto start = centre.translated (0.0f, -30.0f);
        gain->mouseDown (edtest::mouseEventAt (*gain, start, start, false));
        gain->mouseDrag (edtest::mouseEventAt (*gain, centre + offset, start, true));
        gain->mouseUp (edtest::mouseEventAt (*gain, centre + offset, start, true));
        return gain->valueToProportionOfLength (gain->getValue());
    };

    // The sweep runs 1.2 pi to 2.8 pi: twelve o'clock is its middle, three and nine o'clock
    // lie a quarter turn either side.
    const auto threeOClock = (2.5 - 1.2) / 1.6;
    const auto nineOClock = (1.5 - 1.2) / 1.6;

    EXPECT_NEAR (dragFromTopTo ({0.0f, -45.0f}), 0.5, 0.01);
    EXPECT_NEAR (dragFromTopTo ({20.0f, 0.0f}), threeOClock, 0.01);
    EXPECT_NEAR (dragFromTopTo ({45.0f, 0.0f}), threeOClock, 0.01);
    EXPECT_NEAR (dragFromTopTo ({-45.0f, 0.0f}), nineOClock, 0.01);
    EXPECT_NEAR (processor.apvts.getParameter (ParamIDs::gain)->getValue(),
                 gain->valueToProportionOfLength (gain->getValue()), 1.0e-3);
}

TEST_F (EditorWindow, ClosingTheWindowKeepsTheParametersAndReopensWithThem)
{
    set (ParamIDs::boost, 1.0f);
    set (ParamIDs::drive, 12.5f);
    openEditor();
    closeEditor();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_FLOAT_EQ (value (ParamIDs::boost), 1.0f);
    EXPECT_FLOAT_EQ (value (ParamIDs::drive), 12.5f);

    // Automation while the window is closed must not reach the destroyed controls.
    set (ParamIDs::boost, 0.0f);
    set (ParamIDs::drive, 4.0f);
    edtest::runMessagesFor (30);

    auto& window = openEditor();
    EXPECT_FALSE (edtest::childAt<Editor::Led> (window, lamps[0].lamp)->isOn());
    EXPECT_NEAR (edtest::childAt<juce::Slider> (window, {452, 149, 107, 107})->getValue(), 4.0, 1.0e-3);
}

// The printed label tapes must lie where the controls expect them: each knob above its name,
// each switch between or beside the tapes of its settings. Checked on the window's own
// background painting, where the tapes are the one flat dark brown.
TEST_F (EditorWindow, LabelTapesLieWhereTheControlsExpectThem)
{
    auto& window = openEditor();
    juce::Image background (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
    {
        juce::Graphics g (background);
        window.paint (g);
    }

    const auto tapeBrown = juce::Colour (51, 32, 1);
    const auto isTape = [&] (juce::Colour p) { return edtest::isNear (p, tapeBrown, 28); };
    const auto tapeShare = [&] (juce::Rectangle<int> area)
    {
        int tape = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                tape += isTape (background.getPixelAt (x, y)) ? 1 : 0;
        return (double)tape / (double)juce::jmax (1, area.getWidth() * area.getHeight());
    };

    if (tapeShare (background.getBounds()) < 0.01)
        GTEST_SKIP() << "the label picture is still a placeholder without tapes";

    // In window pixels (half the label picture's), a little inside each tape's edges since the
    // tapes sit slightly askew.
    struct Tape
    {
        const char* text;
        juce::Rectangle<int> area;
    };
    const Tape tapes[] = {
        {"KOLVANE TUBE", {57, 80, 268, 44}}, {"INST", {30, 22, 38, 19}},
        {"LINE", {105, 22, 38, 19}},         {"BOOST", {82, 48, 47, 19}},
        {"TEMPERATURE", {417, 94, 158, 32}}, {"BIAS", {620, 95, 58, 30}},
        {"GAIN", {37, 261, 57, 29}},         {"HIGHPASS", {155, 260, 116, 32}},
        {"TONE", {330, 261, 57, 29}},        {"DRIVE", {470, 261, 72, 29}},
        {"OUTPUT", {610, 260, 87, 31}},      {"HIGH", {30, 346, 38, 19}},
        {"LOW", {110, 347, 29, 19}},         {"UP 300V", {435, 341, 67, 19}},
        {"OS", {585, 342, 19, 19}},          {"X2", {627, 343, 19, 19}},
        {"X4", {680, 343, 19, 19}},
    };
    for (const auto& tape : tapes)
        EXPECT_GT (tapeShare (tape.area.reduced (3)), 0.35) << tape.text;
}
