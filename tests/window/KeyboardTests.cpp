// The pedal played from the keyboard alone, keys pressed in the real window: Tab and Shift-Tab
// go through the panel in reading order, the keys turn the knobs and flip the switches as a
// listener hears it, the info card opens, goes round and closes, and every change reaches
// the host as the one gesture a mouse change is, one undo step and one automation write.
#include "FactoryPresetTable.h"
#include "PedalOnScreen.h"

#include <algorithm>

namespace
{
using Keys = juce::KeyPress;

const juce::StringArray panelOrder{
    "Input", "Boost",  "Temperature", "Bias",     "Gain",         "High-pass",           "Tone",
    "Drive", "Output", "Tube type",   "Up 300 V", "Oversampling", "Oversampling factor", "Info"};

// Each knob's keys in its own units: an arrow, Page Up or Down.
struct KnobKeys
{
    const char* title;
    const char* id;
    double small;
    double large;
};

const KnobKeys knobKeys[] = {
    {"Gain", ParamIDs::gain, 0.1, 1.0},  {"High-pass", ParamIDs::hp, 5.0, 50.0},
    {"Tone", ParamIDs::tone, 0.01, 0.1}, {"Drive", ParamIDs::drive, 0.1, 1.0},
    {"Output", ParamIDs::out, 0.1, 1.0}, {"Temperature", ParamIDs::temp, 1.0, 5.0},
    {"Bias", ParamIDs::volt, 0.1, 1.0},
};

const std::pair<const char*, const char*> switchTitles[] = {
    {"Input", ParamIDs::instLine},        {"Boost", ParamIDs::boost},
    {"Tube type", ParamIDs::tubeType},    {"Up 300 V", ParamIDs::volt300},
    {"Oversampling", ParamIDs::osEnable}, {"Oversampling factor", ParamIDs::osX4},
};

class Keyboard : public wintest::PedalOnScreen
{
protected:
    PluginInfoOverlay* card() { return edtest::firstChildOfType<PluginInfoOverlay> (*editor); }

    void openCardFromTheKeyboard()
    {
        tabTo ("Info");
        press (Keys::returnKey);
        ASSERT_TRUE (edtest::runMessagesUntil ([this] { return card() != nullptr; }));
        settle();
    }
};
} // namespace

TEST_F (Keyboard, TabAndShiftTabGoThroughThePanelInReadingOrderAndRoundAgain)
{
    // The window opens with the keyboard on its first control, as a dialog does.
    EXPECT_EQ (focusedTitle(), panelOrder[0]);

    juce::StringArray forwards{focusedTitle()}, backwards{focusedTitle()};
    for (int i = 0; i < panelOrder.size(); ++i)
    {
        press (Keys::tabKey);
        forwards.add (focusedTitle());
    }
    for (int i = 0; i < panelOrder.size(); ++i)
    {
        press (Keys::tabKey, juce::ModifierKeys::shiftModifier);
        backwards.insert (0, focusedTitle());
    }

    auto expected = panelOrder;
    expected.add (panelOrder[0]); // and round to the first again
    EXPECT_EQ (forwards, expected);
    EXPECT_EQ (backwards, expected);
    EXPECT_TRUE (host.take().isEmpty()) << "moving around changed something";
}

struct KnobKey
{
    const char* title;
    float from;
    int key;
    int modifiers;
    float to; // where it ends up; `from` when the key may not move it
    const char* heard;
};

