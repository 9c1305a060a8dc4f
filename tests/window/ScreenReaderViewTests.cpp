// What a screen reader is given of the pedal's window, read through the framework's
// accessibility interface as the platform's screen-reader bridge reads it: every control in
// the order the panel reads, by its name, with its value and unit, the switches by the
// positions the panel prints; the info card on its own while it is open; and the host's own
// parameter texts untouched by all of it.
#include "AccessibilityTree.h"
#include "PedalOnScreen.h"

namespace
{
using ostrel::accessibility::Node;
using ostrel::accessibility::readTree;

struct Stop
{
    const char* role;
    const char* title;
    const char* value;
    const char* states; // without "focused", which moves
    const char* actions;
};

// The window at the pedal's defaults.
const Stop defaultStops[] = {
    {"toggle button", "Input", "Inst", "", "press, toggle"},
    {"toggle button", "Boost", "Off", "checkable", "press, toggle"},
    {"slider", "Temperature", u8"35 \u00b0C", "", ""},
    {"slider", "Bias", "9.0 V", "", ""},
    {"slider", "Gain", "6.0 dB", "", ""},
    {"slider", "High-pass", "80 Hz", "", ""},
    {"slider", "Tone", "0.50", "", ""},
    {"slider", "Drive", "3.0", "", ""},
    {"slider", "Output", "0.0 dB", "", ""},
    {"toggle button", "Tube type", "Low", "", "press, toggle"},
    {"toggle button", "Up 300 V", "On", "checkable, checked", "press, toggle"},
    {"toggle button", "Oversampling", "Off", "checkable", "press, toggle"},
    {"toggle button", "Oversampling factor", "X2", "", "press, toggle"},
    {"button", "Info", "", "", "press"},
};

juce::String statesOf (const Node& node)
{
    auto states = node.states;
    states.removeString ("focused");
    return states.joinIntoString (", ");
}

void expectStops (const std::vector<Node>& nodes, const Stop* stops, size_t count)
{
    ASSERT_EQ (nodes.size(), count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto& node = nodes[i];
        const auto& stop = stops[i];
        EXPECT_EQ (node.role, stop.role) << stop.title;
        EXPECT_EQ (node.title, juce::String::fromUTF8 (stop.title)) << i;
        EXPECT_EQ (node.value, juce::String::fromUTF8 (stop.value)) << stop.title;
        EXPECT_EQ (statesOf (node), stop.states) << stop.title;
        EXPECT_EQ (node.actions.joinIntoString (", "), stop.actions) << stop.title;
    }
}

// The nodes directly under the root.
std::vector<Node> topLevelNodes (juce::Component& window)
{
    std::vector<Node> nodes;
    for (const auto& node : readTree (*window.getAccessibilityHandler()))
        if (node.depth == 1)
            nodes.push_back (node);
    return nodes;
}

class ScreenReaderView : public wintest::PedalOnScreen
{
};
} // namespace

TEST_F (ScreenReaderView, NamesEveryControlWithItsValueInPanelOrderAndNoLamps)
{
    const auto tree = readTree (*editor->getAccessibilityHandler());
    ASSERT_FALSE (tree.empty());
    EXPECT_EQ (tree.front().role, "group");
    EXPECT_EQ (tree.front().title, "KolvaneTube");

    // Fourteen stops and nothing else: the three lamps repeat their switches.
    EXPECT_EQ (tree.size(), 1u + std::size (defaultStops));
    expectStops (topLevelNodes (*editor), defaultStops, std::size (defaultStops));

    // Each says what it can do: a knob's sweep, a switch's two positions.
    const auto nodes = topLevelNodes (*editor);
    EXPECT_EQ (nodes[4].help, "0.0 dB to 24.0 dB");
    EXPECT_EQ (nodes[2].help, juce::String::fromUTF8 (u8"15 \u00b0C to 75 \u00b0C"));
    EXPECT_EQ (nodes[9].help, "High / Low");
    EXPECT_EQ (nodes[0].help, "Inst / Line");
}

struct HeardValue
{
    const char* id;
    float value;
    const char* title;
    const char* heard;
    bool checked;
};

