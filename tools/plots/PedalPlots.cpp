/*
 * Measures a pedal through PedalProbe and draws the results as pictures. Probe settings go into a
 * measurement, and where the range depends on the result, the axes are worked out from it before a
 * PlotCanvas is built, since the canvas takes its axes at construction. The frame is drawn next,
 * because it paints over the plot area, and the data, legend and notes go on top.
 */
#include "PedalPlots.h"

#include "Parameters.h"
#include "PedalMeasurements.h"
#include "PlotCanvas.h"
#include "Spectrum.h"

#include <cmath>

namespace
{
using PedalMeasurements::logSpaced;
using PedalMeasurements::settledPart;

// Indexed by curve or panel number, so a plot can hold at most four curves; the longest list here
// is the four drives of transferCurves().
const juce::Colour curveColours[]{PlotPalette::second, PlotPalette::third, PlotPalette::fourth,
                                  PlotPalette::first};

struct TubeChoice
{
    float value;
    const char* label;
};
const TubeChoice tubeTypes[]{{1.0f, "Tube Type on"}, {0.0f, "Tube Type off"}};

// Output level of the pedal for a sine of this frequency, relative to the input, in dB.
double gainDb (const PedalProbe& probe, const PedalProbe::Settings& settings, double frequencyHz,
               double amplitude)
{
    const auto rate = probe.getSampleRate();
    // Low frequencies need longer renders: at 10 Hz the pedal settles for 0.8 s, eight cycles, and
    // is measured for 1.2 s, twelve cycles. From 32 Hz up the settling stays at 0.25 s, and from
    // 80 Hz up the measurement stays at 0.15 s, which is still twelve cycles or more.
    const auto settle = std::max (0.25, 8.0 / frequencyHz);
    const auto measure = std::max (0.15, 12.0 / frequencyHz);
    const auto output =
        probe.process (settings, PedalProbe::sine (frequencyHz, amplitude, settle + measure, rate));
    // Dividing by the input amplitude turns the level into a gain: 0.02 out for 0.01 in is a ratio
    // of 2, about +6 dB.
    return Spectrum::toDb (Spectrum::amplitudeAt (settledPart (output, rate, settle), frequencyHz, rate) /
                           amplitude);
}

// Draws one panel with a gain curve for each value of the parameter id. All curves are measured
// before any is drawn, since the loudest sets the y axis. values may hold at most four entries,
// one for each of curveColours.
void drawFrequencyResponse (juce::Graphics& g, juce::Rectangle<float> area, const PedalProbe& probe,
                            const char* id, const std::vector<float>& values, const juce::String& title,
                            const std::function<juce::String (float)>& legendText,
                            PlotCanvas::Corner legendCorner)
{
    constexpr double level = 0.01; // -40 dBFS: small enough that the tube stays nearly linear
    // 56 points make 55 equal ratios, so each frequency lies about 15 % above the one before.
    const auto frequencies = logSpaced (10.0, 20000.0, 56);

    std::vector<std::vector<double>> curves;
    double top = -200.0;
    for (const auto value : values)
    {
        std::vector<double> gains;
        for (const auto f : frequencies)
            gains.push_back (gainDb (probe, {{id, value}}, f, level));
        // top ends as the highest gain of all the curves: 5.2 dB leads to a yMax of 10 and a
        // window from -70 to 10 dB.
        top = std::max (top, *std::max_element (gains.begin(), gains.end()));
        curves.push_back (gains);
    }

    // An 80 dB window whose top is just above the loudest curve, on 10 dB lines.
    const auto yMax = std::ceil ((top + 3.0) / 10.0) * 10.0;
    PlotAxis x{10.0, 20000.0, true, "frequency (Hz)", decadeTicks (10.0, 20000.0), hertzText};
    PlotAxis y{yMax - 80.0, yMax, false, "gain, output / input (dB)", evenTicks (yMax - 80.0, yMax, 10.0),
               {}};
    PlotCanvas canvas (g, area, x, y, title);
    canvas.drawFrame();

    std::vector<LegendEntry> legend;
    for (std::size_t i = 0; i < curves.size(); ++i)
    {
        canvas.drawLine (frequencies, curves[i], curveColours[i]);
        legend.push_back ({legendText (values[i]), curveColours[i]});
    }
    canvas.drawLegend (legend, legendCorner);
    // The text states level by hand, so the two must change together.
    canvas.drawNote ("sine at -40 dBFS, other controls at their defaults");
}
} // namespace

