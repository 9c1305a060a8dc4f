// The pedal's transcendental functions: the tanh of the tube's plate curve and of the input
// buffer's soft clip, the 180 Hz hiss modulator and the scale of a polar pair of deviates. They are
// short polynomial forms (TubeMathForms.h) that agree with the platform's functions to a relative
// error far below 1e-12 over their whole domain. Each has a per-value form, used sample by sample,
// and a block form that runs several values per instruction on the CPU's vector units; both
// perform the same roundings in the same order, so they return identical bits.
#pragma once

#include "TubeMathForms.h"

#include <cmath>

namespace ostrel
{
namespace tubemath
{
// tanh x.
inline double tanh (double x) noexcept
{
    if (std::abs (x) < forms::tanhLimit)
        return forms::tanhInRange (x);
    return x == x ? std::copysign (1.0, x) : x;
}

// sin (2π · turns).
inline double sinOfTurns (double turns) noexcept
{
    const double x = forms::twoPi * turns;
    return std::abs (x) < forms::sineArgumentLimit ? forms::sinSmall (x) : std::sin (x);
}

// sqrt (−2 ln q / q), the factor that turns an accepted polar pair (u, v) into two deviates.
// The polar method only ever passes 0 < q ≤ 1.
inline double polarScale (double q) noexcept
{
    if (q >= forms::smallestNormal && q < forms::largestLogArgument)
        return forms::polarScaleInRange (q);
    return std::sqrt (-2.0 * std::log (q) / q);
}

// Block forms: out[i] = f (in[i]) with exactly the bits of the per-value forms, on the CPU path in
// use (CpuPath.h). in and out may be the same array.
void tanhBlock (const double* in, double* out, int count) noexcept;
void sinOfTurnsBlock (const double* in, double* out, int count) noexcept;
void polarScaleBlock (const double* in, double* out, int count) noexcept;

// The block forms one value at a time, whatever the CPU: the vector loops hand them the values
// outside their polynomials' ranges.
void tanhOneByOne (const double* in, double* out, int count) noexcept;
void sinOfTurnsOneByOne (const double* in, double* out, int count) noexcept;
void polarScaleOneByOne (const double* in, double* out, int count) noexcept;

// Whether the block forms run on vector units (any path but the scalar one).
bool blockFormsAreVectorised() noexcept;

} // namespace tubemath
} // namespace ostrel
