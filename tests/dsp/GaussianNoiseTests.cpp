#include "CpuPath.h"
#include "GaussianNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using ostrel::MinStdRandom;
using ostrel::PolarGaussian;

// The folded multiply gives the minimal standard generator's own sequence: the standard
// library's minstd_rand is that generator by definition (its 10 000th value from seed 1 is
// 399268537), and the plain product-modulo form agrees from the stage's seed.
TEST (GaussianNoise, GeneratorIsTheMinimalStandardSequence)
{
    MinStdRandom fromOne (1u);
    std::minstd_rand standard (1u);
    std::uint32_t value = 0;
    for (int i = 0; i < 10000; ++i)
    {
        value = fromOne.next();
        ASSERT_EQ (value, standard()) << i;
    }
    EXPECT_EQ (value, 399268537u);

    MinStdRandom fromSeed (77u);
    std::uint64_t state = 77u;
    for (int i = 0; i < 1000000; ++i)
    {
        state = state * 48271u % 2147483647u;
        ASSERT_EQ (fromSeed.next(), state) << i;
    }
}

TEST (GaussianNoise, UniformValueIsBuiltFromTwoOutputs)
{
    MinStdRandom engine (77u), copy (77u);
    const double a = copy.next(), b = copy.next();
    const double expected =
        2.0 * ((a - 1.0) + (b - 1.0) * 2147483646.0) / (2147483646.0 * 2147483646.0) - 1.0;
    EXPECT_EQ (PolarGaussian::uniformMinusOneToOne (engine), expected);
    EXPECT_EQ (engine.next(), copy.next());
}

// Marsaglia's polar method: the first call of a pair returns u·f and draws, the second returns
// the kept v·f without drawing.
TEST (GaussianNoise, PolarPairsAreReturnedFirstThenKept)
{
    MinStdRandom engine (77u), copy (77u);
    PolarGaussian gaussian;
    double u, v, q;
    PolarGaussian::drawPair (copy, u, v, q);
    EXPECT_GT (q, 0.0);
    EXPECT_LE (q, 1.0);
    const double f = std::sqrt (-2.0 * std::log (q) / q);

    EXPECT_EQ (gaussian.next (engine), u * f);
    EXPECT_TRUE (gaussian.hasSavedValue());
    EXPECT_EQ (gaussian.next (engine), v * f);
    EXPECT_FALSE (gaussian.hasSavedValue());
    EXPECT_EQ (engine.next(), copy.next()); // the second value drew nothing

    // fill gives the values of as many next() calls, from either parity and across its bulk size.
    MinStdRandom e1 (5u), e2 (5u);
    PolarGaussian g1, g2;
    for (const int count : {101, 1, 0, 2, 300, 129, 7})
    {
        std::vector<double> filled (static_cast<size_t> (count));
        g1.fill (e1, filled.data(), count);
        for (double x : filled)
            ASSERT_EQ (x, g2.next (e2)) << count;
        ASSERT_EQ (g1.hasSavedValue(), g2.hasSavedValue()) << count;
        ASSERT_EQ (e1.getState(), e2.getState()) << count;
    }
}

TEST (GaussianNoise, DeviatesHaveUnitVariance)
{
    MinStdRandom engine (77u);
    PolarGaussian gaussian;
    double sum = 0.0, sumSquares = 0.0;
    constexpr int count = 400000;
    for (int i = 0; i < count; ++i)
    {
        const double z = gaussian.next (engine);
        sum += z;
        sumSquares += z * z;
    }
    EXPECT_NEAR (sum / count, 0.0, 0.01);
    EXPECT_NEAR (sumSquares / count, 1.0, 0.01);
}

// Pairs drawn ahead in bulk are the pairs drawPair gives one by one, and the generator ends at
// the same point, whatever the count.
TEST (GaussianNoise, BulkPairsMatchSinglePairs)
{
    MinStdRandom bulk (77u), single (77u);
    std::vector<double> u (1000), v (1000), q (1000);

    for (const int count : {1, 2, 3, 7, 8, 255, 256, 1000, 0, 5})
    {
        PolarGaussian::drawPairs (bulk, u.data(), v.data(), q.data(), count);
        for (int i = 0; i < count; ++i)
        {
            double su, sv, sq;
            PolarGaussian::drawPair (single, su, sv, sq);
            ASSERT_EQ (u[static_cast<size_t> (i)], su) << count << " " << i;
            ASSERT_EQ (v[static_cast<size_t> (i)], sv) << count << " " << i;
            ASSERT_EQ (q[static_cast<size_t> (i)], sq) << count << " " << i;
        }
        ASSERT_EQ (bulk.getState(), single.getState()) << count;
    }
}

// Every path's bulk attempts, a million pairs deep, are the one-by-one pairs bit for bit: the
// vector paths find the uniform values' quotients by multiplications, and those must round as the
// division does for every sum the generator can make.
TEST (GaussianNoise, BulkPairsMatchSinglePairsOnEveryCpuPath)
{
    const ostrel::CpuPath detected = ostrel::cpu::activePath();
    constexpr int batch = 4096, batches = 256;
    std::vector<double> u (batch), v (batch), q (batch);

    for (const auto path :
         {ostrel::CpuPath::scalar, ostrel::CpuPath::sse2, ostrel::CpuPath::avx2Fma, ostrel::CpuPath::neon})
    {
        if (!ostrel::cpu::choosePath (path))
            continue;

        MinStdRandom bulk (12345u), single (12345u);
        for (int b = 0; b < batches; ++b)
        {
            PolarGaussian::drawPairs (bulk, u.data(), v.data(), q.data(), batch);
            for (int i = 0; i < batch; ++i)
            {
                double su, sv, sq;
                PolarGaussian::drawPair (single, su, sv, sq);
                const auto at = static_cast<size_t> (i);
                ASSERT_TRUE (u[at] == su && v[at] == sv && q[at] == sq)
                    << ostrel::cpu::nameOf (path) << " pair " << b * batch + i;
            }
        }
        EXPECT_EQ (bulk.getState(), single.getState()) << ostrel::cpu::nameOf (path);
    }

    ostrel::cpu::choosePath (detected);
}
