// The info card over the pedal's window: what it shows, its tabs and underline, that it
// swallows clicks on the dimmed margin, and that closing it, from its X or with the window,
// leaves nothing behind.
#include "EditorTestSupport.h"
#include "LibraryLicenceText.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "PluginInfoOverlay.h"
#include "PluginProcessor.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

namespace
{
using Editor = OstrelBrevikAudioProcessorEditor;
using Overlay = PluginInfoOverlay;

const auto accent = juce::Colour (Overlay::accentColour);
const juce::Rectangle<int> gainKnobBounds{13, 149, 107, 107};
const juce::Rectangle<int> infoButtonBounds{160, 20, 56, 22};

class InfoOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.reset (dynamic_cast<Editor*> (processor.createEditorIfNeeded()));
        // As a host's window would: only a visible window takes clicks.
        editor->setVisible (true);
    }
    void TearDown() override
    {
        editor.reset();
        // Whatever the test left queued runs with the window gone.
        edtest::runMessagesFor (20);
    }

    Overlay* overlay() { return edtest::firstChildOfType<Overlay> (*editor); }
    juce::TabbedComponent& tabsOf (Overlay& o)
    {
        return *edtest::firstChildOfType<juce::TabbedComponent> (o);
    }

    Overlay::ClosePathButton* closeButtonOf (Overlay& o)
    {
        for (auto* child : o.getChildren())
            if (child->getName() == "closePath")
                return dynamic_cast<Overlay::ClosePathButton*> (child);
        return nullptr;
    }

    Overlay& openOverlay()
    {
        editor->showInfoDialog();
        auto* open = overlay();
        jassert (open != nullptr);
        return *open;
    }

    // Where the accent-coloured underline lies across the tab bar, read from its pixels.
    static juce::Range<int> underlineSpan (juce::TabbedButtonBar& bar)
    {
        const auto image = edtest::paintComponent (bar);
        juce::Image strip = image.getClippedImage ({0, bar.getHeight() - 4, bar.getWidth(), 2});
        const auto found =
            edtest::boundsWhere (strip, [] (juce::Colour p) { return edtest::isNear (p, accent, 30); });
        return {found.getX(), found.getRight()};
    }

    OstrelBrevikAudioProcessor processor;
    edtest::EditorWindowPtr<Editor> editor;
};
} // namespace

TEST_F (InfoOverlay, OpensOverTheWholeWindowOnTheInfoTab)
{
    ASSERT_EQ (overlay(), nullptr);
    auto& open = openOverlay();
    EXPECT_EQ (open.getBounds(), editor->getLocalBounds());
    EXPECT_EQ (editor->getIndexOfChildComponent (&open), editor->getNumChildComponents() - 1)
        << "not in front";

    auto& tabs = tabsOf (open);
    EXPECT_EQ (tabs.getBounds(), juce::Rectangle<int> (60, 48, 600, 304));
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({"Info", "Library Licenses"}));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (tabs.getTabBarDepth(), 36);

    auto* details = tabs.getTabContentComponent (0);
    ASSERT_NE (details, nullptr);
    const auto width = details->getWidth();
    auto* name = edtest::childAt<juce::Label> (*details, {12, 12, width - 24, 22});
    auto* version = edtest::childAt<juce::Label> (*details, {12, 40, width - 24, 22});
    ASSERT_NE (name, nullptr);
    ASSERT_NE (version, nullptr);
    EXPECT_EQ (name->getText(), "KolvaneTube");
    EXPECT_EQ (name->findColour (juce::Label::textColourId), accent);
    EXPECT_TRUE (name->getFont().isBold());
    EXPECT_FLOAT_EQ (name->getFont().getHeight(), 18.0f);
    EXPECT_EQ (version->getText(), "Version : " OSTREL_PROJECT_VERSION);
    EXPECT_EQ (version->findColour (juce::Label::textColourId), juce::Colour (Overlay::darkTextColour));
    EXPECT_FLOAT_EQ (version->getFont().getHeight(), 13.0f);

    auto* close = closeButtonOf (open);
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (626, 44, 28, 28));
}

TEST_F (InfoOverlay, LibrariesTabHoldsTheLicenceTextReadOnly)
{
    auto& open = openOverlay();
    auto* page = tabsOf (open).getTabContentComponent (1);
    ASSERT_NE (page, nullptr);
    auto* text = edtest::firstChildOfType<juce::TextEditor> (*page);
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getBounds(), page->getLocalBounds().reduced (8));
    EXPECT_TRUE (text->isReadOnly());
    EXPECT_TRUE (text->isMultiLine());
    EXPECT_EQ (text->getText(),
               ostrel::editor::buildLibrariesText (ostrel::editor::libsodiumLicencePlaces()));
    EXPECT_TRUE (text->getText().startsWith ("Ostrel (MIT)\n\nMIT License\n\n"));
    EXPECT_EQ (text->getFont().getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (text->getFont().getHeight(), 14.0f);
    // The text view's own colours: the scroll bar thumb in the accent, selections in a pale accent.
    EXPECT_EQ (text->getLookAndFeel().findColour (juce::ScrollBar::thumbColourId), accent);
    EXPECT_EQ (text->getLookAndFeel().findColour (juce::TextEditor::highlightColourId),
               juce::Colour (Overlay::selectionColour));
}

