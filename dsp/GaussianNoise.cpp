#include "GaussianNoise.h"

#include <cmath>

namespace ostrel
{

MinStdRandom::MinStdRandom (std::uint32_t seed) noexcept
    : state (seed % modulus == 0 ? 1u : seed % modulus)
{
}

namespace
{
// The uniform value on [−1, 1) from two successive generator outputs a then b.
inline double uniformFromOutputs (std::uint32_t a, std::uint32_t b) noexcept
{
    constexpr double range = 2147483646.0; // number of distinct generator outputs
    const double sum = static_cast<double> (a - 1u) + static_cast<double> (b - 1u) * range;
    return 2.0 * (sum / (range * range)) - 1.0;
}

// x · y mod (2^31 − 1) for x, y below the modulus, folded as in MinStdRandom::next.
inline std::uint32_t multiplyModulo (std::uint32_t x, std::uint32_t y) noexcept
{
    constexpr std::uint64_t modulus = MinStdRandom::modulus;
    const std::uint64_t product = static_cast<std::uint64_t> (x) * y;
    const std::uint64_t folded = (product & modulus) + (product >> 31);
    return static_cast<std::uint32_t> (folded >= modulus ? folded - modulus : folded);
}

constexpr int lookAhead = 8;

// 48271^(j + 1) mod (2^31 − 1): output j + 1 ahead of a given state in one step.
struct JumpMultipliers
{
    std::uint32_t values[lookAhead]{};

    constexpr JumpMultipliers()
    {
        std::uint64_t power = 1;
        for (int j = 0; j < lookAhead; ++j)
        {
            power = power * 48271u % MinStdRandom::modulus;
            values[j] = static_cast<std::uint32_t> (power);
        }
    }
};

constexpr JumpMultipliers jumps;
} // namespace

double PolarGaussian::uniformMinusOneToOne (MinStdRandom& engine) noexcept
{
    const std::uint32_t a = engine.next();
    const std::uint32_t b = engine.next();
    return uniformFromOutputs (a, b);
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

void PolarGaussian::drawPairs (MinStdRandom& engine, double* u, double* v, double* q, int count) noexcept
{
    if (count <= 0)
        return;

    std::uint32_t outputs[lookAhead];
    std::uint32_t state = engine.getState();
    int used = lookAhead;

    for (int i = 0; i < count; ++i)
    {
        double pu, pv, pq;

        do
        {
            // Each attempt takes four outputs; eight are made at once, all from one state.
            if (used == lookAhead)
            {
                for (int j = 0; j < lookAhead; ++j)
                    outputs[j] = multiplyModulo (jumps.values[j], state);
                state = outputs[lookAhead - 1];
                used = 0;
            }

            pu = uniformFromOutputs (outputs[used], outputs[used + 1]);
            pv = uniformFromOutputs (outputs[used + 2], outputs[used + 3]);
            used += 4;
            pq = pu * pu + pv * pv;
        } while (pq > 1.0 || pq == 0.0);

        u[i] = pu;
        v[i] = pv;
        q[i] = pq;
    }

    // The generator's state is its last output: continue right after the last one taken.
    engine = MinStdRandom (outputs[used - 1]);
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
