#include "RcHighPass.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double largestCoeff = 0.999999999;
constexpr double lowestCutoffHz = 1.0;
} // namespace

void RcHighPass::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate >= 1.0 ? newSampleRate : 1.0;
    updateCoeff();
    reset();
}

void RcHighPass::reset() noexcept
{
    lastInput = 0.0;
    lastOutput = 0.0;
}

void RcHighPass::setCutoff (double cutoffHz) noexcept
{
    const double f = cutoffHz > lowestCutoffHz ? cutoffHz : lowestCutoffHz;
    capacitance = 1.0 / (twoPi * resistance * f);
    updateCoeff();
}

void RcHighPass::updateCoeff() noexcept
{
    const double rc = resistance * capacitance;

    if (rc <= 0.0 || sampleRate <= 0.0)
    {
        coeff = 0.0; // no capacitor to pass anything: silence
        return;
    }

    const double dt = 1.0 / sampleRate;
    double b = rc / (rc + dt);

    if (!std::isfinite (b))
        b = 1.0;

    coeff = std::min (b, largestCoeff);
}