// From a value on the steps and from one between them, every key a knob answers, at its ends
// too, and the host's and the system's shortcuts passed by.
const KnobKey knobKeyCases[] = {
    {"Gain", 6.0f, Keys::upKey, 0, 6.1f, "6.1 dB"},
    {"Gain", 6.0f, Keys::rightKey, 0, 6.1f, "6.1 dB"},
    {"Gain", 6.0f, Keys::downKey, 0, 5.9f, "5.9 dB"},
    {"Gain", 6.0f, Keys::leftKey, 0, 5.9f, "5.9 dB"},
    {"Gain", 6.0f, Keys::upKey, juce::ModifierKeys::shiftModifier, 6.01f, "6.01 dB"},
    {"Gain", 6.0f, Keys::leftKey, juce::ModifierKeys::shiftModifier, 5.99f, "5.99 dB"},
    {"Gain", 6.0f, Keys::pageUpKey, 0, 7.0f, "7.0 dB"},
    {"Gain", 6.0f, Keys::pageDownKey, 0, 5.0f, "5.0 dB"},
    {"Gain", 6.0f, Keys::homeKey, 0, 0.0f, "0.0 dB"},
    {"Gain", 6.0f, Keys::endKey, 0, 24.0f, "24.0 dB"},
    {"Gain", 6.37f, Keys::upKey, 0, 6.4f, "6.4 dB"},
    {"Gain", 6.37f, Keys::downKey, 0, 6.3f, "6.3 dB"},
    {"Gain", 6.37f, Keys::pageUpKey, 0, 7.0f, "7.0 dB"},
    {"Gain", 6.37f, Keys::pageDownKey, 0, 6.0f, "6.0 dB"},
    {"Gain", 24.0f, Keys::upKey, 0, 24.0f, "24.0 dB"},
    {"Gain", 23.5f, Keys::pageUpKey, 0, 24.0f, "24.0 dB"},
    {"Gain", 0.0f, Keys::homeKey, 0, 0.0f, "0.0 dB"},
    {"Gain", 6.0f, Keys::upKey, juce::ModifierKeys::commandModifier, 6.0f, "6.0 dB"},
    {"Gain", 6.0f, Keys::upKey, juce::ModifierKeys::altModifier, 6.0f, "6.0 dB"},
    {"Gain", 6.0f, Keys::pageUpKey, juce::ModifierKeys::shiftModifier, 6.0f, "6.0 dB"},
    {"High-pass", 80.0f, Keys::pageUpKey, 0, 100.0f, "100 Hz"},
    {"High-pass", 80.0f, Keys::pageDownKey, 0, 50.0f, "50 Hz"},
    {"High-pass", 40.0f, Keys::pageDownKey, 0, 20.0f, "20 Hz"},
    {"High-pass", 80.0f, Keys::upKey, 0, 85.0f, "85 Hz"},
    {"High-pass", 1200.0f, Keys::endKey, 0, 1200.0f, "1200 Hz"},
    {"Tone", 0.5f, Keys::upKey, 0, 0.51f, "0.51"},
    {"Tone", 0.5f, Keys::pageDownKey, 0, 0.4f, "0.40"},
    {"Drive", 3.0f, Keys::pageUpKey, 0, 4.0f, "4.0"},
    {"Output", 0.0f, Keys::downKey, 0, -0.1f, "-0.1 dB"},
    {"Output", -17.33f, Keys::upKey, 0, -17.3f, "-17.3 dB"},
    {"Output", -17.33f, Keys::downKey, 0, -17.4f, "-17.4 dB"},
    {"Output", -23.5f, Keys::pageDownKey, 0, -24.0f, "-24.0 dB"},
    {"Temperature", 35.0f, Keys::upKey, 0, 36.0f, u8"36 \u00b0C"},
    {"Temperature", 35.0f, Keys::pageUpKey, 0, 40.0f, u8"40 \u00b0C"},
    {"Temperature", 35.0f, Keys::homeKey, 0, 15.0f, u8"15 \u00b0C"},
    {"Bias", 9.0f, Keys::downKey, juce::ModifierKeys::shiftModifier, 8.99f, "8.99 V"},
    {"Bias", 9.0f, Keys::pageDownKey, 0, 8.0f, "8.0 V"},
    {"Bias", 9.0f, Keys::endKey, 0, 18.0f, "18.0 V"},
};

namespace
{
std::string describe (const KnobKey& c)
{
    return juce::String (c.title).toStdString() + " from " + std::to_string (c.from) + ", key " +
           juce::KeyPress (c.key, juce::ModifierKeys (c.modifiers), 0).getTextDescription().toStdString();
}

const char* idOfKnob (const juce::String& title)
{
    for (const auto& knob : knobKeys)
        if (title == knob.title)
            return knob.id;
    return nullptr;
}
} // namespace

