// The mark that shows where the keyboard is: it appears with the first key and goes with the
// next mouse click, so a player with a mouse sees the window exactly as before, pixel for
// pixel, whatever got focus under the mouse; and it reads on the pedal's orange and on the
// light card. And the keyboard reaches the pedal in the Standalone's window too.
#include "PedalOnScreen.h"

namespace
{
struct Contrast
{
    // The relative luminance and contrast ratio of the web's accessibility guidelines.
    static double luminance (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 value)
        {
            const auto v = value / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) +
               0.0722 * channel (c.getBlue());
    }

    static double ratio (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }
};

juce::Colour averageOver (const juce::Image& image, juce::Rectangle<int> area)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            r += p.getRed();
            g += p.getGreen();
            b += p.getBlue();
            ++n;
        }
    return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
}

// The bounding box of the pixels in which two pictures differ; empty if none do.
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    juce::Image difference (juce::Image::ARGB, a.getWidth(), a.getHeight(), true);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                difference.setPixelAt (x, y, juce::Colours::white);
    return edtest::boundsWhere (difference, edtest::isOpaque);
}

int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += edtest::isNear (image.getPixelAt (x, y), colour, 12) ? 1 : 0;
    return count;
}

const juce::Rectangle<int> gainKnob{13, 149, 107, 107};
const juce::Rectangle<int> boostSwitch{56, 45, 24, 24};
const juce::Rectangle<int> inputSwitch{75, 20, 24, 24};
const juce::Point<int> bareEnclosure{300, 320};
const juce::Point<int> infoButton{188, 31};
const juce::Point<int> closeButton{640, 58};
// Where the mouse rests between clicks: over no control, so nothing shows it hovering.
const juce::Point<int> restingPlace{710, 392};

class FocusMark : public wintest::PedalOnScreen
{
protected:
    juce::Image picture() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    // The window as a player who never touched the keyboard sees it at the same settings: a
    // twin window off screen, where nothing ever has the keyboard.
    juce::Image twinPicture (int cardTab = -1)
    {
        OstrelBrevikAudioProcessor twin;
        testutil::loadState (twin, testutil::saveState (processor));
        edtest::EditorWindowPtr<wintest::Editor> twinWindow (
            dynamic_cast<wintest::Editor*> (twin.createEditorIfNeeded()));
        if (cardTab >= 0)
        {
            twinWindow->showInfoDialog();
            if (auto* card = edtest::firstChildOfType<PluginInfoOverlay> (*twinWindow))
                edtest::firstChildOfType<juce::TabbedComponent> (*card)->setCurrentTabIndex (cardTab);
        }
        return twinWindow->createComponentSnapshot (twinWindow->getLocalBounds(), true, 1.0f);
    }

    void mouseTo (juce::Point<int> where, juce::ModifierKeys buttons = {})
    {
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where.toFloat(),
                                             buttons, juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation,
                                             juce::Time::currentTimeMillis());
    }

    // A click of the left button, as the platform delivers it, and the mouse moved aside.
    void click (juce::Point<int> where)
    {
        mouseTo (where);
        mouseTo (where, juce::ModifierKeys::leftButtonModifier);
        mouseTo (where);
        mouseTo (restingPlace);
        edtest::runMessagesFor (60); // past the next double-click and the card's underline tick
    }

    PluginInfoOverlay* card() { return edtest::firstChildOfType<PluginInfoOverlay> (*editor); }
};
} // namespace

TEST_F (FocusMark, AMouseUsersWindowIsTheSamePixelForPixel)
{
    mouseTo (restingPlace);
    settle();
    // Opened with the keyboard already on its first control, it looks as it always did.
    EXPECT_TRUE (edtest::imagesEqual (picture(), twinPicture()));

    // A click on a knob gives it the keyboard; nothing shows it.
    click (gainKnob.getCentre());
    EXPECT_EQ (focusedTitle(), "Gain");
    EXPECT_FLOAT_EQ (value (ParamIDs::gain), 6.0f);
    EXPECT_TRUE (edtest::imagesEqual (picture(), twinPicture()));

    click (boostSwitch.getCentre());
    EXPECT_EQ (focusedTitle(), "Boost");
    ASSERT_FLOAT_EQ (value (ParamIDs::boost), 1.0f);
    EXPECT_TRUE (edtest::imagesEqual (picture(), twinPicture()));

    click (infoButton);
    ASSERT_NE (card(), nullptr);
    EXPECT_TRUE (edtest::imagesEqual (picture(), twinPicture (0)));

    // A tab chosen with the mouse does not take the keyboard, so its text stays plain.
    auto& bar = edtest::firstChildOfType<juce::TabbedComponent> (*card())->getTabbedButtonBar();
    auto* librariesTab = bar.getTabButton (1);
    click (editor->getLocalArea (librariesTab, librariesTab->getLocalBounds()).getCentre());
    EXPECT_EQ (bar.getCurrentTabIndex(), 1);
    EXPECT_TRUE (edtest::imagesEqual (picture(), twinPicture (1)));

    click (closeButton);
    ASSERT_TRUE (edtest::runMessagesUntil ([this] { return card() == nullptr; }));
    EXPECT_TRUE (edtest::imagesEqual (picture(), twinPicture()));
}

