// ostrel_compare: one picture of a render beside its input, the waveforms one above
// the other and their average spectra overlaid.
//   ostrel_compare <dry.wav> <processed.wav> <picture.png>
#include "PlotCanvas.h"
#include "Spectrum.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr int width = 1600;
constexpr int waveformHeight = 330;
constexpr int spectrumHeight = 460;
// One analysis block: at 48 kHz its bins lie 48000 / 8192 = 5.86 Hz apart.
constexpr int fftSize = 8192;

struct Track
{
    std::vector<float> mono; // channels averaged
    double sampleRate = 0.0;
};

// Reads the whole file into memory and averages its channels. Returns false, with track left as it
// was, when no registered format opens the file or it holds no samples.
bool readTrack (const juce::File& file, Track& track)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return false;

    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels),
                                     static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    track.sampleRate = reader->sampleRate;
    track.mono.assign (static_cast<std::size_t> (buffer.getNumSamples()), 0.0f);
    // Dividing before adding keeps the average within the channels' range: 0.8 and 0.4 give 0.6,
    // and two opposite channels cancel to silence.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            track.mono[static_cast<std::size_t> (i)] +=
                buffer.getSample (ch, i) / static_cast<float> (buffer.getNumChannels());
    return true;
}

// Draws a track as a filled band between its sample extremes in each pixel column, with peak and
// RMS as a note. Both tracks must get the same seconds and yLimit, or the two pictures cannot be
// compared by eye.
void drawWaveform (juce::Graphics& g, juce::Rectangle<float> area, const Track& track, double seconds,
                   double yLimit, const juce::String& title, juce::Colour colour)
{
    PlotAxis x{0.0, seconds, false, "time (s)", evenTicks (0.0, seconds, 1.0), {}};
    PlotAxis y{-yLimit, yLimit, false, "amplitude", evenTicks (-yLimit, yLimit, niceStep (2.0 * yLimit, 6)),
               {}};
    PlotCanvas canvas (g, area, x, y, title);
    canvas.drawFrame();

    // The lowest and highest sample under each pixel column.
    const auto columns = static_cast<int> (canvas.plotArea().getWidth());
    std::vector<double> xs, lows, highs;
    for (int c = 0; c < columns; ++c)
    {
        // Column c covers the samples from up to, but not including, to. The plot is 1600 - 78 -
        // 22 = 1500 columns wide, so 10 s at 48 kHz put 320 samples in each, and column 1 takes
        // 320 to 639. Neighbouring columns share a boundary, which leaves no gap between them.
        const auto from = static_cast<std::size_t> (seconds * track.sampleRate * c / columns);
        const auto to = std::min (track.mono.size(),
                                  static_cast<std::size_t> (seconds * track.sampleRate * (c + 1) / columns));
        // The shorter track runs out here, and its band stops while the time axis goes on.
        if (from >= to)
            break;
        const auto [lo, hi] = std::minmax_element (track.mono.begin() + (std::ptrdiff_t)from,
                                                   track.mono.begin() + (std::ptrdiff_t)to);
        xs.push_back ((from + to) / 2.0 / track.sampleRate);
        lows.push_back (*lo);
        highs.push_back (*hi);
    }
    canvas.fillBetween (xs, lows, highs, colour);

    // Dereferencing the extremes needs a track that is not empty, which main() has checked. The
    // peak is a size without sign: extremes of -0.9 and 0.7 give 0.9.
    const auto peak = std::max (std::abs (*std::min_element (track.mono.begin(), track.mono.end())),
                                std::abs (*std::max_element (track.mono.begin(), track.mono.end())));
    double sum = 0.0;
    for (const auto s : track.mono)
        sum += static_cast<double> (s) * s;
    canvas.drawNote ("peak " + juce::String (Spectrum::toDb (peak), 1) + " dBFS, RMS " +
                     juce::String (Spectrum::toDb (std::sqrt (sum / (double)track.mono.size())), 1) +
                     " dBFS");
}