// Values the host sets, and what a listener then hears: units, the hundredths a value needs
// and no more, no "-0.0", and each switch position by its printed name.
const HeardValue heardValues[] = {
    {ParamIDs::gain, 0.0f, "Gain", "0.0 dB", false},
    {ParamIDs::gain, 24.0f, "Gain", "24.0 dB", false},
    {ParamIDs::gain, 6.25f, "Gain", "6.25 dB", false},
    {ParamIDs::out, -23.29f, "Output", "-23.29 dB", false},
    {ParamIDs::out, -0.001f, "Output", "0.0 dB", false},
    {ParamIDs::hp, 1200.0f, "High-pass", "1200 Hz", false},
    {ParamIDs::hp, 80.5f, "High-pass", "80.5 Hz", false},
    {ParamIDs::tone, 1.0f, "Tone", "1.00", false},
    {ParamIDs::drive, 17.0f, "Drive", "17.0", false},
    {ParamIDs::temp, 70.0f, "Temperature", u8"70 \u00b0C", false},
    {ParamIDs::volt, 4.5f, "Bias", "4.5 V", false},
    {ParamIDs::instLine, 1.0f, "Input", "Line", false},
    {ParamIDs::tubeType, 0.0f, "Tube type", "High", false},
    {ParamIDs::osX4, 1.0f, "Oversampling factor", "X4", false},
    {ParamIDs::boost, 1.0f, "Boost", "On", true},
    {ParamIDs::volt300, 0.0f, "Up 300 V", "Off", false},
    {ParamIDs::osEnable, 1.0f, "Oversampling", "On", true},
};

TEST_F (ScreenReaderView, ValuesFollowTheHostInUnitsAndPrintedPositions)
{
    for (const auto& heard : heardValues)
    {
        testutil::setParameter (processor, heard.id, heard.value);
        bool found = false;
        for (const auto& node : topLevelNodes (*editor))
            if (node.title == heard.title)
            {
                found = true;
                EXPECT_EQ (node.value, juce::String::fromUTF8 (heard.heard))
                    << heard.id << " at " << heard.value;
                EXPECT_EQ (node.states.contains ("checked"), heard.checked) << heard.id;
            }
        EXPECT_TRUE (found) << heard.title;
    }
}

TEST_F (ScreenReaderView, TheHostKeepsTheFrameworksParameterTexts)
{
    // The window speaks in units, but what a host shows for a parameter is the parameter's
    // own text, the framework's default: the number, or Off and On.
    const std::pair<const char*, const char*> hostTexts[] = {
        {ParamIDs::gain, "6.00"}, {ParamIDs::hp, "80.00"},    {ParamIDs::temp, "35.00"},
        {ParamIDs::volt, "9.00"}, {ParamIDs::tubeType, "On"}, {ParamIDs::osX4, "Off"},
    };
    for (const auto& [id, text] : hostTexts)
    {
        auto& parameter = testutil::parameter (processor, id);
        EXPECT_EQ (parameter.getText (parameter.getValue(), 100), text) << id;
        EXPECT_EQ (parameter.getLabel(), "") << id;
    }
}

TEST_F (ScreenReaderView, TheOpenCardStandsAloneWithItsTabsTextsAndClose)
{
    tabTo ("Info");
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (edtest::runMessagesUntil (
        [this] { return edtest::firstChildOfType<PluginInfoOverlay> (*editor) != nullptr; }));

    // The pedal's controls beneath the card are out of reach for the mouse and the listener alike.
    const auto top = topLevelNodes (*editor);
    ASSERT_EQ (top.size(), 1u);
    EXPECT_EQ (top[0].role, "group");
    EXPECT_EQ (top[0].title, "KolvaneTube info");

    const auto describeCard = [this]
    {
        juce::StringArray lines;
        for (const auto& node : readTree (*editor->getAccessibilityHandler()))
            if (node.depth >= 2)
                lines.add (juce::String (node.depth) + " " + node.role + " \"" + node.title + "\" " +
                           statesOf (node));
        return lines;
    };
    EXPECT_EQ (describeCard(),
               juce::StringArray ({"2 button \"Close\" ", "2 group \"\" ",
                                   "3 radio button \"Info\" checkable, checked",
                                   "3 radio button \"Library Licenses\" checkable",
                                   "2 label \"KolvaneTube\" ", "2 label \"Version : 1.0.0\" "}));

    tabTo ("Library Licenses");
    pressSpace();
    const auto lines = describeCard();
    EXPECT_TRUE (lines.contains ("3 radio button \"Library Licenses\" checkable, checked"))
        << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("2 static text \"License texts\" ")) << lines.joinIntoString ("\n");

    // The licence text itself, as a screen reader reads it through the text interface.
    press (juce::KeyPress::tabKey);
    ASSERT_EQ (focusedTitle(), "License texts");
    auto* text = dynamic_cast<juce::TextEditor*> (focused());
    ASSERT_NE (text, nullptr);
    auto* reading = handlerOf (*text).getTextInterface();
    ASSERT_NE (reading, nullptr);
    EXPECT_TRUE (
        reading->getText ({0, reading->getTotalNumCharacters()}).startsWith ("Ostrel (MIT)\n\nMIT License"));

    press (juce::KeyPress::escapeKey);
    expectStops (topLevelNodes (*editor), defaultStops, std::size (defaultStops));
}
