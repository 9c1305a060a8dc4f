// The pedal's own transcendental functions, so that its sound is the same bit for bit on every
// system whatever its maths library: tanh (the tube's plate curve, the input buffer's soft clip,
// the high tube's shaper), e^x, 10^x and 2^x (time constants, the Kaiser window, decibels), ln x,
// the sine and cosine of an angle in turns (the filters' designs, the hiss modulator, the hum) and
// the scale of a polar pair of deviates. They are short polynomial forms (TubeMathForms.h), each
// within a few units in the last place of the true function over its whole domain (the tests hold
// every bound). Each has a per-value form; tanh, the sine of turns and the polar scale also have a
// block form that runs several values per instruction on the CPU's vector units, performing the
// same roundings in the same order, so both return identical bits.
#pragma once

#include "TubeMathForms.h"

#include <cmath>
#include <limits>

namespace ostrel
{
namespace tubemath
{
// tanh x, within 3 units in the last place.
inline double tanh (double x) noexcept
{
    if (std::abs (x) < forms::tanhLimit)
        return forms::tanhInRange (x);
    return x == x ? std::copysign (1.0, x) : x;
}

// e^(hi + lo) for any hi, lo a small addend to it: the ends of the ranges, where the result
// overflows or becomes subnormal (such a result may be one unit off in its last place).
double expOfSum (double hi, double lo) noexcept;

// e^x, within 1.1 units in the last place.
inline double exp (double x) noexcept
{
    if (std::abs (x) < forms::expLimit)
        return forms::expInRange (x);
    return expOfSum (x, 0.0);
}

// e^(x · (constant + rest)) for any x, the product taken exactly.
double expOfProduct (double x, double constant, double rest) noexcept;

// 10^x and 2^x, within 1.1 units in the last place.
inline double tenToThe (double x) noexcept
{
    if (std::abs (x) < forms::tenToTheLimit)
        return forms::expOfProductInRange (x, forms::ln10, forms::ln10Rest);
    return expOfProduct (x, forms::ln10, forms::ln10Rest);
}

inline double twoToThe (double x) noexcept
{
    if (std::abs (x) < forms::twoToTheLimit)
        return forms::expOfProductInRange (x, forms::ln2, forms::ln2Rest);
    return expOfProduct (x, forms::ln2, forms::ln2Rest);
}

// ln x beyond the positive normal numbers: subnormals, 0 (−∞), ∞ (∞), negatives and NaN (NaN).
double logOutsideNormals (double x) noexcept;

// ln x, within 2 units in the last place.
inline double log (double x) noexcept
{
    if (x >= forms::smallestNormal && x <= std::numeric_limits<double>::max())
        return forms::logNormal (x);
    return logOutsideNormals (x);
}

// turns less its nearest whole number of turns, exactly, for the angles beyond turnsLimit (where
// every double is a multiple of 1/8); ∞ and NaN give NaN.
inline double wholeTurnsRemoved (double turns) noexcept
{
    if (!(std::abs (turns) < forms::twoTo52))
        return turns - turns; // 0 for the whole numbers there, NaN for ∞ and NaN
    const double shift = std::copysign (forms::twoTo52, turns); // the sum rounds to a whole number
    return turns - ((turns + shift) - shift);
}

// sin (2π · turns) and cos (2π · turns), within 2 units in the last place for any angle: whole
// turns come off exactly, so a half turn gives 0 and a quarter turn 1.
inline double sinOfTurns (double turns) noexcept
{
    return forms::sinOfTurnsInRange (std::abs (turns) < forms::turnsLimit ? turns
                                                                          : wholeTurnsRemoved (turns));
}

inline double cosOfTurns (double turns) noexcept
{
    return forms::cosOfTurnsInRange (std::abs (turns) < forms::turnsLimit ? turns
                                                                          : wholeTurnsRemoved (turns));
}

// Both at once, with the bits of the two above.
inline void sinAndCosOfTurns (double turns, double& sine, double& cosine) noexcept
{
    const auto q =
        forms::quarterTurns (std::abs (turns) < forms::turnsLimit ? turns : wholeTurnsRemoved (turns));
    const double s = forms::sinReduced (q.angle), c = forms::cosReduced (q.angle);
    sine = forms::sinInQuadrant (s, c, q.quadrant);
    cosine = forms::sinInQuadrant (s, c, q.quadrant + 1);
}

// sqrt (−2 ln q / q), the factor that turns an accepted polar pair (u, v) into two deviates,
// within 3 units in the last place. The polar method only ever passes 0 < q ≤ 1 (q ≥ 2^−124 in
// fact); a tinier q takes the roots apart, as −2 ln q / q would overflow.
inline double polarScale (double q) noexcept
{
    if (q >= forms::smallestPolarArgument && q < forms::largestPolarArgument)
        return forms::polarScaleInRange (q);
    return std::sqrt (-2.0 * log (q)) / std::sqrt (q);
}

// The gain of a level in decibels, 10^(dB / 20), with −100 dB and below (and NaN) silent: the
// framework's Decibels::decibelsToGain, in the pedal's own arithmetic.
inline float decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? static_cast<float> (tenToThe (static_cast<double> (decibels * 0.05f))) : 0.0f;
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
