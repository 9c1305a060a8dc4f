// The equations of the pedal's transcendental functions, written once for one value (double) and
// for vectors of values (see LaneTraits): short polynomial forms, each valid over a range that the
// callers check first. No operation is fused and no branch depends on a value, so every lane of
// a vector rounds exactly as the one-value form does.
#pragma once

#include "LaneTraits.h"

#include <cstdint>

namespace ostrel
{
namespace tubemath
{
namespace forms
{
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
constexpr double largestLogArgument = 1.0e300; // the mantissa split below holds up to here

constexpr std::uint64_t signBit = 0x8000000000000000ull;
constexpr std::uint64_t mantissaBits = 0x000fffffffffffffull;
constexpr std::uint64_t exponentOfOne = 0x3ff0000000000000ull;
constexpr std::uint64_t exponentOfTwoTo52 = 0x4330000000000000ull;
constexpr double twoTo52 = 4503599627370496.0;
constexpr std::uint64_t exponentBias = 1023;
constexpr int mantissaWidth = 52;

// magnitude with the sign of sign, as std::copysign.
template <typename V>
inline V copySign (V magnitude, V sign) noexcept
{
    using L = LaneTraits<V>;
    return L::fromBits ((L::bitsOf (magnitude) & L::splatBits (~signBit)) |
                        (L::bitsOf (sign) & L::splatBits (signBit)));
}

// exp (r) − 1 for |r| ≤ ln 2 / 2: Taylor series to r^13 (truncation below 2e-17 relative).
template <typename V>
inline V expm1Reduced (V r) noexcept
{
    // Estrin's scheme: short chains of dependent operations.
    const V r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const V q0 = 1.0 / 2 + r * (1.0 / 6), q1 = 1.0 / 24 + r * (1.0 / 120), q2 = 1.0 / 720 + r * (1.0 / 5040),
            q3 = 1.0 / 40320 + r * (1.0 / 362880), q4 = 1.0 / 3628800 + r * (1.0 / 39916800),
            q5 = 1.0 / 479001600 + r * (1.0 / 6227020800.0);
    const V p = ((q0 + r2 * q1) + r4 * (q2 + r2 * q3)) + r8 * (q4 + r2 * q5);
    return r + r2 * p;
}

// sin r and cos r for |r| ≤ π/4: Taylor series to r^15 and r^16.
template <typename V>
inline V sinReduced (V r) noexcept
{
    const V x = r * r, x2 = x * x, x4 = x2 * x2;
    const V p = ((-1.0 / 6 + x * (1.0 / 120)) + x2 * (-1.0 / 5040 + x * (1.0 / 362880))) +
                x4 * ((-1.0 / 39916800 + x * (1.0 / 6227020800.0)) + x2 * (-1.0 / 1307674368000.0));
    return r + (r * x) * p;
}

template <typename V>
inline V cosReduced (V r) noexcept
{
    const V x = r * r, x2 = x * x, x4 = x2 * x2;
    const V p = ((1.0 / 24 + x * (-1.0 / 720)) + x2 * (1.0 / 40320 + x * (-1.0 / 3628800))) +
                x4 * ((1.0 / 479001600 + x * (-1.0 / 87178291200.0)) + x2 * (1.0 / 20922789888000.0));
    return (1.0 - 0.5 * x) + x2 * p;
}

// 2 atanh (s) = ln ((1 + s) / (1 − s)) for |s| ≤ 0.1716: series to s^21.
template <typename V>
inline V logOfMantissa (V s) noexcept
{
    const V x = s * s, x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const V p = (((1.0 / 3 + x * (1.0 / 5)) + x2 * (1.0 / 7 + x * (1.0 / 9))) +
                 x4 * ((1.0 / 11 + x * (1.0 / 13)) + x2 * (1.0 / 15 + x * (1.0 / 17)))) +
                x8 * (1.0 / 19 + x * (1.0 / 21));
    const V twoS = 2.0 * s;
    return twoS + twoS * (x * p);
}

// tanh a for 0 ≤ a < 22: −expm1 (−2a) / (expm1 (−2a) + 2), free of cancellation.
template <typename V>
inline V tanhNonNegative (V a) noexcept
{
    using L = LaneTraits<V>;
    const V y = -2.0 * a;
    const V shifted = y * invLn2 + roundingShift;
    const V k = shifted - roundingShift;
    const V r = (y - k * ln2Hi) - k * ln2Lo;
    const V e = expm1Reduced (r);
    const V scale = L::fromBits ((L::bitsOf (shifted) + L::splatBits (exponentBias)) << mantissaWidth); // 2^k
    const V em1 = scale * e + (scale - 1.0);
    return -em1 / (em1 + 2.0);
}

// tanh x for |x| < tanhLimit.
template <typename V>
inline V tanhInRange (V x) noexcept
{
    return copySign (tanhNonNegative (LaneTraits<V>::abs (x)), x);
}

// sin x for |x| < sineArgumentLimit, by quadrant reduction: the quadrant's low bits sit in the
// shifted sum; both series are evaluated and the quadrant picks one by its bits.
template <typename V>
inline V sinSmall (V x) noexcept
{
    using L = LaneTraits<V>;
    const V shifted = x * twoOverPi + roundingShift;
    const V k = shifted - roundingShift;
    const V r = ((x - k * halfPi1) - k * halfPi2) - k * halfPi3;
    const auto quadrant = L::bitsOf (shifted);
    const auto cosineMask = L::splatBits (0) - (quadrant & L::splatBits (1)); // all ones in odd quadrants
    const auto value = (L::bitsOf (cosReduced (r)) & cosineMask) | (L::bitsOf (sinReduced (r)) & ~cosineMask);
    return L::fromBits (value ^ ((quadrant & L::splatBits (2)) << 62)); // negated in quadrants 2 and 3
}

// sin (2π · turns) for |2π · turns| < sineArgumentLimit.
template <typename V>
inline V sinOfTurnsInRange (V turns) noexcept
{
    return sinSmall (twoPi * turns);
}

// ln q for positive normal q below largestLogArgument: q = 2^e · m with m in [√½, √2).
template <typename V>
inline V logNormal (V q) noexcept
{
    using L = LaneTraits<V>;
    const auto bits = L::bitsOf (q);
    const V mantissa = L::fromBits ((bits & L::splatBits (mantissaBits)) | L::splatBits (exponentOfOne));
    const auto upper = mantissa > sqrtTwo;
    const V m = L::select (upper, mantissa * 0.5, mantissa);
    // The biased exponent as a double, exactly: placed in the low bits of 2^52 and shifted out.
    const V biased = L::fromBits (L::splatBits (exponentOfTwoTo52) | (bits >> mantissaWidth)) - twoTo52;
    const V e = (biased - 1023.0) + L::select (upper, V (1.0), V (0.0));
    const V logM = logOfMantissa ((m - 1.0) / (m + 1.0));
    return e * ln2Hi + (logM + e * ln2Lo);
}

// sqrt (−2 ln q / q) for smallestNormal ≤ q < largestLogArgument.
template <typename V>
inline V polarScaleInRange (V q) noexcept
{
    return LaneTraits<V>::sqrt (-2.0 * logNormal (q) / q);
}
} // namespace forms
} // namespace tubemath
} // namespace ostrel
