// The oversampler's filters one output at a time: each output one multiply-add chain in order of
// tap starting from 0, with the multiply-add given (the CPU's fused one or its exact emulation).
// The vector loops (simd/FirLanes.h) compute the same chains several outputs at once.
#pragma once

namespace ostrel
{
namespace firchains
{
// Interpolator: input i of the block sits at x[i] (x[i − t] is t samples older); output k of
// input i goes to out[factor · i + k].
template <float (*multiplyAdd) (float, float, float)>
void interpolate (const float* phases, int phaseLength, int factor, const float* x, int numInputs,
                  float* out) noexcept
{
    for (int i = 0; i < numInputs; ++i)
        for (int k = 0; k < factor; ++k)
        {
            const float* phase = phases + k * phaseLength;
            float acc = 0.0f;

            for (int t = 0; t < phaseLength; ++t)
                acc = multiplyAdd (phase[t], x[i - t], acc);

            out[factor * i + k] = acc;
        }
}

// Decimator: output j is the sum over t of coefficients[t] · streams[offsets[t] + j].
template <float (*multiplyAdd) (float, float, float)>
void decimate (const float* coefficients, const int* offsets, int numTaps, const float* streams,
               int numOutputs, float* out) noexcept
{
    for (int j = 0; j < numOutputs; ++j)
    {
        float acc = 0.0f;

        for (int t = 0; t < numTaps; ++t)
            acc = multiplyAdd (coefficients[t], streams[offsets[t] + j], acc);

        out[j] = acc;
    }
}
} // namespace firchains
} // namespace ostrel