TEST_F (InfoOverlay, DimsTheWindowAndDrawsALightCard)
{
    const auto before = editor->createComponentSnapshot (editor->getLocalBounds());
    openOverlay();
    const auto after = editor->createComponentSnapshot (editor->getLocalBounds());

    // Black at 60 percent over the pedal leaves 40 percent of each colour in the margin.
    for (const auto p : {juce::Point<int> (20, 200), {700, 380}, {360, 10}})
    {
        const auto base = before.getPixelAt (p.x, p.y);
        const auto dimmed = after.getPixelAt (p.x, p.y);
        EXPECT_NEAR (dimmed.getRed(), 0.4 * base.getRed(), 2.0) << p.toString();
        EXPECT_NEAR (dimmed.getGreen(), 0.4 * base.getGreen(), 2.0) << p.toString();
        EXPECT_NEAR (dimmed.getBlue(), 0.4 * base.getBlue(), 2.0) << p.toString();
    }
    EXPECT_TRUE (edtest::isNear (after.getPixelAt (400, 300), juce::Colour (Overlay::cardColour), 2));
    EXPECT_TRUE (edtest::isNear (after.getPixelAt (360, 36), juce::Colour (Overlay::lightBorderColour), 24));
}

TEST_F (InfoOverlay, UnderlineFollowsTheSelectedTabWithinATick)
{
    auto& open = openOverlay();
    auto& tabs = tabsOf (open);
    auto& bar = tabs.getTabbedButtonBar();
    auto* underline = edtest::firstChildOfType<Overlay::TabUnderlineOverlay> (bar);
    ASSERT_NE (underline, nullptr);
    EXPECT_EQ (underline->getBounds(), bar.getLocalBounds());

    const auto expectedUnder = [&bar] (int tab)
    {
        const auto button = bar.getTabButton (tab)->getBounds();
        return juce::Range<int> (button.getX() + 6, button.getRight() - 6);
    };
    EXPECT_EQ (underlineSpan (bar), expectedUnder (0));

    auto* counter = new edtest::RepaintCounter (*underline);
    underline->setCachedComponentImage (counter);
    counter->count = 0; // installing it asks for one repaint itself

    // While the selection stays, the poll repaints nothing.
    edtest::runMessagesFor (200);
    EXPECT_EQ (counter->count, 0);

    for (const int tab : {1, 0, 1})
    {
        const auto repaintsBefore = counter->count;
        bar.getTabButton (tab)->triggerClick();
        ASSERT_TRUE (edtest::runMessagesUntil ([&] { return tabs.getCurrentTabIndex() == tab; }));
        const auto changedAt = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (edtest::runMessagesUntil ([&] { return counter->count > repaintsBefore; }, 1000.0))
            << tab;
        // One 66 ms tick, with room for a busy machine.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - changedAt, 250.0) << tab;
        EXPECT_EQ (underline->getActiveIndex(), tab);
        EXPECT_EQ (underlineSpan (bar), expectedUnder (tab)) << tab;
    }

    const auto settled = counter->count;
    edtest::runMessagesFor (200);
    EXPECT_EQ (counter->count, settled);
    underline->setCachedComponentImage (nullptr);
}

TEST_F (InfoOverlay, ClicksOnTheDimmedMarginReachNothing)
{
    const auto gainBefore = testutil::parameterValue (processor, ParamIDs::gain);
    auto& open = openOverlay();

    // Over a knob, a lamp, the Info button and bare enclosure: the overlay itself takes the click.
    for (const auto p : {juce::Point<int> (30, 200), {40, 57}, {188, 31}, {700, 390}})
    {
        auto* target = editor->getComponentAt (p);
        EXPECT_EQ (target, &open) << p.toString();
        if (target == nullptr)
            continue;
        const auto local = target->getLocalPoint (editor.get(), p).toFloat();
        target->mouseDown (edtest::mouseEventAt (*target, local, local, false));
        target->mouseUp (edtest::mouseEventAt (*target, local, local, false));
    }
    edtest::runMessagesFor (30);

    EXPECT_EQ (overlay(), &open);
    EXPECT_FLOAT_EQ (testutil::parameterValue (processor, ParamIDs::gain), gainBefore);
}