TEST_F (Keyboard, EachKnobKeyTurnsTheKnobAsOneGestureAndSaysTheNewValue)
{
    for (const auto& c : knobKeyCases)
    {
        SCOPED_TRACE (describe (c));
        const auto* id = idOfKnob (c.title);
        ASSERT_NE (id, nullptr);

        testutil::setParameter (processor, id, c.from);
        tabTo (c.title);
        host.take();

        auto* knob = focused();
        press (c.key, juce::ModifierKeys (c.modifiers));

        EXPECT_NEAR (value (id), c.to, 1.0e-4f);
        EXPECT_EQ (spokenValue (*knob), juce::String::fromUTF8 (c.heard));
        const auto moved = std::abs (c.to - c.from) > 1.0e-4f;
        EXPECT_EQ (host.take(), moved ? wintest::HostRecord::gesture (id) : juce::StringArray())
            << "a change must reach the host as one begin, one change and one end; no change, nothing";
        EXPECT_EQ (focused(), knob) << "the knob must keep the key, not pass it on";
    }
}

TEST_F (Keyboard, EveryKnobTurnsInItsOwnStepsAndReachesBothEnds)
{
    for (const auto& knob : knobKeys)
    {
        const auto& info = testutil::parameter (processor, knob.id).getNormalisableRange();
        tabTo (knob.title);
        press (Keys::homeKey);
        EXPECT_FLOAT_EQ (value (knob.id), info.start) << knob.title;
        press (Keys::pageUpKey);
        press (Keys::upKey);
        // From the bottom, on to the next multiple of the large step, then one small step.
        const auto afterPageUp = std::floor (info.start / knob.large + 1.0e-6) * knob.large + knob.large;
        EXPECT_NEAR (value (knob.id), afterPageUp + knob.small, 1.0e-4) << knob.title;
        press (Keys::endKey);
        EXPECT_FLOAT_EQ (value (knob.id), info.end) << knob.title;

        host.take();
        press (Keys::upKey);
        EXPECT_TRUE (host.take().isEmpty()) << knob.title << ": a knob at its end sends nothing";
    }
}

TEST_F (Keyboard, SpaceAndReturnFlipEachSwitchAsOneGestureAndSayTheNewPosition)
{
    for (const auto& switchTitle : switchTitles)
    {
        const auto* title = switchTitle.first;
        const auto* id = switchTitle.second;
        tabTo (title);
        auto* theSwitch = focused();
        const auto before = spokenValue (*theSwitch);
        const auto wasOn = value (id) > 0.5f;
        host.take();

        pressSpace();
        ASSERT_TRUE (edtest::runMessagesUntil ([&] { return (value (id) > 0.5f) != wasOn; })) << title;
        EXPECT_EQ (host.take(), wintest::HostRecord::gesture (id)) << title;
        EXPECT_NE (spokenValue (*theSwitch), before) << title;

        press (Keys::returnKey);
        ASSERT_TRUE (edtest::runMessagesUntil ([&] { return (value (id) > 0.5f) == wasOn; })) << title;
        EXPECT_EQ (host.take(), wintest::HostRecord::gesture (id)) << title;
        EXPECT_EQ (spokenValue (*theSwitch), before) << title;
        EXPECT_EQ (focused(), theSwitch) << title;
    }
}

TEST_F (Keyboard, TheLampsFollowTheirSwitchesFlippedByKey)
{
    tabTo ("Boost");
    pressSpace();
    ASSERT_TRUE (edtest::runMessagesUntil ([this] { return value (ParamIDs::boost) > 0.5f; }));
    auto* lamp = edtest::childAt<wintest::Editor::Led> (*editor, {28, 45, 24, 24});
    ASSERT_NE (lamp, nullptr);
    EXPECT_TRUE (lamp->isOn());
}

