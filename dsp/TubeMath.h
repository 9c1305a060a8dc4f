// The pedal's transcendental functions: the tanh of the tube's plate curve and of the input
// buffer's soft clip, the 180 Hz hiss modulator and the scale of a polar pair of deviates. They are short
// polynomial forms that agree with the platform's functions to a relative error far below 1e-12 over their
// whole domain. Each has a per-value form, used sample by sample, and a block form that runs four values per
// instruction where the CPU has AVX2; both perform the same roundings in the same order, so they return
// identical bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ostrel
{
namespace tubemath
{
namespace detail
{
inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline double fromBits (std::uint64_t bits) noexcept
{
    double x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// Adding 1.5 · 2^52 rounds any |x| < 2^51 to the nearest integer, which then sits in the low
// bits of the sum; subtracting it again gives that integer as a double.
constexpr double roundingShift = 6755399441055744.0;

// ln 2 split so that k · ln2Hi is exact for the exponents used here.
constexpr double ln2Hi = 6.93147180369123816490e-01;
constexpr double ln2Lo = 1.90821492927058770002e-10;
constexpr double invLn2 = 1.44269504088896338700e+00;

// π/2 in three parts of 33 bits each, so that k · part is exact for the quadrants used here.
constexpr double halfPi1 = 1.57079632673412561417e+00;
constexpr double halfPi2 = 6.07710050630396597660e-11;
constexpr double halfPi3 = 2.02226624871116645580e-21;
constexpr double twoOverPi = 6.36619772367581382433e-01;
constexpr double twoPi = 6.283185307179586;

constexpr double tanhLimit = 22.0;         // beyond it tanh rounds to ±1
constexpr double sineArgumentLimit = 64.0; // beyond it the platform's sine takes over
constexpr double sqrtTwo = 1.4142135623730951;
constexpr double smallestNormal = 2.2250738585072014e-308;

// exp (r) − 1 for |r| ≤ ln 2 / 2: Taylor series to r^13 (truncation below 2e-17 relative).
inline double expm1Reduced (double r) noexcept
{
    // Estrin's scheme: short chains of dependent operations.
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double q0 = 1.0 / 2 + r * (1.0 / 6), q1 = 1.0 / 24 + r * (1.0 / 120),
                 q2 = 1.0 / 720 + r * (1.0 / 5040), q3 = 1.0 / 40320 + r * (1.0 / 362880),
                 q4 = 1.0 / 3628800 + r * (1.0 / 39916800), q5 = 1.0 / 479001600 + r * (1.0 / 6227020800.0);
    const double p = ((q0 + r2 * q1) + r4 * (q2 + r2 * q3)) + r8 * (q4 + r2 * q5);
    return r + r2 * p;
}

// sin r and cos r for |r| ≤ π/4: Taylor series to r^15 and r^16.
inline double sinReduced (double r) noexcept
{
    const double x = r * r, x2 = x * x, x4 = x2 * x2;
    const double p = ((-1.0 / 6 + x * (1.0 / 120)) + x2 * (-1.0 / 5040 + x * (1.0 / 362880))) +
                     x4 * ((-1.0 / 39916800 + x * (1.0 / 6227020800.0)) + x2 * (-1.0 / 1307674368000.0));
    return r + (r * x) * p;
}

inline double cosReduced (double r) noexcept
{
    const double x = r * r, x2 = x * x, x4 = x2 * x2;
    const double p = ((1.0 / 24 + x * (-1.0 / 720)) + x2 * (1.0 / 40320 + x * (-1.0 / 3628800))) +
                     x4 * ((1.0 / 479001600 + x * (-1.0 / 87178291200.0)) + x2 * (1.0 / 20922789888000.0));
    return (1.0 - 0.5 * x) + x2 * p;
}

// 2 atanh (s) = ln ((1 + s) / (1 − s)) for |s| ≤ 0.1716: series to s^21.
inline double logOfMantissa (double s) noexcept
{
    const double x = s * s, x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const double p = (((1.0 / 3 + x * (1.0 / 5)) + x2 * (1.0 / 7 + x * (1.0 / 9))) +
                      x4 * ((1.0 / 11 + x * (1.0 / 13)) + x2 * (1.0 / 15 + x * (1.0 / 17)))) +
                     x8 * (1.0 / 19 + x * (1.0 / 21));
    const double twoS = 2.0 * s;
    return twoS + twoS * (x * p);
}

// tanh a for 0 ≤ a < 22: −expm1 (−2a) / (expm1 (−2a) + 2), free of cancellation.
inline double tanhNonNegative (double a) noexcept
{
    const double y = -2.0 * a;
    const double shifted = y * invLn2 + roundingShift;
    const double k = shifted - roundingShift;
    const double r = (y - k * ln2Hi) - k * ln2Lo;
    const double e = expm1Reduced (r);
    const double scale = fromBits ((bitsOf (shifted) + 1023u) << 52); // 2^k
    const double em1 = scale * e + (scale - 1.0);
    return -em1 / (em1 + 2.0);
}

// sin x for |x| < 64, by quadrant reduction.
inline double sinSmall (double x) noexcept
{
    const double shifted = x * twoOverPi + roundingShift;
    const double k = shifted - roundingShift;
    const double r = ((x - k * halfPi1) - k * halfPi2) - k * halfPi3;
    const std::uint64_t quadrant = bitsOf (shifted);
    const double value = (quadrant & 1u) != 0 ? cosReduced (r) : sinReduced (r);
    return (quadrant & 2u) != 0 ? -value : value;
}

// ln q for positive normal q: q = 2^e · m with m in [√½, √2).
inline double logNormal (double q) noexcept
{
    const std::uint64_t bits = bitsOf (q);
    const double mantissa = fromBits ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    const bool upper = mantissa > sqrtTwo;
    const double m = upper ? mantissa * 0.5 : mantissa;
    // The biased exponent as a double, exactly: placed in the low bits of 2^52 and shifted out.
    const double biased = fromBits (0x4330000000000000ull | (bits >> 52)) - 4503599627370496.0;
    const double e = (biased - 1023.0) + (upper ? 1.0 : 0.0);
    const double logM = logOfMantissa ((m - 1.0) / (m + 1.0));
    return e * ln2Hi + (logM + e * ln2Lo);
}
} // namespace detail

// tanh x.
inline double tanh (double x) noexcept
{
    const double a = std::abs (x);
    if (a < detail::tanhLimit)
        return std::copysign (detail::tanhNonNegative (a), x);
    return a == a ? std::copysign (1.0, x) : x;
}

// sin (2π · turns).
inline double sinOfTurns (double turns) noexcept
{
    const double x = detail::twoPi * turns;
    return std::abs (x) < detail::sineArgumentLimit ? detail::sinSmall (x) : std::sin (x);
}

// sqrt (−2 ln q / q), the factor that turns an accepted polar pair (u, v) into two deviates.
// The polar method only ever passes 0 < q ≤ 1.
inline double polarScale (double q) noexcept
{
    const double logQ = q >= detail::smallestNormal && q < 1.0e300 ? detail::logNormal (q) : std::log (q);
    return std::sqrt (-2.0 * logQ / q);
}

// Block forms: out[i] = f (in[i]) with exactly the bits of the per-value forms. in and out may
// be the same array.
void tanhBlock (const double* in, double* out, int count) noexcept;
void sinOfTurnsBlock (const double* in, double* out, int count) noexcept;
void polarScaleBlock (const double* in, double* out, int count) noexcept;

// Whether the block forms use the four-wide loops (AVX2 present) or the per-value forms.
bool blockFormsAreVectorised() noexcept;

} // namespace tubemath
} // namespace ostrel
