#include "KnobImageLookAndFeel.h"

#include "ImageFitting.h"

KnobImageLookAndFeel::KnobImageLookAndFeel (juce::Image shadow, juce::Image cap, juce::Image shading,
                                            juce::Image sheen)
    : shadowImage (std::move (shadow))
    , capImage (std::move (cap))
    , shadingImage (std::move (shading))
    , sheenImage (std::move (sheen))
{
}

void KnobImageLookAndFeel::drawLayer (juce::Graphics& g, const juce::Image& image,
                                      juce::Rectangle<float> area, float opacity)
{
    if (!image.isValid())
        return;

    g.setOpacity (opacity);
    ostrel::editor::drawImageFitted (g, image, area);
    g.setOpacity (1.0f);
}

void KnobImageLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                             juce::Slider&)
{
    // The knob is round: in a slider taller than wide it hugs the top edge.
    const auto diameter = (float)juce::jmin (width, height);
    const auto centre = juce::Point<float> ((float)x + (float)width / 2.0f, (float)y + diameter / 2.0f);
    const auto knobArea = juce::Rectangle<float> (diameter, diameter).withCentre (centre);

    const auto shadowSide = shadowScale * diameter;
    drawLayer (g, shadowImage,
               juce::Rectangle<float> (shadowSide, shadowSide)
                   .withCentre (centre.translated (0.0f, shadowDrop * diameter)),
               shadowOpacity);

    if (capImage.isValid())
    {
        // Only the cap turns, so its pointer line shows the value.
        const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
        juce::Graphics::ScopedSaveState turned (g);
        g.addTransform (juce::AffineTransform::rotation (angle, centre.x, centre.y));
        ostrel::editor::drawImageFitted (g, capImage, knobArea);
    }

    drawLayer (g, shadingImage, knobArea, shadingOpacity);
    drawLayer (g, sheenImage, knobArea, sheenOpacity);
}
