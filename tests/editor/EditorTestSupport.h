// Helpers for the editor tests: running the message loop, painting components into images
// without a window, measuring what was painted, and finding the window's parts.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorCloser.h"
#include "MessageLoop.h"

#include <cmath>
#include <functional>
#include <memory>

namespace edtest
{
using testutil::runMessagesFor;
using testutil::runMessagesUntil;

using testutil::EditorWindowPtr;

// Paints a component and its children into a transparent image of its own size.
inline juce::Image paintComponent (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()),
                       juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// A picture filled with one colour, or with a filled circle of that colour touching its edges.
inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

inline juce::Image discImage (int side, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    g.setColour (colour);
    g.fillEllipse (0.0f, 0.0f, (float)side, (float)side);
    return image;
}

// The bounding box of the pixels for which `matches` holds; empty if none do.
inline juce::Rectangle<int> boundsWhere (const juce::Image& image,
                                         const std::function<bool (juce::Colour)>& matches)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    if (right < 0)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

inline juce::Point<double> centroidWhere (const juce::Image& image,
                                          const std::function<bool (juce::Colour)>& matches)
{
    double sumX = 0.0, sumY = 0.0, count = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                sumX += x + 0.5;
                sumY += y + 0.5;
                count += 1.0;
            }
    return count > 0.0 ? juce::Point<double> (sumX / count, sumY / count) : juce::Point<double>();
}

inline bool isOpaque (juce::Colour c)
{
    return c.getAlpha() > 128;
}

inline bool isTransparent (juce::Colour c)
{
    return c.getAlpha() == 0;
}

inline bool isNear (juce::Colour c, juce::Colour target, int tolerance = 40)
{
    return std::abs (c.getRed() - target.getRed()) <= tolerance &&
           std::abs (c.getGreen() - target.getGreen()) <= tolerance &&
           std::abs (c.getBlue() - target.getBlue()) <= tolerance && c.getAlpha() > 128;
}

inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The direct child of `parent` of type T that occupies exactly `bounds`, or null.
template <typename T>
T* childAt (juce::Component& parent, juce::Rectangle<int> bounds)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (child))
            if (child->getBounds() == bounds)
                return typed;
    return nullptr;
}

template <typename T>
T* firstChildOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (child))
            return typed;
    return nullptr;
}

// Counts the repaints a component asks for, while still painting it normally.
struct RepaintCounter : juce::CachedComponentImage
{
    explicit RepaintCounter (juce::Component& c)
        : owner (c)
    {
    }
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return record(); }
    bool invalidate (const juce::Rectangle<int>&) override { return record(); }
    void releaseResources() override {}

    bool record()
    {
        ++count;
        return true;
    }

    juce::Component& owner;
    int count = 0;
};

// A mouse event on `component` as the main mouse would deliver it.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::Point<float> downPosition, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), position,
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component, &component,
        now, downPosition, now, 1, dragged);
}
} // namespace edtest
