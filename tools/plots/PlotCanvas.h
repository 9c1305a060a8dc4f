// A chart drawn with the framework's 2-D graphics: a framed plot area with linear or
// logarithmic axes, grid, tick labels, a title, lines, bars and a legend. The pedal's
// pictures and the render comparison are made with it and saved as PNG.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

struct PlotAxis
{
    double minimum = 0.0;
    double maximum = 1.0;
    bool logarithmic = false;
    juce::String label;
    std::vector<double> ticks;
    std::function<juce::String (double)> tickText; // default: the number, shortest form

    double proportionOf (double value) const; // 0 at minimum, 1 at maximum
};

struct LegendEntry
{
    juce::String text;
    juce::Colour colour;
};

class PlotCanvas
{
public:
    PlotCanvas (juce::Graphics& g, juce::Rectangle<float> area, PlotAxis x, PlotAxis y,
                const juce::String& title);

    // Background, grid, ticks, axis labels and title; call before drawing data.
    void drawFrame();

    void drawLine (const std::vector<double>& xs, const std::vector<double>& ys, juce::Colour colour,
                   float thickness = 2.0f);
    // The area between two curves, e.g. a waveform's lowest and highest sample per column.
    void fillBetween (const std::vector<double>& xs, const std::vector<double>& lows,
                      const std::vector<double>& highs, juce::Colour colour);
    void drawBar (double xCentre, double width, double value, juce::Colour colour);
    void drawVerticalMarker (double x, juce::Colour colour, const juce::String& text);
    void drawNote (const juce::String& text); // a line of text in the plot's top-left corner
    enum class Corner
    {
        topRight,
        bottomRight,
        bottomLeft
    };
    // Put it in the corner the curves leave empty.
    void drawLegend (const std::vector<LegendEntry>& entries, Corner corner = Corner::topRight);

    juce::Point<float> toScreen (double x, double y) const;
    juce::Rectangle<float> plotArea() const { return plot; }

    static juce::Font font (float height, bool bold = false);

private:
    juce::Graphics& g;
    juce::Rectangle<float> whole;
    juce::Rectangle<float> plot;
    PlotAxis xAxis;
    PlotAxis yAxis;
    juce::String title;
    int noteCount = 0;
};

namespace PlotPalette
{
inline const juce::Colour background{0xfffcfbf7};
inline const juce::Colour ink{0xff202020};
inline const juce::Colour grid{0xffdedad2};
inline const juce::Colour first{0xffc0392b};  // warm red
inline const juce::Colour second{0xff2c6fbb}; // blue
inline const juce::Colour third{0xff2e8b57};  // green
inline const juce::Colour fourth{0xff8e44ad}; // purple
inline const juce::Colour muted{0xff8a8a8a};
} // namespace PlotPalette

// Ticks at 1, 2 and 5 times each power of ten within the range.
std::vector<double> decadeTicks (double minimum, double maximum);
// The round step (1, 2, 2.5 or 5 times a power of ten) that cuts a span into at most
// maxTicks parts.
double niceStep (double span, int maxTicks);
// Ticks every step from the first multiple of step at or above minimum.
std::vector<double> evenTicks (double minimum, double maximum, double step);
juce::String hertzText (double hz); // "20", "1k", "20k"

// An image of this size filled with the plots' background.
juce::Image blankPlotImage (int width, int height);

// Writes the image as PNG; returns false if the file cannot be written.
bool savePng (const juce::Image& image, const juce::File& file);
