// The oversampler's multiply-add, a · b + c rounded once to float, for CPUs without an FMA
// instruction (where the platform's fmaf emulates it far too slowly for the filters).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ostrel
{

// The product of two floats is exact in double; the sum is rounded to double "to odd" (an
// inexact result gets its last bit set), after which rounding to float gives the correctly rounded
// result (Boldo and Melquiond), the same bits as a fused multiply-add.
inline float fusedMultiplyAddWithoutFma (float a, float b, float c) noexcept
{
    const double product = static_cast<double> (a) * static_cast<double> (b);
    const double addend = c;
    const double sum = product + addend;

    // The exact rounding error of the sum (Knuth's two-sum).
    const double addendPart = sum - product;
    const double error = (product - (sum - addendPart)) + (addend - addendPart);

    std::uint64_t bits;
    std::memcpy (&bits, &sum, sizeof bits);

    if (error != 0.0 && (bits & 1u) == 0 && std::isfinite (sum))
        bits = (error > 0.0) == (sum > 0.0) ? bits + 1 : bits - 1; // one step towards the exact sum

    double odd;
    std::memcpy (&odd, &bits, sizeof odd);
    return static_cast<float> (odd);
}

} // namespace ostrel
