#include "ImageFitting.h"

namespace ostrel::editor
{
void drawImageFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (image.isNull())
        return;

    // A plain centred placement scales both ways and keeps the aspect ratio; for an empty
    // source it yields the identity transform.
    g.drawImage (image, area, juce::RectanglePlacement::centred);
}
} // namespace ostrel::editor