juce::Image PedalPlots::transferCurves (const PedalProbe& probe)
{
    // Quasi-static: for a slow sine of each amplitude, the most positive and most
    // negative output sample, plotted against the input's peaks. Tone fully open and
    // the high-pass at its lowest keep the pedal's filters out of the picture.
    constexpr double frequency = 100.0;
    const float drives[]{0.0f, 5.0f, 10.0f, 20.0f};
    const auto amplitudes = logSpaced (0.01, 1.0, 28);

    auto image = blankPlotImage (1600, 720);
    juce::Graphics g (image);

    for (int panel = 0; panel < 2; ++panel)
    {
        const auto& tube = tubeTypes[panel];
        // Kept for all drives until the largest output is known, because the axis limits depend on
        // it.
        std::vector<std::vector<double>> xs, ys;
        double largest = 0.0;

        for (const auto drive : drives)
        {
            const auto curve = PedalMeasurements::transferCurve (probe,
                                                                 {{ParamIDs::tubeType, tube.value},
                                                                  {ParamIDs::drive, drive},
                                                                  {ParamIDs::tone, 1.0f},
                                                                  {ParamIDs::hp, 20.0f}},
                                                                 frequency, amplitudes);
            for (const auto v : curve.outputs)
                largest = std::max (largest, std::abs (v));
            xs.push_back (curve.inputs);
            ys.push_back (curve.outputs);
        }

        // A largest output of 0.9 gives niceStep (1.98, 10) = 0.2 and a limit of ceil (0.945 /
        // 0.2) * 0.2 = 1.0. A limit that is a multiple of the step puts ticks on both ends and on
        // zero. The floor of 0.5 keeps a quiet pedal from being stretched to full height.
        const auto yStep = niceStep (2.2 * std::max (0.5, largest), 10);
        const auto yLimit = std::ceil (std::max (0.5, largest) * 1.05 / yStep) * yStep;
        PlotAxis x{-1.0, 1.0, false, "input peak (full scale)", evenTicks (-1.0, 1.0, 0.25), {}};
        PlotAxis y{-yLimit, yLimit, false, "output peak (full scale)", evenTicks (-yLimit, yLimit, yStep),
                   {}};
        PlotCanvas canvas (g, juce::Rectangle<float> (800.0f * (float)panel, 0.0f, 800.0f, 720.0f), x, y,
                           juce::String ("Transfer curve, ") + tube.label);
        canvas.drawFrame();

        std::vector<LegendEntry> legend;
        for (std::size_t i = 0; i < xs.size(); ++i)
        {
            canvas.drawLine (xs[i], ys[i], curveColours[i], 2.5f);
            legend.push_back ({"Drive " + juce::String (drives[i], 0), curveColours[i]});
        }
        canvas.drawLegend (legend, PlotCanvas::Corner::bottomRight);
        canvas.drawNote ("100 Hz sine, Tone 1, HighPass 20 Hz");
    }

    return image;
}

juce::Image PedalPlots::harmonicSpectrum (const PedalProbe& probe)
{
    // One second of a 220 Hz sine holds exactly 220 cycles, so each harmonic sits on
    // its own frequency with nothing leaking between them.
    constexpr double fundamental = 220.0;
    constexpr double amplitude = 0.25; // -12 dBFS, a firmly picked note at DI level
    constexpr int harmonics = 15;

    auto image = blankPlotImage (1600, 720);
    juce::Graphics g (image);
    // The range reaches past 1 and 15 to hold the outermost bars, which drawBar() does not clip:
    // the first pair spans 0.65 to 1.35.
    PlotAxis x{0.4, harmonics + 0.6, false, "harmonic (multiple of 220 Hz)", evenTicks (1.0, harmonics, 1.0),
               {}};
    PlotAxis y{-120.0, 0.0, false, "level (dBFS)", evenTicks (-120.0, 0.0, 10.0), {}};
    PlotCanvas canvas (g, juce::Rectangle<float> (0.0f, 0.0f, 1600.0f, 720.0f), x, y,
                       "Harmonics of a 220 Hz sine at -12 dBFS, all controls at their defaults");
    canvas.drawFrame();

    std::vector<LegendEntry> legend;
    for (int t = 0; t < 2; ++t)
    {
        // The list starts with the fundamental, so harmonic h is read at index h - 1.
        const auto levels = PedalMeasurements::harmonicLevelsDb (
            probe, {{ParamIDs::tubeType, tubeTypes[t].value}}, fundamental, amplitude, harmonics);
        const auto colour = t == 0 ? PlotPalette::first : PlotPalette::second;
        // The two bars stand 0.18 either side of the harmonic's number and are 0.34 wide, which
        // leaves 0.02 between them.
        for (int h = 1; h <= harmonics; ++h)
            canvas.drawBar (h + (t == 0 ? -0.18 : 0.18), 0.34, levels[(std::size_t)h - 1], colour);
        legend.push_back ({tubeTypes[t].label, colour});
    }
    canvas.drawLegend (legend);
    return image;
}

