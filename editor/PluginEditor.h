// The pedal's window: the enclosure photograph with its label tapes, seven image knobs, six
// toggle switches bound to the processor's parameters, three LEDs that mirror their switches,
// and an "Info" button that opens the product and licence overlay. Every control is named for
// screen readers and works from the keyboard, in the order the panel reads.
#pragma once

#include "DisplaySyncFallback.h"
#include "KeyboardFocus.h"
#include "KnobImageLookAndFeel.h"
#include "PedalKnob.h"
#include "PedalSwitch.h"
#include "PluginInfoOverlay.h"
#include "ToggleImageLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class OstrelBrevikAudioProcessor;

class OstrelBrevikAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    // A square indicator lamp next to a switch, drawn from a lit and an unlit picture that
    // the editor owns and all lamps share.
    class Led : public juce::Component
    {
    public:
        void setOn (bool shouldBeOn);
        bool isOn() const noexcept { return on; }

        void paint (juce::Graphics& g) override;

        const juce::Image* onImage = nullptr;
        const juce::Image* offImage = nullptr;

    private:
        bool on = false;
    };

    // The small "Info" button: square, dark brown, white serif lettering that stays the same
    // whether the button is hovered, pressed or disabled.
    class SerifButtonLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                   const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                   bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    explicit OstrelBrevikAudioProcessorEditor (OstrelBrevikAudioProcessor&);
    ~OstrelBrevikAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Escape closes the info card; Space presses the focused button or flips the focused
    // switch, as Return does.
    bool keyPressed (const juce::KeyPress& key) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Opens the info overlay, or closes it when it is already showing.
    void showInfoDialog();

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void pointLedsAtImages();
    void setUpKnobs();
    void setUpSwitches();
    void addLeds();
    void connectLedsToSwitches();
    void attachControlsToParameters();
    void setUpInfoButton();
    void nameControlsForListeners();
    // Every control a player plays, knobs, switches and Info, in the order the panel reads.
    std::array<juce::Component*, 14> controlsInPanelOrder();
    void setKeyboardOrder();
    void closeInfoOverlay();
    void showPedalControlsToListeners (bool shouldBeShown);
    void afterInfoOverlayCloses (bool cardHadFocus);

    OstrelBrevikAudioProcessor& processorRef;

    PedalKnob gainKnob, hpKnob, toneKnob, driveKnob, outKnob, tempKnob, voltKnob;
    std::unique_ptr<KnobImageLookAndFeel> knobLookAndFeel;

    PedalSwitch instLineSwitch, volt300Switch, boostSwitch, osEnableSwitch, osX4Switch;
    std::unique_ptr<ToggleImageLookAndFeel> toggleLookAndFeel;

    // The lamps point at these two pictures, so they are declared (and outlive) before them.
    juce::Image ledOnImage, ledOffImage;
    Led volt300Led, osEnableLed, boostLed;

    PedalSwitch tubeTypeSwitch;

    // Every control above is declared before these, so no attachment outlives its control.
    std::unique_ptr<SliderAttachment> gainAttachment, hpAttachment, toneAttachment, driveAttachment,
        outAttachment, tempAttachment, voltAttachment;
    std::unique_ptr<ButtonAttachment> instLineAttachment, volt300Attachment, boostAttachment,
        osEnableAttachment, osX4Attachment, tubeTypeAttachment;

    juce::TextButton infoButton{"Info"};
    std::unique_ptr<PluginInfoOverlay> infoOverlay;
    SerifButtonLAF serifButtonLookAndFeel;

    // Keeps the window repainting where the display never signals its vertical blank (wine).
    DisplaySyncFallback displaySync{*this};

    // Last, so it is gone first: it listens on the controls above.
    KeyboardFocus keyboardFocus{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelBrevikAudioProcessorEditor)
};
