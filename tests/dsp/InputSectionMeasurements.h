// Measuring helpers for the input-section and filter tests.
#pragma once

#include <cmath>

namespace measure
{

constexpr double pi = 3.14159265358979323846;

// Steady-state gain of a per-sample process at one frequency: a sine is played through
// it, the start is discarded, and the output's component at that frequency is found by
// projecting onto a sine and a cosine over many periods.
template <typename Process>
double sineGain (Process&& process, double frequency, double sampleRate, double amplitude,
                 int settleSamples = 20000, int measureSamples = 96000)
{
    const double w = 2.0 * pi * frequency / sampleRate;
    double inPhase = 0.0, quadrature = 0.0;

    for (int n = 0; n < settleSamples + measureSamples; ++n)
    {
        const double y = process (static_cast<float> (amplitude * std::sin (w * n)));

        if (n >= settleSamples)
        {
            inPhase += y * std::sin (w * n);
            quadrature += y * std::cos (w * n);
        }
    }

    return 2.0 * std::hypot (inPhase, quadrature) / measureSamples / amplitude;
}

} // namespace measure