// What a mouse user sees on a real screen is what the window repaints: the framework draws a
// repainted area anew, and a control redrawn for nothing can differ by a pixel along the edge
// of what was redrawn. The keyboard coming to or leaving a control, under the mouse, redraws it
// not at all.
TEST_F (FocusMark, TheKeyboardComingOrGoingUnderTheMouseRedrawsNoControl)
{
    mouseTo (restingPlace);
    settle();
    ASSERT_EQ (focusedTitle(), "Input");
    auto* input = edtest::childAt<juce::Component> (*editor, inputSwitch);
    auto* gain = edtest::childAt<juce::Component> (*editor, gainKnob);
    ASSERT_NE (input, nullptr);
    ASSERT_NE (gain, nullptr);
    auto* inputRepaints = new edtest::RepaintCounter (*input);
    auto* gainRepaints = new edtest::RepaintCounter (*gain);
    input->setCachedComponentImage (inputRepaints);
    gain->setCachedComponentImage (gainRepaints);
    inputRepaints->count = gainRepaints->count = 0;

    // A click in the middle of the Gain knob gives it the keyboard and turns nothing; the
    // knob is redrawn for the click, as it always was, the switch not at all.
    click (gainKnob.getCentre());
    EXPECT_EQ (focusedTitle(), "Gain");
    EXPECT_EQ (inputRepaints->count, 0) << "the switch was redrawn as the keyboard left it";

    // The keyboard handed over with no click, as the Standalone's window hands it over.
    inputRepaints->count = gainRepaints->count = 0;
    input->grabKeyboardFocus();
    settle();
    EXPECT_EQ (focusedTitle(), "Input");
    EXPECT_EQ (inputRepaints->count, 0) << "the switch was redrawn as the keyboard came to it";
    EXPECT_EQ (gainRepaints->count, 0) << "the knob was redrawn as the keyboard left it";

    input->setCachedComponentImage (nullptr);
    gain->setCachedComponentImage (nullptr);
}

TEST_F (FocusMark, AKeyShowsTheMarkAroundTheFocusedControlAndAClickHidesIt)
{
    mouseTo (restingPlace);
    settle();
    const auto plain = picture();

    press (juce::KeyPress::tabKey);
    ASSERT_EQ (focusedTitle(), "Boost");
    const auto marked = picture();
    const auto changed = differingArea (plain, marked);
    EXPECT_FALSE (changed.isEmpty()) << "no mark";
    EXPECT_TRUE (boostSwitch.expanded (10).contains (changed)) << changed.toString();
    EXPECT_GT (pixelsNear (marked, boostSwitch.expanded (10), juce::Colour (KeyboardFocus::markColour)), 40);

    // A click where there is no control: the keyboard stays on Boost, the mark goes.
    click (bareEnclosure);
    EXPECT_EQ (focusedTitle(), "Boost");
    EXPECT_TRUE (edtest::imagesEqual (picture(), plain));

    // The next key brings it back, on the control the key moved to.
    press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    ASSERT_EQ (focusedTitle(), "Input");
    const auto again = differingArea (plain, picture());
    EXPECT_FALSE (again.isEmpty());
    EXPECT_TRUE (inputSwitch.expanded (10).contains (again)) << again.toString();
}

TEST_F (FocusMark, ReadsOnThePedalsOrangeAndOnTheLightCard)
{
    mouseTo (restingPlace);
    settle();
    const auto plain = picture();
    tabTo ("Gain");
    const auto marked = picture();

    // On the enclosure around the knob, the yellow core stands out, and its dark edges do too.
    const auto orange = averageOver (plain, {gainKnob.getX() + 20, gainKnob.getBottom() + 2, 60, 3});
    EXPECT_GT (orange.getRed(), orange.getBlue() + 60) << orange.toString() << " is not the orange enclosure";
    EXPECT_GE (Contrast::ratio (juce::Colour (KeyboardFocus::markColour), orange), 3.0) << orange.toString();
    EXPECT_GE (Contrast::ratio (juce::Colour (KeyboardFocus::markEdgeColour), orange), 3.0)
        << orange.toString();
    EXPECT_GT (pixelsNear (marked, gainKnob.expanded (10), juce::Colour (KeyboardFocus::markColour)), 200);

    // On the card, around the tab the keyboard is on, the dark edges carry it.
    tabTo ("Info");
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (edtest::runMessagesUntil ([this] { return card() != nullptr; }));
    settle();
    press (juce::KeyPress::tabKey);
    ASSERT_EQ (focusedTitle(), "Info");
    auto* tab = focused();
    const auto tabArea = editor->getLocalArea (tab, tab->getLocalBounds());
    const auto onCard = picture();
    EXPECT_GE (Contrast::ratio (juce::Colour (KeyboardFocus::markEdgeColour),
                                juce::Colour (PluginInfoOverlay::cardColour)),
               3.0);
    EXPECT_GT (pixelsNear (onCard, tabArea.expanded (10), juce::Colour (KeyboardFocus::markEdgeColour)), 40);
    EXPECT_GT (pixelsNear (onCard, tabArea.expanded (10), juce::Colour (KeyboardFocus::markColour)), 40);
}

TEST_F (FocusMark, TheStandalonesWindowHandsTheKeyboardToThePedal)
{
    // The Standalone shows the pedal inside a window of its own, which takes the keyboard for
    // itself when it is activated; the pedal's first control must get it, as in a host. A
    // fresh window, which has never had the keyboard:
    editor.reset();
    editor.reset (dynamic_cast<wintest::Editor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    juce::DocumentWindow window ("KolvaneTube", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setContentNonOwned (editor.get(), true);
    window.addToDesktop();
    window.setVisible (true);
    window.toFront (true);
    EXPECT_TRUE (edtest::runMessagesUntil ([] { return focusedTitle() == "Input"; })) << focusedTitle();

    press (juce::KeyPress::tabKey);
    EXPECT_EQ (focusedTitle(), "Boost");
    window.clearContentComponent();
}
