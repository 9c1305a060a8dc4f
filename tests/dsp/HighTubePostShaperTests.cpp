// The high tube's shaper after the tone control: the circuit's curve near zero, saturation
// beyond it.
#include "HighTubePostShaper.h"

#include <gtest/gtest.h>

#include <cmath>

// 0.4 (u − 0.15 u³) + 0.6 tanh u with u = 2.5 x, worked out in long double: the stage's float
// arithmetic rounds a few times, so it may lie a few units of a float's last place away.
TEST (HighTubePostShaper, FollowsTheSoftCubicAndTanhBelowTheTurningPoint)
{
    for (float x = -0.596f; x <= 0.596f; x += 0.001f)
    {
        const long double u = 2.5L * x;
        const long double curve = 0.4L * (u - 0.15L * u * u * u) + 0.6L * std::tanh (u);
        const float nearest = static_cast<float> (curve);
        const float unit = std::nextafter (std::abs (nearest), 2.0f) - std::abs (nearest);
        EXPECT_NEAR (highTubePostShaper (x), curve, 3.0f * unit) << x;
    }
    EXPECT_NEAR (highTubePostShaper (1e-4f) / 1e-4f, 2.5f, 1e-3f); // the gain near zero
}

TEST (HighTubePostShaper, SaturatesInsteadOfTurningOverForLoudInput)
{
    float previous = highTubePostShaper (-100.0f);
    for (float x = -100.0f; x <= 100.0f; x += 0.01f)
    {
        const float y = highTubePostShaper (x);
        EXPECT_LE (std::abs (y), 1.0f) << x;
        EXPECT_GE (y, previous) << x; // never falls back as the input grows
        EXPECT_EQ (highTubePostShaper (-x), -y) << x;
        previous = y;
    }
}