TEST_F (Keyboard, TheCardOpensGoesRoundItselfAndClosesBackToInfo)
{
    openCardFromTheKeyboard();
    EXPECT_EQ (focusedTitle(), "Close") << "the card opens with the keyboard on its X";

    // Round the card alone: the pedal beneath is out of reach.
    juce::StringArray round;
    for (int i = 0; i < 4; ++i)
    {
        press (Keys::tabKey);
        round.add (focusedTitle());
    }
    EXPECT_EQ (round, juce::StringArray ({"Info", "Library Licenses", "Close", "Info"}));

    // The arrows move between the tabs, selecting each; Tab then reaches the licence text.
    ASSERT_NE (card(), nullptr);
    auto& tabs = *edtest::firstChildOfType<juce::TabbedComponent> (*card());
    press (Keys::rightKey);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 1);
    EXPECT_EQ (focusedTitle(), "Library Licenses");
    press (Keys::tabKey);
    EXPECT_EQ (focusedTitle(), "License texts");
    press (Keys::tabKey, juce::ModifierKeys::shiftModifier);
    press (Keys::leftKey);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (focusedTitle(), "Info");
    // Space and Return select the tab they are on, and the keyboard stays there.
    press (Keys::tabKey);
    pressSpace();
    EXPECT_TRUE (edtest::runMessagesUntil ([&] { return tabs.getCurrentTabIndex() == 1; }));
    EXPECT_EQ (focusedTitle(), "Library Licenses");
    press (Keys::tabKey, juce::ModifierKeys::shiftModifier);
    press (Keys::returnKey);
    EXPECT_TRUE (edtest::runMessagesUntil ([&] { return tabs.getCurrentTabIndex() == 0; }));
    EXPECT_EQ (focusedTitle(), "Info");

    // Escape closes it from anywhere on it, and the keyboard is back on Info.
    press (Keys::escapeKey);
    EXPECT_EQ (card(), nullptr);
    EXPECT_EQ (focusedTitle(), "Info");
    EXPECT_TRUE (host.take().isEmpty());
}

TEST_F (Keyboard, SpaceOrReturnOnTheCloseButtonClosesTheCard)
{
    for (const auto closeKey : {Keys (Keys::spaceKey, {}, ' '), Keys (Keys::returnKey)})
    {
        openCardFromTheKeyboard();
        ASSERT_EQ (focusedTitle(), "Close");
        press (closeKey);
        ASSERT_TRUE (edtest::runMessagesUntil ([this] { return card() == nullptr; }));
        EXPECT_EQ (focusedTitle(), "Info");
    }
    // Space on Info opens it too.
    pressSpace();
    EXPECT_TRUE (edtest::runMessagesUntil ([this] { return card() != nullptr; }));
}

// A player who cannot use a mouse sets the pedal from its defaults to each factory preset,
// listening to the values as a screen reader reads them and pressing keys only.
class PresetByKeyboard : public Keyboard, public ::testing::WithParamInterface<size_t>
{
protected:
    void turnByKeys (const KnobKeys& knob, float target)
    {
        tabTo (knob.title);
        auto* reading = handlerOf (*focused()).getValueInterface();
        ASSERT_NE (reading, nullptr);

        for (int presses = 0; presses < 200; ++presses)
        {
            const auto gap = target - reading->getCurrentValue();
            if (std::abs (gap) < 0.005)
                return;
            const auto up = gap > 0.0;
            if (std::abs (gap) >= knob.large - 1.0e-6)
                press (up ? Keys::pageUpKey : Keys::pageDownKey);
            else if (std::abs (gap) >= knob.small - 1.0e-6)
                press (up ? Keys::upKey : Keys::downKey);
            else
                press (up ? Keys::upKey : Keys::downKey, juce::ModifierKeys::shiftModifier);
            ASSERT_EQ (host.take(), wintest::HostRecord::gesture (knob.id)) << knob.title;
        }
        FAIL() << knob.title << " did not reach " << target;
    }

    void flipByKeys (const char* title, const char* id, bool on)
    {
        tabTo (title);
        if ((value (id) > 0.5f) == on)
            return;
        pressSpace();
        ASSERT_TRUE (edtest::runMessagesUntil ([&] { return (value (id) > 0.5f) == on; })) << title;
        ASSERT_EQ (host.take(), wintest::HostRecord::gesture (id)) << title;
    }
};

TEST_P (PresetByKeyboard, ReachesThePresetsSettingsFromTheDefaults)
{
    const auto& preset = FactoryPresetTable::builtIn().presets().at (GetParam());
    host.take();

    for (const auto& knob : knobKeys)
        turnByKeys (knob, preset.valueOf (knob.id));
    for (const auto& [title, id] : switchTitles)
        flipByKeys (title, id, preset.valueOf (id) > 0.5f);

    for (const auto& info : parameterTable)
        EXPECT_NEAR (value (info.id), preset.valueOf (info.id), 1.0e-4f) << preset.name << ": " << info.id;
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, PresetByKeyboard,
                          ::testing::Range<size_t> (0, FactoryPresetTable::builtIn().presets().size()),
                          [] (const auto& test)
                          {
                              auto name = FactoryPresetTable::builtIn().presets()[test.param].id;
                              std::replace (name.begin(), name.end(), '-', '_');
                              return name;
                          });
