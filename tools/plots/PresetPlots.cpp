#include "PresetPlots.h"

#include "DemoPhrase.h"
#include "PedalMeasurements.h"
#include "PlotCanvas.h"

#include <cmath>

namespace
{
constexpr int harmonics = 10;
constexpr float tileWidth = 800.0f, tileHeight = 340.0f;

juce::String nameOf (const FactoryPreset& preset)
{
    return juce::String::fromUTF8 (preset.name.c_str());
}

std::vector<double> demoNoteHarmonics (const PedalProbe& probe, const FactoryPreset& preset)
{
    return PedalMeasurements::harmonicLevelsDb (probe, preset.settings(), PresetPlots::demoNoteHz,
                                                DemoPhrase::peakLevel, harmonics);
}

void drawTransferCurve (juce::Graphics& g, juce::Rectangle<float> area, const PedalProbe& probe,
                        const FactoryPreset& preset)
{
    const auto curve = PedalMeasurements::transferCurve (probe, preset.settings(), PresetPlots::demoNoteHz,
                                                         PedalMeasurements::logSpaced (0.01, 1.0, 24));
    double largest = 0.05;
    for (const auto v : curve.outputs)
        largest = std::max (largest, std::abs (v));

    const auto yStep = niceStep (2.2 * largest, 6);
    const auto yLimit = std::ceil (largest * 1.05 / yStep) * yStep;
    PlotAxis x{-1.0, 1.0, false, "input peak", evenTicks (-1.0, 1.0, 0.5), {}};
    PlotAxis y{-yLimit, yLimit, false, "output peak", evenTicks (-yLimit, yLimit, yStep), {}};
    PlotCanvas canvas (g, area, x, y, nameOf (preset) + ": transfer curve");
    canvas.drawFrame();
    canvas.drawLine (curve.inputs, curve.outputs, PlotPalette::second, 2.5f);
    canvas.drawNote ("220 Hz sine");
}

void drawHarmonics (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<double>& levels)
{
    PlotAxis x{0.4, harmonics + 0.6, false, "harmonic of 220 Hz", evenTicks (1.0, harmonics, 1.0), {}};
    PlotAxis y{-120.0, 0.0, false, "level (dBFS)", evenTicks (-120.0, 0.0, 20.0), {}};
    PlotCanvas canvas (g, area, x, y,
                       "demo note: THD " + juce::String (PedalMeasurements::thdPercent (levels), 1) + " %");
    canvas.drawFrame();
    for (int h = 1; h <= harmonics; ++h)
        canvas.drawBar (h, 0.6, levels[(std::size_t)h - 1], h == 1 ? PlotPalette::muted : PlotPalette::first);
}
} // namespace

juce::Image PresetPlots::overview (const PedalProbe& probe, const FactoryPresetTable& table)
{
    const auto& presets = table.presets();
    const auto rows = static_cast<int> ((presets.size() + 1) / 2);
    auto image = blankPlotImage (static_cast<int> (2 * tileWidth), static_cast<int> (rows * tileHeight));
    juce::Graphics g (image);

    for (std::size_t i = 0; i < presets.size(); ++i)
    {
        const juce::Rectangle<float> tile (tileWidth * static_cast<float> (i % 2),
                                           tileHeight * static_cast<float> (i / 2), tileWidth, tileHeight);
        drawTransferCurve (g, tile.withWidth (tileWidth / 2), probe, presets[i]);
        drawHarmonics (g, tile.withTrimmedLeft (tileWidth / 2), demoNoteHarmonics (probe, presets[i]));
    }
    return image;
}

double PresetPlots::demoNoteThdPercent (const PedalProbe& probe, const FactoryPreset& preset)
{
    return PedalMeasurements::thdPercent (demoNoteHarmonics (probe, preset));
}

juce::String PresetPlots::readmeTable (const PedalProbe& probe, const FactoryPresetTable& table)
{
    juce::String text ("| Preset | For | THD, demo note |\n|---|---|---|\n");
    for (const auto& preset : table.presets())
        text << "| " << nameOf (preset) << " | " << juce::String::fromUTF8 (preset.description.c_str())
             << " | " << juce::String (demoNoteThdPercent (probe, preset), 1) << " % |\n";
    return text;
}
