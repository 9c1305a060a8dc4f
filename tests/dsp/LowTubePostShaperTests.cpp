// The low tube's shaper after the tone control: the circuit's curve near zero, saturation
// beyond it.
#include "LowTubePostShaper.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (LowTubePostShaper, FollowsTheSoftCubicAndTanhBelowTheTurningPoint)
{
    for (float x = -0.596f; x <= 0.596f; x += 0.001f)
    {
        const float u = 2.5f * x;
        EXPECT_EQ (lowTubePostShaper (x), 0.4f * (u - 0.15f * u * u * u) + 0.6f * std::tanh (u)) << x;
    }
    EXPECT_NEAR (lowTubePostShaper (1e-4f) / 1e-4f, 2.5f, 1e-3f); // the gain near zero
}

TEST (LowTubePostShaper, SaturatesInsteadOfTurningOverForLoudInput)
{
    float previous = lowTubePostShaper (-100.0f);
    for (float x = -100.0f; x <= 100.0f; x += 0.01f)
    {
        const float y = lowTubePostShaper (x);
        EXPECT_LE (std::abs (y), 1.0f) << x;
        EXPECT_GE (y, previous) << x; // never falls back as the input grows
        EXPECT_EQ (lowTubePostShaper (-x), -y) << x;
        previous = y;
    }
}
