#include "PluginEditor.h"

#include "ImageFitting.h"
#include "LibraryLicenceText.h"
#include "Parameters.h"
#include "PedalImages.h"
#include "PluginProcessor.h"

namespace
{
constexpr int windowWidth = 720;
constexpr int windowHeight = 400;

juce::Image embeddedImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

//==============================================================================
void OstrelBrevikAudioProcessorEditor::Led::setOn (bool shouldBeOn)
{
    on = shouldBeOn;
    repaint();
}

void OstrelBrevikAudioProcessorEditor::Led::paint (juce::Graphics& g)
{
    // The glow is part of the lamp picture; nothing else is drawn.
    if (const auto* image = on ? onImage : offImage)
        ostrel::editor::drawImageFitted (g, *image, getLocalBounds().toFloat());
}

//==============================================================================
void OstrelBrevikAudioProcessorEditor::SerifButtonLAF::drawButtonBackground (juce::Graphics& g,
                                                                             juce::Button& button,
                                                                             const juce::Colour&, bool, bool)
{
    g.setColour (juce::Colour (0xff342001));
    g.fillRect (button.getLocalBounds());
}

juce::Font OstrelBrevikAudioProcessorEditor::SerifButtonLAF::getTextButtonFont (juce::TextButton&,
                                                                                int buttonHeight)
{
    return juce::Font (juce::Font::getDefaultSerifFontName(), "Regular", 0.55f * (float)buttonHeight);
}

void OstrelBrevikAudioProcessorEditor::SerifButtonLAF::drawButtonText (juce::Graphics& g,
                                                                       juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (juce::Colours::white);
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
OstrelBrevikAudioProcessorEditor::OstrelBrevikAudioProcessorEditor (OstrelBrevikAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
{
    knobLookAndFeel = std::make_unique<KnobImageLookAndFeel> (
        embeddedImage (BinaryData::temp_binary_data_6, BinaryData::temp_binary_data_6Size),
        embeddedImage (BinaryData::temp_binary_data_1, BinaryData::temp_binary_data_1Size),
        embeddedImage (BinaryData::temp_binary_data_7, BinaryData::temp_binary_data_7Size),
        embeddedImage (BinaryData::temp_binary_data_5, BinaryData::temp_binary_data_5Size));
    pointLedsAtImages();
    setUpKnobs();
    setUpSwitches();
    addLeds();
    // The lamps' callbacks are in place before the attachments: an attachment clicks its
    // switch as it pulls in the parameter, so the lamps show the parameters from the first
    // frame and follow every later change, from the mouse or from the host.
    connectLedsToSwitches();
    attachControlsToParameters();
    setUpInfoButton();
    nameControlsForListeners();
    setKeyboardOrder();
    setSize (windowWidth, windowHeight);
}

OstrelBrevikAudioProcessorEditor::~OstrelBrevikAudioProcessorEditor()
{
    infoOverlay.reset();

    // The look-and-feels are declared after some of the controls they draw, so they would go
    // first: take them off every control while both still exist.
    for (auto* knob : {&gainKnob, &hpKnob, &toneKnob, &driveKnob, &outKnob, &tempKnob, &voltKnob})
        knob->setLookAndFeel (nullptr);
    for (auto* toggle :
         {&instLineSwitch, &volt300Switch, &boostSwitch, &osEnableSwitch, &osX4Switch, &tubeTypeSwitch})
        toggle->setLookAndFeel (nullptr);
    infoButton.setLookAndFeel (nullptr);
}

void OstrelBrevikAudioProcessorEditor::pointLedsAtImages()
{
    ledOnImage = embeddedImage (BinaryData::temp_binary_data_4, BinaryData::temp_binary_data_4Size);
    ledOffImage = embeddedImage (BinaryData::temp_binary_data_3, BinaryData::temp_binary_data_3Size);
    for (auto* led : {&volt300Led, &osEnableLed, &boostLed})
    {
        led->onImage = &ledOnImage;
        led->offImage = &ledOffImage;
    }
}

void OstrelBrevikAudioProcessorEditor::setUpKnobs()
{
    // The framework's rotary defaults stay: 1.2 pi to 2.8 pi clockwise from twelve o'clock,
    // stopping at both ends, turned by the angle of the mouse around the knob's centre.
    for (auto* knob : {&gainKnob, &hpKnob, &toneKnob, &driveKnob, &outKnob, &tempKnob, &voltKnob})
    {
        knob->setSliderStyle (juce::Slider::Rotary);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setLookAndFeel (knobLookAndFeel.get());
        // The drop shadow is drawn a little larger than the knob.
        knob->setPaintingIsUnclipped (true);
        addAndMakeVisible (*knob);
    }
}

void OstrelBrevikAudioProcessorEditor::setUpSwitches()
{
    toggleLookAndFeel = std::make_unique<ToggleImageLookAndFeel> (
        embeddedImage (BinaryData::temp_binary_data_9, BinaryData::temp_binary_data_9Size),
        embeddedImage (BinaryData::temp_binary_data_10, BinaryData::temp_binary_data_10Size));

    for (auto* toggle :
         {&instLineSwitch, &volt300Switch, &boostSwitch, &osEnableSwitch, &osX4Switch, &tubeTypeSwitch})
    {
        toggle->setLookAndFeel (toggleLookAndFeel.get());
        addAndMakeVisible (*toggle);
    }

    // Named for hosts and accessibility; the switch pictures do not show the texts.
    instLineSwitch.setButtonText ("INST/LINE");
    volt300Switch.setButtonText ("BATTERY");
    osEnableSwitch.setButtonText ("OS");
    osX4Switch.setButtonText ("X2");
}

void OstrelBrevikAudioProcessorEditor::addLeds()
{
    addAndMakeVisible (volt300Led);
    addAndMakeVisible (osEnableLed);
    addAndMakeVisible (boostLed);
}

void OstrelBrevikAudioProcessorEditor::connectLedsToSwitches()
{
    volt300Switch.onClick = [this] { volt300Led.setOn (volt300Switch.getToggleState()); };
    boostSwitch.onClick = [this] { boostLed.setOn (boostSwitch.getToggleState()); };
    osEnableSwitch.onClick = [this] { osEnableLed.setOn (osEnableSwitch.getToggleState()); };
}

void OstrelBrevikAudioProcessorEditor::attachControlsToParameters()
{
    auto& state = processorRef.apvts;
    const auto attachKnob = [&state] (const char* id, juce::Slider& knob)
    { return std::make_unique<SliderAttachment> (state, id, knob); };
    const auto attachSwitch = [&state] (const char* id, juce::Button& toggle)
    { return std::make_unique<ButtonAttachment> (state, id, toggle); };

    gainAttachment = attachKnob (ParamIDs::gain, gainKnob);
    hpAttachment = attachKnob (ParamIDs::hp, hpKnob);
    toneAttachment = attachKnob (ParamIDs::tone, toneKnob);
    driveAttachment = attachKnob (ParamIDs::drive, driveKnob);
    outAttachment = attachKnob (ParamIDs::out, outKnob);
    tempAttachment = attachKnob (ParamIDs::temp, tempKnob);
    voltAttachment = attachKnob (ParamIDs::volt, voltKnob);

    instLineAttachment = attachSwitch (ParamIDs::instLine, instLineSwitch);
    volt300Attachment = attachSwitch (ParamIDs::volt300, volt300Switch);
    boostAttachment = attachSwitch (ParamIDs::boost, boostSwitch);
    osEnableAttachment = attachSwitch (ParamIDs::osEnable, osEnableSwitch);
    osX4Attachment = attachSwitch (ParamIDs::osX4, osX4Switch);
    tubeTypeAttachment = attachSwitch (ParamIDs::tubeType, tubeTypeSwitch);
}

void OstrelBrevikAudioProcessorEditor::setUpInfoButton()
{
    infoButton.setClickingTogglesState (false);
    infoButton.setLookAndFeel (&serifButtonLookAndFeel);
    infoButton.onClick = [this] { showInfoDialog(); };
    addAndMakeVisible (infoButton);
}

void OstrelBrevikAudioProcessorEditor::nameControlsForListeners()
{
    // What a screen reader says: each control by the name the panel prints, in plain words,
    // its value with the value's unit. The knobs' key steps are in their own units.
    gainKnob.setMarking ({"Gain", "dB", 1, 0.1, 1.0});
    hpKnob.setMarking ({"High-pass", "Hz", 0, 5.0, 50.0});
    toneKnob.setMarking ({"Tone", "", 2, 0.01, 0.1});
    driveKnob.setMarking ({"Drive", "", 1, 0.1, 1.0});
    outKnob.setMarking ({"Output", "dB", 1, 0.1, 1.0});
    tempKnob.setMarking ({"Temperature", juce::String::fromUTF8 (u8"\u00b0C"), 0, 1.0, 5.0});
    // The supply voltage's knob is printed "BIAS".
    voltKnob.setMarking ({"Bias", "V", 1, 0.1, 1.0});

    // A switch's positions as the tapes beside it print them: off points at "INST", "HIGH"
    // and "X2", on at "LINE", "LOW" and "X4".
    instLineSwitch.setMarking ({"Input", "Inst", "Line"});
    boostSwitch.setMarking ({"Boost", "Off", "On"});
    tubeTypeSwitch.setMarking ({"Tube type", "High", "Low"});
    volt300Switch.setMarking ({"Up 300 V", "Off", "On"});
    osEnableSwitch.setMarking ({"Oversampling", "Off", "On"});
    osX4Switch.setMarking ({"Oversampling factor", "X2", "X4"});

    // The lamps repeat their switches' positions: they are no stops of their own.
    for (auto* led : {&boostLed, &volt300Led, &osEnableLed})
        led->setAccessible (false);

    setTitle (JucePlugin_Name);
}

std::unique_ptr<juce::AccessibilityHandler> OstrelBrevikAudioProcessorEditor::createAccessibilityHandler()
{
    // The whole pedal, under its name, as one group of controls.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

std::array<juce::Component*, 14> OstrelBrevikAudioProcessorEditor::controlsInPanelOrder()
{
    // The panel in rows, left to right: the input switch, boost and the two small knobs across
    // the top, the five large knobs, the four switches along the bottom, and last the Info
    // button, which changes nothing in the sound.
    return {&instLineSwitch, &boostSwitch,    &tempKnob,   &voltKnob,  &gainKnob,
            &hpKnob,         &toneKnob,       &driveKnob,  &outKnob,   &tubeTypeSwitch,
            &volt300Switch,  &osEnableSwitch, &osX4Switch, &infoButton};
}

void OstrelBrevikAudioProcessorEditor::setKeyboardOrder()
{
    // Tab and screen readers go through the panel in the order it reads.
    int position = 0;
    for (auto* control : controlsInPanelOrder())
        control->setExplicitFocusOrder (++position);
}

//==============================================================================
void OstrelBrevikAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Looked up on every paint: the image cache keeps the decoded pictures, not the editor.
    const auto enclosure = embeddedImage (BinaryData::temp_binary_data_8, BinaryData::temp_binary_data_8Size);
    const auto labels = embeddedImage (BinaryData::temp_binary_data_0, BinaryData::temp_binary_data_0Size);
    const auto window = getLocalBounds().toFloat();

    for (const auto& picture : {enclosure, labels})
        if (picture.isValid())
            g.drawImage (picture, window, juce::RectanglePlacement::stretchToFit);
}

void OstrelBrevikAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // Over the info card too, when the keyboard is on one of its parts.
    keyboardFocus.paintMark (g);
}

bool OstrelBrevikAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && infoOverlay != nullptr)
    {
        closeInfoOverlay();
        return true;
    }

