#include "ToggleImageLookAndFeel.h"

ToggleImageLookAndFeel::ToggleImageLookAndFeel (juce::Image off, juce::Image on)
    : offImage (std::move (off))
    , onImage (std::move (on))
{
}

void ToggleImageLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto& image = button.getToggleState() ? onImage : offImage;
    if (image.isNull())
        return;

    // The switch is only ever shrunk to the button's height, never enlarged, and sits against
    // the button's left edge, centred vertically.
    const auto buttonHeight = (float)button.getHeight();
    const auto imageHeight = (float)image.getHeight();
    const auto scale =
        (imageHeight > buttonHeight && buttonHeight > 0.0f) ? buttonHeight / imageHeight : 1.0f;
    const auto top = (buttonHeight - imageHeight * scale) / 2.0f;

    g.drawImageTransformed (image, juce::AffineTransform::scale (scale).translated (0.0f, top));
}