TEST_F (InfoOverlay, StaysAboveTheInfoButtonWhenTheWindowLaysItselfOutAgain)
{
    auto& open = openOverlay();
    editor->resized();
    EXPECT_EQ (open.getBounds(), editor->getLocalBounds());
    EXPECT_EQ (editor->getComponentAt (infoButtonBounds.getCentre()), &open);
}

TEST_F (InfoOverlay, TheXClosesItAndTheControlsRespondAgain)
{
    auto& open = openOverlay();
    tabsOf (open).setCurrentTabIndex (1);
    juce::Component::SafePointer<Overlay> closed (&open);

    auto* close = closeButtonOf (open);
    ASSERT_NE (close, nullptr);
    close->triggerClick();
    ASSERT_TRUE (edtest::runMessagesUntil ([&] { return closed == nullptr; }));
    EXPECT_EQ (overlay(), nullptr);

    auto* gain = edtest::childAt<juce::Slider> (*editor, gainKnobBounds);
    EXPECT_EQ (editor->getComponentAt (gainKnobBounds.getCentre()), gain);
    auto* info = edtest::childAt<juce::TextButton> (*editor, infoButtonBounds);
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (editor->getComponentAt (infoButtonBounds.getCentre()), info);

    // Opening again builds a fresh card, on its first tab.
    info->triggerClick();
    ASSERT_TRUE (edtest::runMessagesUntil ([&] { return overlay() != nullptr; }));
    EXPECT_EQ (tabsOf (*overlay()).getCurrentTabIndex(), 0);
}

TEST_F (InfoOverlay, TheXWorksWhenTheWindowClosesRightAfterIt)
{
    auto& open = openOverlay();
    juce::Component::SafePointer<Overlay> closed (&open);
    auto* close = closeButtonOf (open);
    ASSERT_NE (close, nullptr);

    // The X's click leaves the window at once, but the card, whose button is still inside its
    // own click, lives on until that click has returned ...
    close->onClick();
    EXPECT_EQ (overlay(), nullptr);
    EXPECT_NE (closed, nullptr);
    // ... and the window may go before the card is finally destroyed.
    editor.reset();
    EXPECT_TRUE (edtest::runMessagesUntil ([&] { return closed == nullptr; }));
}

TEST_F (InfoOverlay, InfoButtonOrACallWhileOpenClosesIt)
{
    openOverlay();
    editor->showInfoDialog();
    EXPECT_EQ (overlay(), nullptr);
    editor->showInfoDialog();
    EXPECT_NE (overlay(), nullptr);
}

TEST_F (InfoOverlay, ClosingTheWindowWithTheCardOpenLeavesNothingBehind)
{
    auto& open = openOverlay();
    auto& bar = tabsOf (open).getTabbedButtonBar();
    juce::Component::SafePointer<Overlay> card (&open);
    juce::Component::SafePointer<juce::Component> underline (
        edtest::firstChildOfType<Overlay::TabUnderlineOverlay> (bar));
    ASSERT_NE (underline, nullptr);

    editor.reset();
    EXPECT_EQ (card, nullptr);
    EXPECT_EQ (underline, nullptr);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    // The underline's timer must not tick on anything that is gone.
    edtest::runMessagesFor (150);
}

//==============================================================================
struct CloseLookCase
{
    juce::Button::ButtonState state;
    juce::uint32 colour;
};

class CloseButtonLook : public ::testing::TestWithParam<CloseLookCase>
{
};

TEST_P (CloseButtonLook, IsAnXRightOfCentreInTheColourOfItsState)
{
    Overlay::ClosePathButton button ("closePath");
    button.setSize (28, 28);
    button.setState (GetParam().state);

    const auto image = edtest::paintComponent (button);
    const auto stroke = [] (juce::Colour p) { return p.getAlpha() > 200; };
    const auto centre = edtest::centroidWhere (image, stroke);
    EXPECT_NEAR (centre.x, 14.0 + 5.0, 0.5);
    EXPECT_NEAR (centre.y, 14.0, 0.5);
    EXPECT_NEAR (edtest::boundsWhere (image, stroke).getWidth(), 17, 1); // 16 across, plus the round caps

    // Where the two strokes cross, the colour is the state's.
    EXPECT_TRUE (edtest::isNear (image.getPixelAt (19, 14), juce::Colour (GetParam().colour), 10));
}

INSTANTIATE_TEST_SUITE_P (States, CloseButtonLook,
                          ::testing::Values (CloseLookCase{juce::Button::buttonNormal,
                                                           Overlay::darkTextColour},
                                             CloseLookCase{juce::Button::buttonOver, Overlay::accentColour},
                                             CloseLookCase{juce::Button::buttonDown, 0xffff0000}));