    // The framework's buttons answer Return only; Space presses them too, as everywhere else.
    if (key == juce::KeyPress::spaceKey)
        if (auto* button = dynamic_cast<juce::Button*> (getCurrentlyFocusedComponent());
            button != nullptr && isParentOf (button))
        {
            button->triggerClick();
            return true;
        }

    return false;
}

void OstrelBrevikAudioProcessorEditor::resized()
{
    gainKnob.setBounds (13, 149, 107, 107);
    hpKnob.setBounds (159, 149, 107, 107);
    toneKnob.setBounds (306, 149, 107, 107);
    driveKnob.setBounds (452, 149, 107, 107);
    outKnob.setBounds (598, 149, 107, 107);
    tempKnob.setBounds (463, 26, 77, 77);
    voltKnob.setBounds (616, 26, 77, 77);

    instLineSwitch.setBounds (75, 20, 24, 24);
    boostSwitch.setBounds (56, 45, 24, 24);
    tubeTypeSwitch.setBounds (75, 340, 24, 24);
    volt300Switch.setBounds (410, 340, 24, 24);
    osEnableSwitch.setBounds (555, 340, 24, 24);
    osX4Switch.setBounds (651, 340, 24, 24);

    boostLed.setBounds (28, 45, 24, 24);
    volt300Led.setBounds (382, 340, 24, 24);
    osEnableLed.setBounds (526, 340, 24, 24);

    infoButton.setBounds (160, 20, 56, 22);
    infoButton.toFront (true);

    if (infoOverlay != nullptr)
    {
        infoOverlay->setBounds (getLocalBounds());
        // The card stays above the Info button, or the button could be clicked through it.
        infoOverlay->toFront (false);
    }
}

