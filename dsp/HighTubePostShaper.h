// The high tube's extra gain stage after the tone control (Tube Type off, printed HIGH): a soft
// cubic blended with a tanh, a gain of 2.5 near zero, saturating towards ±1.
#pragma once

#include "TubeMath.h"

#include <algorithm>

// The cubic u − 0.15 u³ turns over at u = ±1/√0.45 and would fall away without bound beyond
// (an input of 2.5 came out at −11, inverted); it holds its peak there instead, so the
// stage saturates like the circuit: unchanged below, flat and continuous in slope beyond.
// The tanh is the tube stage's own, in double precision, so the stage sounds alike everywhere.
inline float highTubePostShaper (float x) noexcept
{
    constexpr float cubicTurningPoint = 1.490712f; // 1 / sqrt (0.45)
    const float u = 2.5f * x;
    const float c = std::clamp (u, -cubicTurningPoint, cubicTurningPoint);
    const auto tanhU = static_cast<float> (ostrel::tubemath::tanh (static_cast<double> (u)));
    return 0.4f * (c - 0.15f * c * c * c) + 0.6f * tanhU;
}
