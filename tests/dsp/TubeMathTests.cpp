#include "TubeMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace fast = ostrel::tubemath;

namespace
{
double relativeError (double value, double reference)
{
    if (value == reference)
        return 0.0;
    return std::abs (value - reference) / std::abs (reference);
}

// Dense sweeps plus the neighbours of each given point, where the functions are hardest.
std::vector<double> sweep (double from, double to, int steps, std::initializer_list<double> hardPoints)
{
    std::vector<double> xs;
    for (int i = 0; i <= steps; ++i)
        xs.push_back (from + (to - from) * i / steps);
    for (double p : hardPoints)
    {
        double below = p, above = p;
        xs.push_back (p);
        for (int i = 0; i < 64; ++i)
        {
            below = std::nextafter (below, -1e300);
            above = std::nextafter (above, 1e300);
            xs.push_back (below);
            xs.push_back (above);
        }
    }
    return xs;
}
} // namespace

TEST (TubeMath, TanhAgreesWithThePlatformEverywhere)
{
    double worst = 0.0;
    auto check = [&] (double x) { worst = std::max (worst, relativeError (fast::tanh (x), std::tanh (x))); };

    for (double x :
         sweep (0.0, 25.0, 2000000, {0.0, 0.3465735902799726, 0.6931471805599453, 1.0, 19.0, 22.0}))
    {
        check (x);
        check (-x);
    }
    for (double x = 1e-300; x < 1.0; x *= 1.01) // tiny arguments, where tanh x ≈ x
        check (x);
    for (double x : {30.0, 1e10, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()})
    {
        check (x);
        check (-x);
    }
    EXPECT_LT (worst, 1e-12);
    EXPECT_LT (worst, 1e-15); // in fact a few units in the last place
    EXPECT_TRUE (std::isnan (fast::tanh (std::nan (""))));
}

TEST (TubeMath, SineOfTurnsAgreesWithThePlatformOverTheModulatorsRange)
{
    double worst = 0.0;
    for (double turns : sweep (0.0, 1.0001, 4000000, {0.0, 0.25, 0.5, 0.75, 1.0}))
        worst =
            std::max (worst, relativeError (fast::sinOfTurns (turns), std::sin (6.283185307179586 * turns)));

    // Beyond one turn (sample rates below the modulator's 180 Hz) and negative phases.
    for (double turns : sweep (-12.0, 12.0, 400000, {-10.5, -3.25, 2.0, 7.5, 10.25}))
        worst =
            std::max (worst, relativeError (fast::sinOfTurns (turns), std::sin (6.283185307179586 * turns)));
    for (double turns : {1e6, -3e9})
        worst =
            std::max (worst, relativeError (fast::sinOfTurns (turns), std::sin (6.283185307179586 * turns)));

    EXPECT_LT (worst, 1e-12);
}

TEST (TubeMath, PolarScaleAgreesWithThePlatformOverTheUnitInterval)
{
    auto reference = [] (double q) { return std::sqrt (-2.0 * std::log (q) / q); };
    double worst = 0.0;

    for (double q : sweep (1e-6, 1.0, 3000000, {0.5, 0.7071067811865476, 0.25}))
        if (q > 0.0 && q < 1.0)
            worst = std::max (worst, relativeError (fast::polarScale (q), reference (q)));
    for (double q = 1e-300; q < 1.0; q *= 1.001)
        worst = std::max (worst, relativeError (fast::polarScale (q), reference (q)));
    for (double q = 1.0, step = 0; step < 100000; ++step) // just below 1, where ln q → 0
    {
        q = std::nextafter (q, 0.0);
        worst = std::max (worst, relativeError (fast::polarScale (q), reference (q)));
    }
    EXPECT_EQ (fast::polarScale (1.0), 0.0);
    EXPECT_LT (worst, 1e-12);
}

// The block forms (four-wide where the CPU has AVX2) give the per-value forms' bits, including
// lanes outside the polynomial ranges mixed into a group and odd tails.
TEST (TubeMath, BlockFormsMatchThePerValueFormsBitForBit)
{
    std::mt19937_64 random (17);
    std::uniform_real_distribution<double> wide (-30.0, 30.0), unit (0.0, 1.0);
    std::vector<double> args;
    for (int i = 0; i < 100003; ++i)
        args.push_back (i % 3 == 0 ? wide (random) : unit (random));
    args[10] = 1e-310; // subnormal
    args[11] = 0.0;
    args[12] = -0.0;
    args[13] = 100.0;
    args[14] = 1.0;

    struct Form
    {
        double (*perValue) (double);
        void (*block) (const double*, double*, int);
        bool positiveOnly;
    };
    const Form forms[] = {
        {[] (double x) { return fast::tanh (x); }, fast::tanhBlock, false},
        {[] (double x) { return fast::sinOfTurns (x); }, fast::sinOfTurnsBlock, false},
        {[] (double x) { return fast::polarScale (x); }, fast::polarScaleBlock, true},
    };

    for (const auto& form : forms)
    {
        std::vector<double> in (args);
        if (form.positiveOnly)
            for (auto& x : in)
                x = std::abs (x) / 30.0;
        std::vector<double> out (in.size());
        form.block (in.data(), out.data(), static_cast<int> (in.size()));

        for (size_t i = 0; i < in.size(); ++i)
        {
            const double expected = form.perValue (in[i]);
            ASSERT_EQ (std::memcmp (&out[i], &expected, sizeof (double)), 0) << "argument " << in[i];
        }
    }
}