//==============================================================================
void OstrelBrevikAudioProcessorEditor::showInfoDialog()
{
    if (infoOverlay != nullptr)
    {
        const auto cardHadFocus = infoOverlay->hasKeyboardFocus (true);
        infoOverlay.reset();
        afterInfoOverlayCloses (cardHadFocus);
        return;
    }

    // The product's name and version as the build gives them to the host ("KolvaneTube", "1.0.0").
    const PluginInfoOverlay::Info info{JucePlugin_Name, JucePlugin_VersionString};
    const auto librariesText = ostrel::editor::buildLibrariesText (ostrel::editor::libsodiumLicencePlaces());

    infoOverlay = std::make_unique<PluginInfoOverlay> (
        info, librariesText,
        [safeThis = juce::Component::SafePointer<OstrelBrevikAudioProcessorEditor> (this)]
        {
            if (safeThis != nullptr)
                safeThis->closeInfoOverlay();
        });
    addAndMakeVisible (*infoOverlay);
    infoOverlay->setBounds (getLocalBounds());
    // The card takes the keyboard (on its close button) and, for a listener, stands alone:
    // the pedal's controls beneath it cannot be clicked either.
    showPedalControlsToListeners (false);
    infoOverlay->toFront (true);
}

void OstrelBrevikAudioProcessorEditor::closeInfoOverlay()
{
    if (infoOverlay == nullptr)
        return;

    // This runs inside the click of the overlay's own X button, or inside the key press of
    // Escape on one of its parts. The overlay leaves the window at once, so the controls
    // answer the mouse again and "Info" opens a fresh one, but it is destroyed only once that
    // click or key has fully returned, so nothing of it is destroyed in use.
    const auto cardHadFocus = infoOverlay->hasKeyboardFocus (true);
    removeChildComponent (infoOverlay.get());
    std::shared_ptr<PluginInfoOverlay> closing (std::move (infoOverlay));
    juce::MessageManager::callAsync ([closing] {});
    afterInfoOverlayCloses (cardHadFocus);
}

void OstrelBrevikAudioProcessorEditor::afterInfoOverlayCloses (bool cardHadFocus)
{
    showPedalControlsToListeners (true);
    // The keyboard goes back to where it opened the card from.
    if (cardHadFocus)
        infoButton.grabKeyboardFocus();
}

void OstrelBrevikAudioProcessorEditor::showPedalControlsToListeners (bool shouldBeShown)
{
    for (auto* control : controlsInPanelOrder())
        control->setAccessible (shouldBeShown);
}
