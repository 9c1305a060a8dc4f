// The pedal's bat-handle toggle switches drawn from two photographs: the lever thrown to the
// left when the switch is off, to the right when it is on.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ToggleImageLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ToggleImageLookAndFeel (juce::Image off, juce::Image on);

    // Draws the picture for the switch's position only: no tick box, no text, and no change
    // when the mouse is over it or pressing it.
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

private:
    juce::Image offImage;
    juce::Image onImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleImageLookAndFeel)
};
