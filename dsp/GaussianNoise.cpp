#include "GaussianNoise.h"

#include "CpuPath.h"
#include "TubeMath.h"
#include "VectorKernels.h"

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
    constexpr double range = MinStdRandom::distinctOutputs;
    // a − 1 and b − 1 are below 2^31: as signed integers they convert exactly, and in vector form.
    const double low = static_cast<double> (static_cast<std::int32_t> (a - 1u));
    const double high = static_cast<double> (static_cast<std::int32_t> (b - 1u));
    const double sum = low + high * range;
    return 2.0 * (sum / (range * range)) - 1.0;
}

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

    std::uint64_t lastOutputs[polarAttempts];
    double au[polarAttempts], av[polarAttempts], aq[polarAttempts];
    int accept[polarAttempts];
    const auto makeAttempts = cpu::activeKernels().makePolarAttempts;
    std::uint32_t state = engine.getState();
    int accepted = 0;

    for (;;)
    {
        makeAttempts (state, lastOutputs, au, av, aq, accept);

        // Keep the accepted attempts, in order, up to the last pair asked for.
        for (int a = 0; a < polarAttempts; ++a)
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

        state = static_cast<std::uint32_t> (lastOutputs[polarAttempts - 1]);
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
