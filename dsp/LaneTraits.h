// The few operations the pedal's equations need beyond + − × ÷, for one double at a time. The
// same equations run on vectors of doubles through the specialisation in simd/VectorLaneTraits.h,
// so every lane performs exactly the roundings the one-at-a-time form performs.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ostrel
{

template <typename Value>
struct LaneTraits;

template <>
struct LaneTraits<double>
{
    using Bits = std::uint64_t;

    static Bits bitsOf (double x) noexcept
    {
        Bits bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    static double fromBits (Bits bits) noexcept
    {
        double x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    static Bits splatBits (std::uint64_t bits) noexcept { return bits; }
    static double select (bool condition, double whenTrue, double whenFalse) noexcept
    {
        return condition ? whenTrue : whenFalse;
    }
    static double abs (double x) noexcept { return std::abs (x); }
    static double sqrt (double x) noexcept { return std::sqrt (x); }
};

} // namespace ostrel
