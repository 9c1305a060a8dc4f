// One of the pedal's rotary knobs as a player meets it without a mouse: it takes keyboard
// focus and turns with the arrow keys, Page Up and Page Down, Home and End, each key press
// one complete gesture for the host; and a screen reader hears its name and its value with
// the value's unit ("Gain, 6.0 dB").
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PedalKnob : public juce::Slider
{
public:
    // How a listener hears the knob and how far each key turns it, in the knob's own units.
    struct Marking
    {
        juce::String title;     // the knob's name as the pedal prints it, in plain words
        juce::String unit;      // empty where the value has none
        int decimals = 0;       // the fewest decimals the value is read with
        double smallStep = 0.0; // an arrow key
        double largeStep = 0.0; // Page Up or Page Down
    };

    PedalKnob();

    // Names the knob for listeners and sets its key steps; call once, before it is shown.
    void setMarking (const Marking& newMarking);
    const Marking& getMarking() const noexcept { return marking; }

    // The value as a listener hears it: at least `decimals` decimals and as many more, up to
    // the knob's own resolution of hundredths, as the value needs, then the unit: "6.0 dB",
    // "80 Hz", "-17.33 dB".
    juce::String describeValue (double value) const;

    // The arrow keys turn it by a small step (with Shift held, by the knob's finest step),
    // Page Up and Page Down by a large one, Home and End to its ends. A step lands on the
    // next multiple of itself, so values stay round.
    bool keyPressed (const juce::KeyPress& key) override;

    // Turns the knob to `newValue` as one gesture, as a drag of the mouse would: the host
    // records one undo step and one automation write. Nothing is sent when nothing changes.
    void turnTo (double newValue);

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The knob looks the same with the keyboard on it or not (the window draws the mark), so
    // it is not redrawn when the keyboard comes or goes.
    void focusOfChildComponentChanged (FocusChangeType) override {}

private:
    double valueAfterStep (double step, int direction) const;

    Marking marking;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalKnob)
};
