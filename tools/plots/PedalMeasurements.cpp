/*
 * Renders sines through a PedalProbe and reduces the output to numbers. transferCurve() and
 * harmonicLevelsDb() both cut the start off with settledPart() before they measure, and
 * thdPercent() works on the list of levels that harmonicLevelsDb() returns.
 */
#include "PedalMeasurements.h"

#include "Spectrum.h"

#include <algorithm>
#include <cmath>

std::vector<float> PedalMeasurements::settledPart (const std::vector<float>& output, double sampleRate,
                                                   double settleSeconds)
{
    // An output shorter than the settling time gives an empty result.
    const auto skip = std::min (output.size(), static_cast<std::size_t> (settleSeconds * sampleRate));
    return {output.begin() + static_cast<std::ptrdiff_t> (skip), output.end()};
}

std::vector<double> PedalMeasurements::logSpaced (double from, double to, int count)
{
    std::vector<double> values;
    // Equal ratios between neighbours: 1 to 100 with a count of 3 gives 1, 10 and 100. count must
    // be at least 2, because count - 1 is the divisor.
    for (int i = 0; i < count; ++i)
        values.push_back (from * std::pow (to / from, i / (count - 1.0)));
    return values;
}

PedalMeasurements::Curve PedalMeasurements::transferCurve (const PedalProbe& probe,
                                                           const PedalProbe::Settings& settings,
                                                           double frequencyHz,
                                                           const std::vector<double>& amplitudes)
{
    constexpr double settle = 0.3, measure = 0.1;
    const auto rate = probe.getSampleRate();
    std::vector<double> lowest, highest;

    for (const auto a : amplitudes)
    {
        const auto out =
            settledPart (probe.process (settings, PedalProbe::sine (frequencyHz, a, settle + measure, rate)),
                         rate, settle);
        lowest.push_back (*std::min_element (out.begin(), out.end()));
        highest.push_back (*std::max_element (out.begin(), out.end()));
    }

    Curve curve;
    // The negative half is walked backwards so that the inputs rise throughout: amplitudes 0.01
    // and 1 give -1, -0.01, 0.01 and 1.
    for (std::size_t i = amplitudes.size(); i-- > 0;)
    {
        curve.inputs.push_back (-amplitudes[i]);
        curve.outputs.push_back (lowest[i]);
    }
    for (std::size_t i = 0; i < amplitudes.size(); ++i)
    {
        curve.inputs.push_back (amplitudes[i]);
        curve.outputs.push_back (highest[i]);
    }
    return curve;
}

std::vector<double> PedalMeasurements::harmonicLevelsDb (const PedalProbe& probe,
                                                         const PedalProbe::Settings& settings,
                                                         double fundamentalHz, double amplitude, int count)
{
    const auto rate = probe.getSampleRate();
    const auto output = settledPart (
        probe.process (settings, PedalProbe::sine (fundamentalHz, amplitude, 1.5, rate)), rate, 0.5);

    std::vector<double> levels;
    for (int h = 1; h <= count; ++h)
        levels.push_back (Spectrum::toDb (Spectrum::amplitudeAt (output, fundamentalHz * h, rate), -200.0));
    return levels;
}

double PedalMeasurements::thdPercent (const std::vector<double>& harmonicLevelsDb)
{
    const auto power = [] (double db) { return std::pow (10.0, db / 10.0); };
    double above = 0.0;
    // Starts at index 1 because index 0 is the fundamental. Levels of 0, -20 and -20 dB sum to
    // 0.02 in power, and its root gives 14.1 %. The list must not be empty.
    for (std::size_t h = 1; h < harmonicLevelsDb.size(); ++h)
        above += power (harmonicLevelsDb[h]);
    return 100.0 * std::sqrt (above / power (harmonicLevelsDb.front()));
}
