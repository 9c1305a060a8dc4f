/*
 * Draws plots in data units with JUCE graphics and saves them as PNG. Data points go through
 * toScreen(), which uses PlotAxis::proportionOf() to place them in the rectangle left inside the
 * margins. drawFrame() has to come first, since it fills that rectangle with white, and
 * drawLegend() belongs after the curves, which would otherwise run over its box. The free
 * functions supply tick positions, tick text and the blank image.
 */
#include "PlotCanvas.h"

#include <cmath>

namespace
{
constexpr float leftMargin = 78.0f;
constexpr float rightMargin = 22.0f;
constexpr float topMargin = 40.0f;
constexpr float bottomMargin = 52.0f;

// Whole numbers print without a decimal point, others with up to two decimals: 2.5 becomes "2.50"
// and then "2.5".
juce::String shortNumber (double value)
{
    if (std::abs (value - std::round (value)) < 1.0e-9)
        return juce::String (static_cast<long long> (std::llround (value)));
    return juce::String (value, 2).trimCharactersAtEnd ("0");
}
} // namespace

// Maps minimum to 0 and maximum to 1 without clamping, so a value off the axis gives less than 0
// or more than 1. On a logarithmic axis from 20 to 20000, 200 is one decade out of three and gives
// 0.33. The minimum of such an axis must be above zero; the value is raised to 1e-30 to keep zero
// out of log10.
double PlotAxis::proportionOf (double value) const
{
    if (logarithmic)
        return (std::log10 (std::max (value, 1.0e-30)) - std::log10 (minimum)) /
               (std::log10 (maximum) - std::log10 (minimum));
    return (value - minimum) / (maximum - minimum);
}

PlotCanvas::PlotCanvas (juce::Graphics& graphics, juce::Rectangle<float> area, PlotAxis x, PlotAxis y,
                        const juce::String& t)
    : g (graphics)
    , whole (area)
    , plot (area.withTrimmedLeft (leftMargin)
                .withTrimmedRight (rightMargin)
                .withTrimmedTop (topMargin)
                .withTrimmedBottom (bottomMargin))
    , xAxis (std::move (x))
    , yAxis (std::move (y))
    , title (t)
{
}

juce::Font PlotCanvas::font (float height, bool bold)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height,
                       bold ? juce::Font::bold : juce::Font::plain);
}

juce::Point<float> PlotCanvas::toScreen (double x, double y) const
{
    const auto px = plot.getX() + static_cast<float> (xAxis.proportionOf (x)) * plot.getWidth();
    // Screen y grows downwards, so the height is taken off the bottom edge.
    const auto py = plot.getBottom() - static_cast<float> (yAxis.proportionOf (y)) * plot.getHeight();
    return {px, py};
}

