// The block loops that run differently on each CPU path, one table per path. Each path's table is
// built from the same templates (simd/) compiled for that path's instructions; cpu::activeKernels()
// hands out the table of the path in use.
#pragma once

#include <cstdint>

namespace ostrel
{

struct VectorKernels
{
    // out[i] = f (in[i]) as the per-value forms of TubeMath.h.
    using MathBlock = void (*) (const double* in, double* out, int count) noexcept;
    MathBlock tanhBlock;
    MathBlock sinOfTurnsBlock;
    MathBlock polarScaleBlock;

    // The oversampler's filters: every output one multiply-add chain in order of tap, each
    // multiply-add rounded once to float. The fused loops use the CPU's fused multiply-add (null
    // on a path without one); the exact loops compute it in double precision instead.
    // Interpolator: input i of the block sits at x[i] (x[i − t] is t samples older); output k of
    // input i goes to out[factor · i + k], from phase k (phases + k · phaseLength).
    using Interpolate = void (*) (const float* phases, int phaseLength, int factor, const float* x,
                                  int numInputs, float* out) noexcept;
    // Decimator: output j is the sum over t of coefficients[t] · streams[offsets[t] + j].
    using Decimate = void (*) (const float* coefficients, const int* offsets, int numTaps,
                               const float* streams, int numOutputs, float* out) noexcept;
    Interpolate interpolateFused;
    Decimate decimateFused;
    Interpolate interpolateExact;
    Decimate decimateExact;

    // The next polarAttempts attempts of the hiss's polar method after the generator state
    // (GaussianNoise.cpp): each attempt's u, v, q = u² + v², whether it is accepted, and the
    // generator's output after it.
    using PolarAttempts = void (*) (std::uint32_t state, std::uint64_t* lastOutputs, double* u, double* v,
                                    double* q, int* accept) noexcept;
    PolarAttempts makePolarAttempts;

    // The tube's plate curve in batches (TubePreamp.cpp): the grid hiss added to the curve inputs
    // and the tanh arguments found, then the curve applied to the tanh values.
    using CurveArguments = void (*) (int n, const double* gridDeviates, const double* plateDeviates,
                                     double heatGain, double noiseGain, double hissLevel, double curveSlope,
                                     double* curveInput, double* plateNoise, double* modulator) noexcept;
    using ApplyCurve = void (*) (int n, const double* curveInput, const double* tanhValues,
                                 double outputLevel, double* plateInput) noexcept;
    CurveArguments addHissAndFindCurveArguments;
    ApplyCurve applyCurve;
};

// Attempts per call of makePolarAttempts, four generator outputs each.
constexpr int polarAttempts = 16;

namespace kernels
{
// Each defined only where the build has the path (see dsp/CMakeLists.txt).
extern const VectorKernels scalar;
extern const VectorKernels sse2;
extern const VectorKernels avx2Fma;
extern const VectorKernels neon;
} // namespace kernels

} // namespace ostrel
