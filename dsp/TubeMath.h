// The transcendental functions of the tube stage: the plate's tanh curve, the 180 Hz hiss
// modulator and the scale of a polar pair of hiss deviates.
#pragma once

#include <cmath>

namespace ostrel
{
namespace tubemath
{

inline double tanh (double x) noexcept
{
    return std::tanh (x);
}

// sin (2π · turns)
inline double sinOfTurns (double turns) noexcept
{
    return std::sin (6.283185307179586 * turns);
}

// sqrt (−2 ln q / q), the factor that turns an accepted polar pair (u, v) into two deviates.
inline double polarScale (double q) noexcept
{
    return std::sqrt (-2.0 * std::log (q) / q);
}

} // namespace tubemath
} // namespace ostrel
