#include "PluginInfoOverlay.h"

namespace
{
constexpr int tabBarDepth = 36;
constexpr int underlineTimerIntervalMs = 66; // fifteen polls a second
constexpr const char* closeButtonName = "closePath";

// A tab as a screen reader meets it: one of a set, checked while its page is shown.
class TabAccessibility : public juce::AccessibilityHandler
{
public:
    explicit TabAccessibility (juce::TabBarButton& tabToWrap)
        : juce::AccessibilityHandler (
              tabToWrap, juce::AccessibilityRole::radioButton,
              juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                      [&tabToWrap] { tabToWrap.triggerClick(); }))
        , tab (tabToWrap)
    {
    }

    juce::String getTitle() const override { return tab.getButtonText(); }

    juce::AccessibleState getCurrentState() const override
    {
        const auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return tab.isFrontTab() ? state.withChecked() : state;
    }

private:
    juce::TabBarButton& tab;
};
} // namespace

//==============================================================================
PluginInfoOverlay::DetailsComponent::DetailsComponent (const Info& info)
{
    nameLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 18.0f, juce::Font::bold));
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (accentColour));
    nameLabel.setText (info.productName, juce::dontSendNotification);
    addAndMakeVisible (nameLabel);

    versionLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::plain));
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (darkTextColour));
    versionLabel.setJustificationType (juce::Justification::centredLeft);
    versionLabel.setText ("Version : " + info.version, juce::dontSendNotification);
    addAndMakeVisible (versionLabel);
}

std::unique_ptr<juce::AccessibilityHandler> PluginInfoOverlay::DetailsComponent::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

void PluginInfoOverlay::DetailsComponent::resized()
{
    auto area = getLocalBounds().reduced (12);
    nameLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (6);
    versionLabel.setBounds (area.removeFromTop (22));
}

//==============================================================================
PluginInfoOverlay::LibsComponent::LibsComponent (const juce::String& librariesText)
{
    textView.setMultiLine (true, true);
    textView.setReadOnly (true);
    textView.setScrollbarsShown (true);
    textView.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    textView.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    textView.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    textView.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);

    textLookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colour (accentColour));
    textLookAndFeel.setColour (juce::TextEditor::highlightColourId, juce::Colour (selectionColour));
    textView.setLookAndFeel (&textLookAndFeel);

    textView.setText (librariesText, juce::dontSendNotification);
    textView.setTitle ("License texts");
    addAndMakeVisible (textView);
}

std::unique_ptr<juce::AccessibilityHandler> PluginInfoOverlay::LibsComponent::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

PluginInfoOverlay::LibsComponent::~LibsComponent()
{
    // The text view must not point at its look-and-feel once that is gone.
    textView.setLookAndFeel (nullptr);
}

void PluginInfoOverlay::LibsComponent::resized()
{
    textView.setBounds (getLocalBounds().reduced (8));
}

//==============================================================================
PluginInfoOverlay::ClosePathButton::ClosePathButton (const juce::String& name)
    : juce::Button (name)
{
    setButtonText (name);
}