void drawSpectra (juce::Graphics& g, juce::Rectangle<float> area, const Track& dry, const Track& wet)
{
    const auto dryDb = Spectrum::averageMagnitudeDb (dry.mono, fftSize);
    const auto wetDb = Spectrum::averageMagnitudeDb (wet.mono, fftSize);
    // Rounds up to a 10 dB line with at least 3 dB of headroom: a loudest bin of -17.2 dB becomes
    // -14.2 and then -10.
    const auto top = std::ceil ((std::max (*std::max_element (dryDb.begin(), dryDb.end()),
                                           *std::max_element (wetDb.begin(), wetDb.end())) +
                                 3.0) /
                                10.0) *
                     10.0;

    const auto nyquist = dry.sampleRate / 2.0;
    PlotAxis x{20.0,
               std::min (20000.0, nyquist),
               true,
               "frequency (Hz)",
               decadeTicks (20.0, std::min (20000.0, nyquist)),
               hertzText};
    PlotAxis y{
        top - 100.0, top, false, "level (dB, average over the phrase)", evenTicks (top - 100.0, top, 10.0),
        {}};
    PlotCanvas canvas (g, area, x, y, "Average spectrum");
    canvas.drawFrame();

    const auto frequencies = [] (const Track& t, std::size_t bins)
    {
        std::vector<double> f (bins);
        // Bin 0 is 0 Hz, which has no place on a logarithmic axis. It is moved to 1 Hz, left of
        // the plot, where drawLine() clips it.
        for (std::size_t i = 0; i < bins; ++i)
            f[i] = std::max (1.0, i * t.sampleRate / fftSize);
        return f;
    };
    canvas.drawLine (frequencies (dry, dryDb.size()), dryDb, PlotPalette::second, 1.6f);
    canvas.drawLine (frequencies (wet, wetDb.size()), wetDb, PlotPalette::first, 1.6f);
    canvas.drawLegend ({{"dry (input)", PlotPalette::second}, {"processed", PlotPalette::first}});
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    if (argc != 4)
    {
        std::cerr << "usage: ostrel_compare <dry.wav> <processed.wav> <picture.png>\n";
        return 1;
    }

    // Relative arguments start from the working directory; getChildFile() takes an absolute path
    // as it is.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    Track dry, wet;
    for (const auto& [path, track] : {std::pair<const char*, Track*>{argv[1], &dry}, {argv[2], &wet}})
        if (!readTrack (cwd.getChildFile (path), *track))
        {
            std::cerr << "ostrel_compare: error: cannot read audio from " << path << "\n";
            return 1;
        }

    // The time and frequency axes are built from dry.sampleRate alone, so the rates must match.
    // The minimum length also gives each waveform column about five samples or more, 8192 / 1500,
    // so that none comes out empty before the longer track ends.
    if (dry.sampleRate != wet.sampleRate || dry.mono.size() < (std::size_t)fftSize ||
        wet.mono.size() < (std::size_t)fftSize)
    {
        std::cerr << "ostrel_compare: error: the two files need the same sample rate and at least " << fftSize
                  << " samples\n";
        return 1;
    }

    const auto seconds = std::max (dry.mono.size(), wet.mono.size()) / dry.sampleRate;
    double loudest = 0.0;
    for (const auto* t : {&dry, &wet})
        for (const auto s : t->mono)
            loudest = std::max (loudest, (double)std::abs (s));
    // Leaves 5 % above the loudest sample and rounds up to a quarter: 0.6 becomes 0.63 and then
    // 0.75. Silence gets 0.25, so the axis keeps a height.
    const auto yLimit = std::max (0.25, std::ceil (loudest * 1.05 * 4.0) / 4.0);

    juce::Image image (juce::Image::RGB, width, 2 * waveformHeight + spectrumHeight, true);
    {
        // The Graphics ends with this block, so drawing is finished before savePng() reads the
        // pixels.
        juce::Graphics g (image);
        g.fillAll (PlotPalette::background);
        drawWaveform (g, {0.0f, 0.0f, (float)width, (float)waveformHeight}, dry, seconds, yLimit,
                      "Dry (input)", PlotPalette::second);
        drawWaveform (g, {0.0f, (float)waveformHeight, (float)width, (float)waveformHeight}, wet, seconds,
                      yLimit, "Processed", PlotPalette::first);
        drawSpectra (g, {0.0f, 2.0f * waveformHeight, (float)width, (float)spectrumHeight}, dry, wet);
    }

    const auto out = cwd.getChildFile (argv[3]);
    if (!savePng (image, out))
    {
        std::cerr << "ostrel_compare: error: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << out.getFullPathName() << "\n";
    return 0;
}
