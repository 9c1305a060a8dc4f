// Drawing a photograph of a pedal part into the area of its control: the picture keeps its
// proportions and is scaled, up or down, to just fit the area, centred in it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::editor
{
// Draws `image` fitted into `area` at the graphics context's current opacity. A null image
// draws nothing; an image with no pixels is drawn untransformed, which shows nothing either.
void drawImageFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);
} // namespace ostrel::editor
