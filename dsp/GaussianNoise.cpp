#include "GaussianNoise.h"
#include "CpuClones.h"

#include "TubeMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Outputs computed at once by the bulk draw: sixteen polar attempts of four outputs each.
constexpr int bulkOutputs = 64;
constexpr int bulkAttempts = bulkOutputs / 4;

// 48271^(j + 1) mod (2^31 − 1) takes a state straight to output j + 1 after it. Stored by
// attempt and by the attempt's four outputs (u's pair, then v's pair), so that the bulk loops run
// lane by lane with no shuffling.
struct JumpMultipliers
{
    std::uint64_t forOutput[4][bulkAttempts]{};

    constexpr JumpMultipliers()
    {
        std::uint64_t power = 1;
        for (int j = 0; j < bulkOutputs; ++j)
        {
            power = power * 48271u % MinStdRandom::modulus;
            forOutput[j % 4][j / 4] = power;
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

// x · y mod (2^31 − 1) in 64-bit lanes, folded as in MinStdRandom::next.
inline std::uint64_t multiplyModulo64 (std::uint64_t x, std::uint64_t y) noexcept
{
    constexpr std::uint64_t modulus = MinStdRandom::modulus;
    // Both factors are below 2^31: a 32 × 32-bit product, which vector units have.
    const std::uint64_t product =
        static_cast<std::uint64_t> (static_cast<std::uint32_t> (x)) * static_cast<std::uint32_t> (y);
    const std::uint64_t folded = (product & modulus) + (product >> 31);
    return folded >= modulus ? folded - modulus : folded;
}

// output − 1 as a double, exactly (the same value as uniformFromOutputs converts): the output
// placed in the low bits of 2^52, then 2^52 + 1 taken away.
inline double outputMinusOne (std::uint64_t output) noexcept
{
    const std::uint64_t bits = 0x4330000000000000ull | output;
    double shifted;
    std::memcpy (&shifted, &bits, sizeof shifted);
    return shifted - 4503599627370497.0;
}

// The next bulkAttempts polar attempts after the given generator state, each from its own four
// outputs; every output is computed straight from the state, so the loops have no chain.
OSTREL_AVX2_CLONES static void makeAttempts (std::uint32_t state, std::uint64_t* lastOutputs, double* u,
                                             double* v, double* q, int* accept) noexcept
{
    constexpr double range = 2147483646.0;
    constexpr double rangeSquared = range * range;
    const std::uint64_t from = state;

    for (int a = 0; a < bulkAttempts; ++a)
    {
        const std::uint64_t o0 = multiplyModulo64 (jumps.forOutput[0][a], from);
        const std::uint64_t o1 = multiplyModulo64 (jumps.forOutput[1][a], from);
        const std::uint64_t o2 = multiplyModulo64 (jumps.forOutput[2][a], from);
        const std::uint64_t o3 = multiplyModulo64 (jumps.forOutput[3][a], from);
        lastOutputs[a] = o3;

        // As uniformFromOutputs, operation for operation.
        const double uSum = outputMinusOne (o0) + outputMinusOne (o1) * range;
        const double vSum = outputMinusOne (o2) + outputMinusOne (o3) * range;
        const double ua = 2.0 * (uSum / rangeSquared) - 1.0;
        const double va = 2.0 * (vSum / rangeSquared) - 1.0;
        const double qa = ua * ua + va * va;
        u[a] = ua;
        v[a] = va;
        q[a] = qa;
        accept[a] = (qa > 1.0 || qa == 0.0) ? 0 : 1;
    }
}

void PolarGaussian::drawPairs (MinStdRandom& engine, double* u, double* v, double* q, int count) noexcept
{
    if (count <= 0)
        return;

    std::uint64_t lastOutputs[bulkAttempts];
    double au[bulkAttempts], av[bulkAttempts], aq[bulkAttempts];
    int accept[bulkAttempts];
    std::uint32_t state = engine.getState();
    int accepted = 0;

    for (;;)
    {
        makeAttempts (state, lastOutputs, au, av, aq, accept);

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
                engine = MinStdRandom (static_cast<std::uint32_t> (lastOutputs[a]));
                return;
            }
        }

        state = static_cast<std::uint32_t> (lastOutputs[bulkAttempts - 1]);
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

    const double f = tubemath::polarScale (q);
    saved = v * f;
    hasSaved = true;
    return u * f;
}

void PolarGaussian::fill (MinStdRandom& engine, double* destination, int count) noexcept
{
    int written = 0;

    if (count > 0 && hasSaved)
    {
        destination[written++] = next (engine);
    }

    // Whole pairs, drawn ahead in bulk: the same deviates as next() gives two at a time.
    constexpr int pairsAtOnce = 64;
    double u[pairsAtOnce], v[pairsAtOnce], q[pairsAtOnce], f[pairsAtOnce];

    while (count - written >= 2)
    {
        const int pairs = std::min (pairsAtOnce, (count - written) / 2);
        drawPairs (engine, u, v, q, pairs);
        tubemath::polarScaleBlock (q, f, pairs);

        for (int i = 0; i < pairs; ++i)
        {
            destination[written++] = u[i] * f[i];
            destination[written++] = v[i] * f[i];
        }
    }

    if (written < count)
        destination[written] = next (engine); // keeps the pair's second deviate
}

} // namespace ostrel
