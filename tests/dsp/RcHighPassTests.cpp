#include "InputSectionMeasurements.h"
#include "RcHighPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (RcHighPass, CoefficientFollowsTheCutoff)
{
    struct Case
    {
        double cutoff;
        double expected;
    };

    // 0.5 Hz is below the 1 Hz floor and gives the 1 Hz coefficient.
    const double oneHz = (1.0 / (2.0 * measure::pi)) / (1.0 / (2.0 * measure::pi) + 1.0 / 48000.0);

    for (const Case& c : {Case{80.0, 0.98964}, Case{20.0, 0.997389}, Case{1.0, oneHz}, Case{0.5, oneHz},
                          Case{-3.0, oneHz}, Case{std::nan (""), oneHz}})
    {
        SCOPED_TRACE (c.cutoff);
        RcHighPass highPass;
        highPass.prepare (48000.0);
        highPass.setCutoff (c.cutoff);
        EXPECT_NEAR (highPass.getCoeff(), c.expected, 5e-6);
    }
}

TEST (RcHighPass, BlocksDcAndPassesHalfPowerAtTheCorner)
{
    RcHighPass highPass;
    highPass.prepare (48000.0);
    highPass.setCutoff (80.0);

    // A step passes at first and decays as coeff^n.
    EXPECT_EQ (highPass.processSample (1.0), highPass.getCoeff());
    double y = 0.0;

    for (int i = 1; i < 48000; ++i)
        y = highPass.processSample (1.0);

    EXPECT_LT (std::abs (y), 1e-12);

    highPass.reset();
    const double atCorner = measure::sineGain ([&] (float x) { return highPass.processSample (x); }, 80.0,
                                               48000.0, 0.5, 20000, 96000);
    EXPECT_NEAR (atCorner, std::sqrt (0.5), 0.005);
    const double wellAbove = measure::sineGain ([&] (float x) { return highPass.processSample (x); }, 2000.0,
                                                48000.0, 0.5, 20000, 96000);
    EXPECT_GT (wellAbove, 0.99);
    EXPECT_LE (wellAbove, 1.0);
}

TEST (RcHighPass, DegenerateRatesAndHostileSamplesStayFinite)
{
    RcHighPass highPass;
    highPass.prepare (0.0); // treated as 1 Hz
    highPass.setCutoff (80.0);
    EXPECT_TRUE (std::isfinite (highPass.getCoeff()));
    EXPECT_LE (highPass.getCoeff(), 0.999999999);

    highPass.prepare (48000.0);
    highPass.setCutoff (20.0);
    constexpr double inf = std::numeric_limits<double>::infinity();

    for (double x : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e38, -1e38, 4.9e-324})
        ASSERT_TRUE (std::isfinite (highPass.processSample (x))) << x;

    // The memory is not latched: the output decays to silence.
    double y = 1.0;

    for (int i = 0; i < 200000; ++i)
        y = highPass.processSample (0.0);

    EXPECT_LT (std::abs (y), 1e-6);
}