void PluginInfoOverlay::ClosePathButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                      bool shouldDrawButtonAsDown)
{
    const auto r = getLocalBounds().toFloat().reduced (6.0f);

    juce::Path cross;
    cross.startNewSubPath (r.getTopLeft());
    cross.lineTo (r.getBottomRight());
    cross.startNewSubPath (r.getTopRight());
    cross.lineTo (r.getBottomLeft());
    // The X sits a little right of the button's centre line, towards the card's corner.
    cross.applyTransform (juce::AffineTransform::translation (5.0f, 0.0f));

    if (shouldDrawButtonAsDown)
        g.setColour (juce::Colours::red);
    else if (shouldDrawButtonAsHighlighted)
        g.setColour (juce::Colour (accentColour));
    else
        g.setColour (juce::Colour (darkTextColour));

    g.strokePath (cross,
                  juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
PluginInfoOverlay::CardTabButton::CardTabButton (const juce::String& name, juce::TabbedButtonBar& bar)
    : juce::TabBarButton (name, bar)
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

bool PluginInfoOverlay::CardTabButton::keyPressed (const juce::KeyPress& key)
{
    int step = 0;
    if (key == juce::KeyPress::leftKey)
        step = -1;
    else if (key == juce::KeyPress::rightKey)
        step = 1;
    else if (key != juce::KeyPress::returnKey && key != juce::KeyPress::spaceKey)
        return juce::TabBarButton::keyPressed (key);

    // The framework hands the keyboard to the page a tab shows; chosen from the keyboard, the
    // tab keeps it, and Tab goes on into the page.
    auto& bar = getTabbedButtonBar();
    const auto chosen = juce::jlimit (0, bar.getNumTabs() - 1, getIndex() + step);
    bar.setCurrentTabIndex (chosen);
    if (auto* chosenTab = bar.getTabButton (chosen))
        chosenTab->grabKeyboardFocus();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> PluginInfoOverlay::CardTabButton::createAccessibilityHandler()
{
    return std::make_unique<TabAccessibility> (*this);
}

PluginInfoOverlay::CardTabs::CardTabs()
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
    auto& bar = getTabbedButtonBar();
    // The framework keeps Tab inside a tab bar, whose tabs take no keyboard focus; these do,
    // and Tab goes on from them to the page and the X. For a screen reader the tabs stay one
    // group, without the bar's backdrop (its only child so far).
    bar.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    for (auto* backdrop : bar.getChildren())
        backdrop->setAccessible (false);
}

juce::TabBarButton* PluginInfoOverlay::CardTabs::createTabButton (const juce::String& tabName, int)
{
    return new CardTabButton (tabName, getTabbedButtonBar());
}

std::unique_ptr<juce::AccessibilityHandler> PluginInfoOverlay::CardTabs::createAccessibilityHandler()
{
    // Only a frame around the tab bar and the page, which speak for themselves.
    return createIgnoredAccessibilityHandler (*this);
}

//==============================================================================
PluginInfoOverlay::TabUnderlineOverlay::TabUnderlineOverlay (juce::TabbedComponent& tabbed,
                                                             juce::TabbedButtonBar& bar, juce::Colour colour)
    : tabbedComponent (tabbed)
    , tabBar (bar)
    , underlineColour (colour)
    , lastActiveIndex (bar.getCurrentTabIndex())
{
    // Clicks go straight through to the tabs beneath; a screen reader passes it by.
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    startTimer (underlineTimerIntervalMs);
}

juce::Array<juce::Button*> PluginInfoOverlay::TabUnderlineOverlay::tabButtons() const
{
    // In tab order, not child order: the tab bar restacks its buttons to bring the selected
    // one to the front, so the order of its children does not say which tab is which.
    juce::Array<juce::Button*> buttons;
    for (int i = 0; i < tabBar.getNumTabs(); ++i)
        if (auto* button = tabBar.getTabButton (i))
            buttons.add (button);
    return buttons;
}

int PluginInfoOverlay::TabUnderlineOverlay::getActiveIndex() const
{
    const auto buttons = tabButtons();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.getUnchecked (i)->getToggleState())
            return i;

    return tabBar.getCurrentTabIndex();
}

void PluginInfoOverlay::TabUnderlineOverlay::timerCallback()
{
    const auto activeIndex = getActiveIndex();
    if (activeIndex == lastActiveIndex)
        return;

    lastActiveIndex = activeIndex;
    repaint();
}

void PluginInfoOverlay::TabUnderlineOverlay::paint (juce::Graphics& g)
{
    const auto activeIndex = getActiveIndex();
    if (activeIndex < 0)
        return;

    const auto buttons = tabButtons();
    int left = 0;
    int width = 0;

    if (activeIndex < buttons.size())
    {
        left = buttons.getUnchecked (activeIndex)->getX();
        width = buttons.getUnchecked (activeIndex)->getWidth();
    }
    else
    {
        // No button to measure: share the bar out equally between the tabs.
        const auto numTabs = tabbedComponent.getNumTabs();
        if (numTabs < 1)
            return;

        width = tabBar.getWidth() / numTabs;
        left = width * activeIndex;
    }

    g.setColour (underlineColour);
    g.fillRoundedRectangle ((float)(left + 6), (float)(getHeight() - 5), (float)juce::jmax (0, width - 12),
                            4.0f, 1.5f);
}

//==============================================================================
PluginInfoOverlay::PluginInfoOverlay (const Info& infoToShow, const juce::String& libraries,
                                      std::function<void()> closeCallback)
    : info (infoToShow)
    , librariesText (libraries)
    , onClose (std::move (closeCallback))
    , closeButton (closeButtonName)
{
    setInterceptsMouseClicks (true, true);
    // Tab and Shift-Tab go round the card alone while it is open, as in any dialog.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    setTitle (info.productName + " info");

    addAndMakeVisible (tabs);
    tabs.setTabBarDepth (tabBarDepth);

    auto& bar = tabs.getTabbedButtonBar();
    bar.setColour (juce::TabbedButtonBar::tabTextColourId, juce::Colour (darkTextColour));
    bar.setColour (juce::TabbedButtonBar::frontTextColourId, juce::Colour (accentColour));
    bar.setColour (juce::TabbedButtonBar::frontOutlineColourId, juce::Colour (accentColour));
    bar.setColour (juce::TabbedButtonBar::tabOutlineColourId, juce::Colour (lightBorderColour));
    tabs.setColour (juce::TabbedComponent::backgroundColourId, juce::Colours::transparentBlack);

    tabs.addTab ("Info", juce::Colours::transparentBlack, new DetailsComponent (info), true);
    tabs.addTab ("Library Licenses", juce::Colours::transparentBlack, new LibsComponent (librariesText),
                 true);

    underline = std::make_unique<TabUnderlineOverlay> (tabs, bar, juce::Colour (accentColour));
    bar.addAndMakeVisible (*underline);
    underline->toFront (false);

    closeButton.onClick = [this]
    {
        // The callback may close and destroy this overlay: nothing of it is touched afterwards.
        if (onClose)
            onClose();
    };
    closeButton.setTitle ("Close");
    addAndMakeVisible (closeButton);
    closeButton.toFront (false);

    // The X first, where the keyboard lands when the card opens, then the tabs and the page.
    closeButton.setExplicitFocusOrder (1);
    tabs.setExplicitFocusOrder (2);
}

PluginInfoOverlay::~PluginInfoOverlay()
{
    // The underline refers to the tab bar: it goes first, while the bar still exists.
    underline.reset();
}

void PluginInfoOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (dimmingColour));

    const auto card = juce::Rectangle<float> (48.0f, 36.0f, (float)juce::jmax (0, getWidth() - 96),
                                              (float)juce::jmax (0, getHeight() - 72));
    g.setColour (juce::Colour (cardColour));
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (juce::Colour (lightBorderColour));
    g.drawRoundedRectangle (card.reduced (0.5f), 8.0f, 1.0f);
}

std::unique_ptr<juce::AccessibilityHandler> PluginInfoOverlay::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

void PluginInfoOverlay::resized()
{
    closeButton.setBounds (juce::jmax (0, getWidth() - 96) + 2, 44, 28, 28);
    tabs.setBounds (60, 48, juce::jmax (0, getWidth() - 120), juce::jmax (0, getHeight() - 96));

    if (underline != nullptr)
        underline->setBounds (tabs.getTabbedButtonBar().getLocalBounds());
}