void PlotCanvas::drawFrame()
{
    g.setColour (juce::Colours::white);
    g.fillRect (plot);

    const auto textFor = [] (const PlotAxis& axis, double value)
    { return axis.tickText ? axis.tickText (value) : shortNumber (value); };

    g.setFont (font (15.0f));

    for (const auto tick : xAxis.ticks)
    {
        const auto x = toScreen (tick, yAxis.minimum).x;
        g.setColour (PlotPalette::grid);
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        g.setColour (PlotPalette::ink);
        g.drawText (textFor (xAxis, tick),
                    juce::Rectangle<float> (x - 40.0f, plot.getBottom() + 4.0f, 80.0f, 18.0f),
                    juce::Justification::centredTop);
    }

    for (const auto tick : yAxis.ticks)
    {
        const auto y = toScreen (xAxis.minimum, tick).y;
        g.setColour (PlotPalette::grid);
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        g.setColour (PlotPalette::ink);
        g.drawText (textFor (yAxis, tick),
                    juce::Rectangle<float> (plot.getX() - 62.0f, y - 9.0f, 56.0f, 18.0f),
                    juce::Justification::centredRight);
    }

    g.setColour (PlotPalette::ink);
    g.drawRect (plot, 1.2f);

    g.setFont (font (16.0f));
    g.drawText (xAxis.label,
                juce::Rectangle<float> (plot.getX(), plot.getBottom() + 24.0f, plot.getWidth(), 22.0f),
                juce::Justification::centred);

    {
        // The label is laid out level around centre, as wide as the plot is high, and then turned
        // a quarter anticlockwise. The saved state undoes the rotation when the block ends;
        // without it the title would be turned as well.
        juce::Graphics::ScopedSaveState rotated (g);
        const auto centre = juce::Point<float> (whole.getX() + 16.0f, plot.getCentreY());
        g.addTransform (
            juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
        g.drawText (yAxis.label,
                    juce::Rectangle<float> (centre.x - plot.getHeight() / 2.0f, centre.y - 11.0f,
                                            plot.getHeight(), 22.0f),
                    juce::Justification::centred);
    }

    g.setFont (font (19.0f, true));
    g.drawText (title, juce::Rectangle<float> (plot.getX(), whole.getY() + 6.0f, plot.getWidth(), 26.0f),
                juce::Justification::centredLeft);
}

void PlotCanvas::drawLine (const std::vector<double>& xs, const std::vector<double>& ys, juce::Colour colour,
                           float thickness)
{
    juce::Path path;
    const auto count = std::min (xs.size(), ys.size());

    for (std::size_t i = 0; i < count; ++i)
    {
        // Values beyond the y axis run along its edge. x is not clamped; the clip region cuts what
        // lies outside.
        const auto y = juce::jlimit (yAxis.minimum, yAxis.maximum, ys[i]);
        const auto point = toScreen (xs[i], y);
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (plot.toNearestInt());
    g.setColour (colour);
    g.strokePath (
        path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void PlotCanvas::fillBetween (const std::vector<double>& xs, const std::vector<double>& lows,
                              const std::vector<double>& highs, juce::Colour colour)
{
    const auto count = std::min ({xs.size(), lows.size(), highs.size()});
    if (count == 0)
        return;

    const auto clampY = [this] (double y) { return juce::jlimit (yAxis.minimum, yAxis.maximum, y); };
    // The outline follows the highs from left to right and the lows back again, so it closes into
    // one band.
    juce::Path band;
    band.startNewSubPath (toScreen (xs[0], clampY (highs[0])));
    for (std::size_t i = 1; i < count; ++i)
        band.lineTo (toScreen (xs[i], clampY (highs[i])));
    for (auto i = count; i-- > 0;)
        band.lineTo (toScreen (xs[i], clampY (lows[i])));
    band.closeSubPath();

    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (plot.toNearestInt());
    g.setColour (colour);
    g.fillPath (band);
    // Keep quiet stretches visible as a hairline rather than nothing.
    g.strokePath (band, juce::PathStrokeType (1.0f));
}

void PlotCanvas::drawBar (double xCentre, double width, double value, juce::Colour colour)
{
    // A value at or under the axis minimum is clamped to the baseline and gives a bar of no
    // height.
    const auto top = toScreen (xCentre - width / 2.0, juce::jlimit (yAxis.minimum, yAxis.maximum, value));
    const auto bottom = toScreen (xCentre + width / 2.0, yAxis.minimum);
    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (top, bottom));
}

void PlotCanvas::drawVerticalMarker (double x, juce::Colour colour, const juce::String& text)
{
    const auto px = toScreen (x, yAxis.minimum).x;
    g.setColour (colour);
    const float dashes[]{5.0f, 4.0f};
    g.drawDashedLine (juce::Line<float> (px, plot.getY(), px, plot.getBottom()), dashes, 2, 1.0f);
    g.setFont (font (13.0f));
    g.drawText (text, juce::Rectangle<float> (px - 40.0f, plot.getY() + 3.0f, 80.0f, 16.0f),
                juce::Justification::centred);
}

void PlotCanvas::drawNote (const juce::String& text)
{
    g.setColour (PlotPalette::ink);
    g.setFont (font (14.0f));
    // noteCount moves each further note down a row: the first sits 8 pixels below the plot's top,
    // the second 26.
    g.drawText (text,
                juce::Rectangle<float> (plot.getX() + 10.0f, plot.getY() + 8.0f + 18.0f * (float)noteCount++,
                                        plot.getWidth() - 20.0f, 18.0f),
                juce::Justification::centredLeft);
}

void PlotCanvas::drawLegend (const std::vector<LegendEntry>& entries, Corner corner)
{
    constexpr float rowHeight = 22.0f;
    // Set before measuring, because the text widths below come from the current font.
    g.setFont (font (15.0f));

    float width = 0.0f;
    for (const auto& entry : entries)
        width = std::max (width, g.getCurrentFont().getStringWidthFloat (entry.text));

    // The 48 pixels cover the 38 before the text (8 of margin, 24 of colour swatch, 6 of gap) and
    // some space after it. Three entries make a box 3 * 22 + 8 = 74 pixels high.
    const auto boxWidth = width + 48.0f;
    const auto boxHeight = rowHeight * (float)entries.size() + 8.0f;
    const auto left = corner == Corner::bottomLeft ? plot.getX() + 10.0f : plot.getRight() - boxWidth - 10.0f;
    const auto top = corner == Corner::topRight ? plot.getY() + 10.0f : plot.getBottom() - boxHeight - 10.0f;
    const auto box = juce::Rectangle<float> (left, top, boxWidth, boxHeight);
    g.setColour (juce::Colours::white.withAlpha (0.92f));
    g.fillRect (box);
    g.setColour (PlotPalette::grid);
    g.drawRect (box, 1.0f);

    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const auto rowY = box.getY() + 4.0f + rowHeight * (float)i;
        g.setColour (entries[i].colour);
        g.fillRect (juce::Rectangle<float> (box.getX() + 8.0f, rowY + rowHeight / 2.0f - 2.0f, 24.0f, 4.0f));
        g.setColour (PlotPalette::ink);
        g.drawText (entries[i].text,
                    juce::Rectangle<float> (box.getX() + 38.0f, rowY, width + 8.0f, rowHeight),
                    juce::Justification::centredLeft);
    }
}

std::vector<double> decadeTicks (double minimum, double maximum)
{
    std::vector<double> ticks;
    // For 20 to 20000 the first decade is 10: its 10 is dropped, 20 and 50 stay, and the last tick
    // is 20000. The 0.1 % tolerance keeps an end tick that rounding moves just outside the range.
    for (auto decade = std::pow (10.0, std::floor (std::log10 (minimum))); decade <= maximum; decade *= 10.0)
        for (const auto multiple : {1.0, 2.0, 5.0})
        {
            const auto tick = decade * multiple;
            if (tick >= minimum * 0.999 && tick <= maximum * 1.001)
                ticks.push_back (tick);
        }
    return ticks;
}

// Picks the smallest of 1, 2, 2.5, 5 or 10 times a power of ten that splits span into at most
// maxTicks steps. A span of 2 with 6 ticks has a rough step of 0.33 and a decade of 0.1, which
// gives 0.5. span must be above zero for the logarithm.
double niceStep (double span, int maxTicks)
{
    const auto rough = span / std::max (1, maxTicks);
    const auto decade = std::pow (10.0, std::floor (std::log10 (rough)));
    for (const auto multiple : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (decade * multiple >= rough)
            return decade * multiple;
    return decade * 10.0;
}

std::vector<double> evenTicks (double minimum, double maximum, double step)
{
    std::vector<double> ticks;
    // Starts at the first multiple of step within the range, not at the minimum itself: -0.75 to
    // 0.75 in steps of 0.5 gives -0.5, 0 and 0.5. The small margins keep end ticks despite
    // rounding. step must be positive.
    for (auto tick = std::ceil (minimum / step - 1.0e-9) * step; tick <= maximum + 1.0e-9 * step;
         tick += step)
        ticks.push_back (std::abs (tick) < 1.0e-12 ? 0.0 : tick);
    return ticks;
}

// Changes to kilohertz from 1000 up: 1250 gives "1.25k" and 500 gives "500".
juce::String hertzText (double hz)
{
    if (hz >= 1000.0)
        return shortNumber (hz / 1000.0) + "k";
    return shortNumber (hz);
}

// Writes a temporary file and swaps it in only once the PNG is complete, so a failed write returns
// false and leaves an existing picture as it was.
bool savePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary (file);
    {
        // The stream has a block of its own so that the file is closed before it replaces the
        // target.
        juce::FileOutputStream stream (temporary.getFile());
        if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, stream))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

juce::Image blankPlotImage (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (PlotPalette::background);
    return image;
}
