// One of the pedal's toggle switches as a screen reader presents it: by what it switches,
// and by the position it is in, named as the pedal prints it ("Tube type", "High"). Return
// flips it, as a click does; the window adds Space.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PedalSwitch : public juce::ToggleButton
{
public:
    // A switch beside one tape ("BOOST", "OS", "UP 300V") is off or on; one between two
    // tapes ("HIGH" and "LOW") is at one or the other and is never merely "checked".
    struct Marking
    {
        juce::String title;
        juce::String offPosition;
        juce::String onPosition;

        bool isOffOrOn() const { return offPosition == "Off" && onPosition == "On"; }
    };

    PedalSwitch() = default;

    // Names the switch for listeners; call once, before it is shown.
    void setMarking (const Marking& newMarking);
    const Marking& getMarking() const noexcept { return marking; }

    // The name of the position the lever is at.
    juce::String positionName() const;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The switch looks the same with the keyboard on it or not (the window draws the mark),
    // so it is not redrawn when the keyboard comes or goes.
    void focusGained (FocusChangeType) override {}
    void focusLost (FocusChangeType) override {}

private:
    Marking marking;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalSwitch)
};
