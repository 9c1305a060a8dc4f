// The pedal's rotary knobs drawn from four photographs: a soft drop shadow on the enclosure,
// the black knurled cap that turns with the value, and a shading and a spun-metal sheen that
// stay put, so the light on the knob does not turn with it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KnobImageLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KnobImageLookAndFeel (juce::Image shadow, juce::Image cap, juce::Image shading, juce::Image sheen);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    // How strongly each fixed layer shows over the enclosure and the cap.
    static constexpr float shadowOpacity = 0.7f;
    static constexpr float shadingOpacity = 0.35f;
    static constexpr float sheenOpacity = 0.25f;
    // The shadow is a little larger than the knob and falls slightly below it.
    static constexpr float shadowScale = 1.13f;
    static constexpr float shadowDrop = 0.02f;

    static void drawLayer (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area,
                           float opacity);

    juce::Image shadowImage;
    juce::Image capImage;
    juce::Image shadingImage;
    juce::Image sheenImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobImageLookAndFeel)
};
