// The tube's plate curve in batches, value by value: the steps of TubePreamp::process written as
// selects rather than branches so that they run several values per instruction, each value still
// seeing exactly the operations of the per-sample path. The compiler only turns such selects into
// vector blends when told that evaluating both sides cannot trap (-fno-trapping-math, given to the
// files that include this one in dsp/CMakeLists.txt); that changes no result, as nothing here
// enables floating-point exceptions. Included by the files that build a path's kernel table, each
// compiled for its own instructions (internal linkage).
#pragma once

#include "TubeEquations.h"

namespace ostrel
{
namespace
{
namespace platecurve
{
// Adds the modulated grid hiss to the curve inputs (modulator holds the 180 Hz sine on entry and
// the tanh arguments on return), and scales the plate hiss.
void addHissAndFindCurveArguments (int n, const double* __restrict gridDeviates,
                                   const double* __restrict plateDeviates, double heatGain, double noiseGain,
                                   double hissLevel, double curveSlope, double* __restrict curveInput,
                                   double* __restrict plateNoise, double* __restrict modulator) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double v =
            tube::withGridHiss (curveInput[i], gridDeviates[i], modulator[i], heatGain, noiseGain);
        curveInput[i] = v;
        plateNoise[i] = tube::plateHiss (plateDeviates[i], hissLevel, noiseGain);
        modulator[i] = tube::curveArgument (v, curveSlope); // computed, unused, on the linear tail
    }
}

// The saturation curve from its input and its tanh values, times the output level.
void applyCurve (int n, const double* __restrict curveInput, const double* __restrict tanhValues,
                 double outputLevel, double* __restrict plateInput) noexcept
{
    for (int i = 0; i < n; ++i)
        plateInput[i] = tube::curveFromTanh (curveInput[i], tanhValues[i]) * outputLevel;
}
} // namespace platecurve
} // namespace
} // namespace ostrel
