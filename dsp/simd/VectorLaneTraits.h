// LaneTraits for a vector of doubles of any of the library's instruction sets (xsimd batches).
#pragma once

#include "LaneTraits.h"

#include <xsimd/xsimd.hpp>

namespace ostrel
{

template <typename Arch>
struct LaneTraits<xsimd::batch<double, Arch>>
{
    using Value = xsimd::batch<double, Arch>;
    using Bits = xsimd::batch<std::uint64_t, Arch>;

    static Bits bitsOf (const Value& x) noexcept { return xsimd::bitwise_cast<Bits> (x); }
    static Value fromBits (const Bits& bits) noexcept { return xsimd::bitwise_cast<Value> (bits); }
    static Bits splatBits (std::uint64_t bits) noexcept { return Bits (bits); }
    static Value select (const xsimd::batch_bool<double, Arch>& condition, const Value& whenTrue,
                         const Value& whenFalse) noexcept
    {
        return xsimd::select (condition, whenTrue, whenFalse);
    }
    static Value abs (const Value& x) noexcept { return xsimd::abs (x); }
    static Value sqrt (const Value& x) noexcept { return xsimd::sqrt (x); }
};

} // namespace ostrel
