#include "GaussianNoise.h"

#include <cmath>

namespace ostrel
{

MinStdRandom::MinStdRandom (std::uint32_t seed) noexcept
    : state (seed % modulus == 0 ? 1u : seed % modulus)
{
}

double PolarGaussian::uniformMinusOneToOne (MinStdRandom& engine) noexcept
{
    constexpr double range = 2147483646.0; // number of distinct generator outputs
    const double a = static_cast<double> (engine.next() - 1u);
    const double b = static_cast<double> (engine.next() - 1u);
    const double sum = a + b * range;
    return 2.0 * (sum / (range * range)) - 1.0;
}

void PolarGaussian::drawPair (MinStdRandom& engine, double& u, double& v, double& q) noexcept
{
    do
    {
        u = uniformMinusOneToOne (engine);
        v = uniformMinusOneToOne (engine);
        q = u * u + v * v;
    } while (q > 1.0 || q == 0.0);
}

double PolarGaussian::next (MinStdRandom& engine) noexcept
{
    if (hasSaved)
    {
        hasSaved = false;
        return saved;
    }

    double u = 0.0, v = 0.0, q = 0.0;
    drawPair (engine, u, v, q);

    const double f = std::sqrt (-2.0 * std::log (q) / q);
    saved = v * f;
    hasSaved = true;
    return u * f;
}

void PolarGaussian::fill (MinStdRandom& engine, double* destination, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        destination[i] = next (engine);
}

} // namespace ostrel
