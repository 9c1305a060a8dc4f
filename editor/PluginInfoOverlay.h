// The pedal's info card: dims the whole window and shows the product name and version on one
// tab and the licences of the libraries it credits on another, with an X to close it. From the
// keyboard, Tab goes round the card's parts alone while it is open: the X, the two tabs and the
// licence text.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PluginInfoOverlay : public juce::Component
{
public:
    struct Info
    {
        juce::String productName;
        juce::String version;
    };

    // The "Info" tab: the product name in the accent colour and its version below.
    class DetailsComponent : public juce::Component
    {
    public:
        explicit DetailsComponent (const Info& info);
        void resized() override;
        // A page is no stop for a screen reader; its texts are.
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        juce::Label nameLabel;
        juce::Label versionLabel;
    };

    // The "Library Licenses" tab: the licence texts, selectable and copyable, not editable.
    class LibsComponent : public juce::Component
    {
    public:
        explicit LibsComponent (const juce::String& librariesText);
        ~LibsComponent() override;
        void resized() override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        juce::TextEditor textView;
        juce::LookAndFeel_V4 textLookAndFeel;
    };

    // The card's X: dark, accent-coloured under the mouse, red while pressed.
    class ClosePathButton : public juce::Button
    {
    public:
        explicit ClosePathButton (const juce::String& name);
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    };

    // A tab of the card: reached with Tab, selected with Return or Space, and the Left and
    // Right keys move to the neighbouring tab. A screen reader hears it as one of a set of
    // radio buttons, checked while it is the tab shown. A mouse click selects it without
    // taking the keyboard there: the framework's tabs underline their text while they have
    // keyboard focus, which a mouse user must not see.
    class CardTabButton : public juce::TabBarButton
    {
    public:
        CardTabButton (const juce::String& name, juce::TabbedButtonBar& bar);
        bool keyPressed (const juce::KeyPress& key) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    };

    // The card's tabbed pages, with tabs that work from the keyboard.
    class CardTabs : public juce::TabbedComponent
    {
    public:
        CardTabs();
        juce::TabBarButton* createTabButton (const juce::String& tabName, int tabIndex) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    };

    // The bar under the selected tab. It polls the tab bar fifteen times a second and repaints
    // only when the selection has moved; it lets every click through to the tabs below it.
    class TabUnderlineOverlay : public juce::Component, private juce::Timer
    {
    public:
        TabUnderlineOverlay (juce::TabbedComponent& tabbedComponent, juce::TabbedButtonBar& tabBar,
                             juce::Colour underlineColour);

        void paint (juce::Graphics& g) override;
        int getActiveIndex() const;

    private:
        void timerCallback() override;
        juce::Array<juce::Button*> tabButtons() const;

        juce::TabbedComponent& tabbedComponent;
        juce::TabbedButtonBar& tabBar;
        juce::Colour underlineColour;
        int lastActiveIndex;
    };

    static constexpr juce::uint32 accentColour = 0xfffa3c6e;
    static constexpr juce::uint32 darkTextColour = 0xff212121;
    static constexpr juce::uint32 cardColour = 0xffeeeeee;
    static constexpr juce::uint32 lightBorderColour = 0xffbdbdbd;
    static constexpr juce::uint32 dimmingColour = 0x99000000;
    static constexpr juce::uint32 selectionColour = 0x2efa3c6e;

    // The caller owns the overlay, adds it to its window and sets its bounds. `onClose` runs
    // when the X is clicked.
    PluginInfoOverlay (const Info& info, const juce::String& librariesText, std::function<void()> onClose);
    ~PluginInfoOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    Info info;
    juce::String librariesText;
    std::function<void()> onClose;
    ClosePathButton closeButton;
    std::unique_ptr<TabUnderlineOverlay> underline;
    CardTabs tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginInfoOverlay)
};