juce::Image PedalPlots::frequencyResponses (const PedalProbe& probe)
{
    auto image = blankPlotImage (1600, 720);
    juce::Graphics g (image);
    drawFrequencyResponse (
        g, {0.0f, 0.0f, 800.0f, 720.0f}, probe, ParamIDs::tone, {0.0f, 0.5f, 1.0f}, "Tone control",
        [] (float v) { return "Tone " + juce::String (v, 1); }, PlotCanvas::Corner::bottomLeft);
    drawFrequencyResponse (
        g, {800.0f, 0.0f, 800.0f, 720.0f}, probe, ParamIDs::hp, {20.0f, 80.0f, 1200.0f}, "High-pass",
        [] (float v) { return "HighPass " + juce::String (v, 0) + " Hz"; }, PlotCanvas::Corner::bottomRight);
    return image;
}

juce::Image PedalPlots::aliasing (const PedalProbe& probe)
{
    // A 5 kHz sine's harmonics fall on 10, 15 and 20 kHz; every other line below the
    // 24 kHz Nyquist limit is a harmonic above it, folded back: aliasing.
    constexpr double tone = 5000.0;
    constexpr double amplitude = 0.5;
    const auto rate = probe.getSampleRate();
    struct Setting
    {
        float osEnable, osX4;
        const char* label;
    };
    const Setting settings[]{
        {0.0f, 0.0f, "Oversampling off"}, {1.0f, 0.0f, "Oversampling x2"}, {1.0f, 1.0f, "Oversampling x4"}};

    auto image = blankPlotImage (1600, 1200);
    juce::Graphics g (image);

    for (int panel = 0; panel < 3; ++panel)
    {
        const auto& s = settings[panel];
        const PedalProbe::Settings pedal{{ParamIDs::osEnable, s.osEnable},
                                         {ParamIDs::osX4, s.osX4},
                                         {ParamIDs::drive, 12.0f},
                                         {ParamIDs::tone, 1.0f}};
        // Dropping 0.5 s of the 1.2 s leaves 0.7 s for the FFT, 33600 samples at 48 kHz.
        const auto output =
            settledPart (probe.process (pedal, PedalProbe::sine (tone, amplitude, 1.2, rate)), rate, 0.5);

        // fftSize goes in as 0 and is the divisor for the bin frequencies below, so magnitudeDb()
        // has to run before that loop.
        int fftSize = 0;
        const auto spectrum = Spectrum::magnitudeDb (output, fftSize);
        std::vector<double> freqs (spectrum.size());
        for (std::size_t i = 0; i < freqs.size(); ++i)
            freqs[i] = static_cast<double> (i) * rate / fftSize;

        // The loudest line that is not the tone or one of its harmonics.
        double worstAlias = -200.0, worstAt = 0.0;
        for (std::size_t i = 0; i < spectrum.size(); ++i)
        {
            // At 48 kHz the fifth harmonic, 25 kHz, folds back to 23 kHz. The nearest multiple of
            // the tone is 25 kHz, 2 kHz away, so that bin counts as an alias. A bin at 10.1 kHz is
            // only 100 Hz from a harmonic and is passed over.
            const auto nearestHarmonic = std::round (freqs[i] / tone) * tone;
            // Clear of the window's skirts round each harmonic and round DC.
            if (std::abs (freqs[i] - nearestHarmonic) > 150.0 && freqs[i] > 150.0 && spectrum[i] > worstAlias)
            {
                worstAlias = spectrum[i];
                worstAt = freqs[i];
            }
        }

        PlotAxis x{0.0, rate / 2.0, false, "frequency (Hz)", evenTicks (0.0, rate / 2.0, 2000.0), hertzText};
        // 0 dBFS at the top unless the pedal's output goes louder.
        const auto top =
            std::max (0.0, std::ceil (*std::max_element (spectrum.begin(), spectrum.end()) / 10.0) * 10.0);
        // A highest bin of 3.2 dBFS gives a top of 10, and the ticks still fall on multiples of
        // 20, from -140 to 0.
        PlotAxis y{top - 160.0, top, false, "level (dBFS)", evenTicks (top - 160.0, top, 20.0), {}};
        // Tone, level, sample rate, Drive and Tone setting are written out in this text, so a
        // change to the values above needs one here too.
        const auto title = juce::String ("5 kHz sine, -6 dBFS, 48 kHz, Drive 12, Tone 1, ") + s.label +
                           ": strongest alias " + juce::String (worstAlias, 1) + " dBFS at " +
                           juce::String (worstAt / 1000.0, 2) + " kHz, latency " +
                           juce::String (probe.latencyFor (pedal)) + " samples";
        PlotCanvas canvas (g, juce::Rectangle<float> (0.0f, 400.0f * (float)panel, 1600.0f, 400.0f), x, y,
                           title);
        canvas.drawFrame();
        // At 48 kHz this marks the tone, 2f, 3f and 4f, at 5, 10, 15 and 20 kHz.
        for (int h = 1; h * tone < rate / 2.0; ++h)
            canvas.drawVerticalMarker (h * tone, PlotPalette::muted,
                                       h == 1 ? "tone" : juce::String (h) + "f");
        canvas.drawLine (freqs, spectrum, curveColours[panel], 1.3f);
    }

    return image;
}
