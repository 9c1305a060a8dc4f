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
    // a − 1 and b − 1 are below 2^31: as signed integers they convert exactly, and in vector form.
    const double low = static_cast<double> (static_cast<std::int32_t> (a - 1u));
    const double high = static_cast<double> (static_cast<std::int32_t> (b - 1u));
    const double sum = low + high * range;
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

// Outputs computed at once by the bulk draw: sixteen polar attempts of four outputs each.
constexpr int bulkOutputs = 64;
constexpr int bulkAttempts = bulkOutputs / 4;

// 48271^(j + 1) mod (2^31 − 1): output j + 1 ahead of a given state in one step.
struct JumpMultipliers
{
    std::uint32_t values[bulkOutputs]{};

    constexpr JumpMultipliers()
    {
        std::uint64_t power = 1;
        for (int j = 0; j < bulkOutputs; ++j)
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

// The next bulkAttempts polar attempts after the given generator state, each from its own four
// outputs; every output is computed straight from the state, so the loops have no chain.
__attribute__ ((target_clones ("avx2", "default"))) static void makeAttempts (std::uint32_t state,
                                                                              std::uint32_t* outputs,
                                                                              double* u, double* v, double* q,
                                                                              int* accept) noexcept
{
    for (int j = 0; j < bulkOutputs; ++j)
        outputs[j] = multiplyModulo (jumps.values[j], state);

    for (int a = 0; a < bulkAttempts; ++a)
    {
        u[a] = uniformFromOutputs (outputs[4 * a], outputs[4 * a + 1]);
        v[a] = uniformFromOutputs (outputs[4 * a + 2], outputs[4 * a + 3]);
        q[a] = u[a] * u[a] + v[a] * v[a];
        accept[a] = (q[a] > 1.0 || q[a] == 0.0) ? 0 : 1;
    }
}

void PolarGaussian::drawPairs (MinStdRandom& engine, double* u, double* v, double* q, int count) noexcept
{
    if (count <= 0)
        return;

    std::uint32_t outputs[bulkOutputs];
    double au[bulkAttempts], av[bulkAttempts], aq[bulkAttempts];
    int accept[bulkAttempts];
    std::uint32_t state = engine.getState();
    int accepted = 0;

    for (;;)
    {
        makeAttempts (state, outputs, au, av, aq, accept);

        // Keep the accepted attempts, in order, up to the last pair asked for.
        for (int a = 0; a < bulkAttempts; ++a)
        {
            u[accepted] = au[a];
            v[accepted] = av[a];
            q[accepted] = aq[a];
            accepted += accept[a];

            if (accepted == count)
            {
                // The generator's state is its last output: continue right after this attempt.
                engine = MinStdRandom (outputs[4 * a + 3]);
                return;
            }
        }

        state = outputs[bulkOutputs - 1];
    }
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
