// The measurements the pictures are drawn from, each on a fresh pedal with the given
// settings: its transfer curve for a slow sine and the harmonics it adds to a steady one.
#pragma once

#include "PedalProbe.h"

#include <vector>

namespace PedalMeasurements
{
// The part of a render after the pedal has faded in and its filters have settled.
std::vector<float> settledPart (const std::vector<float>& output, double sampleRate, double settleSeconds);

std::vector<double> logSpaced (double from, double to, int count);

struct Curve
{
    std::vector<double> inputs;  // input peaks, -1 to 1
    std::vector<double> outputs; // the output's most negative or most positive sample
};

// Quasi-static: for a sine of this frequency at each amplitude, the most negative output
// sample against the negative input peak and the most positive against the positive one,
// from the largest negative input to the largest positive.
Curve transferCurve (const PedalProbe& probe, const PedalProbe::Settings& settings, double frequencyHz,
                     const std::vector<double>& amplitudes);

// The level, in dBFS, of harmonics 1 to count of a steady sine through the pedal. The
// second measured of the sine holds a whole number of cycles of any frequency in hertz,
// so no harmonic leaks into another.
std::vector<double> harmonicLevelsDb (const PedalProbe& probe, const PedalProbe::Settings& settings,
                                      double fundamentalHz, double amplitude, int count);

// Total harmonic distortion in per cent: the harmonics above the first, summed in power,
// against the first.
double thdPercent (const std::vector<double>& harmonicLevelsDb);
} // namespace PedalMeasurements
