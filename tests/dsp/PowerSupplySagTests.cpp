#include "InputSectionReferences.h"
#include "PowerSupplySag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

constexpr double rate = 48000.0;

reference::PlainSag::Settings plainOf (const PowerSupplySag::Settings& s)
{
    return {s.attackMs,         s.releaseMs,         s.idleCurrentMa, s.peakCurrentMa,
            s.supplyResistance, s.filterCapacitance, s.sagDepth};
}

float run (PowerSupplySag& sag, double level, const PowerSupplySag::Settings& settings, int samples,
           int channel = 0)
{
    float f = 1.0f;

    for (int i = 0; i < samples; ++i)
        f = sag.computeFactor (channel, level, settings);

    return f;
}

// The settled factor for a clamped envelope ec: the droop the supply current causes,
// scaled by the depth (at most 1).
double settledFactor (const PowerSupplySag::Settings& s, double ec)
{
    const double current = (s.idleCurrentMa + ec * (s.peakCurrentMa - s.idleCurrentMa)) * 0.001;
    const double droop = s.supplyResistance * current / 450.0;
    return 1.0 - std::min (s.sagDepth, 1.0) * droop;
}

} // namespace

TEST (PowerSupplySag, SettledFactorsFollowTheSupplyCurrent)
{
    struct Case
    {
        const char* name;
        PowerSupplySag::Settings settings;
        double level;
        double expected;
    };

    const Case cases[] = {
        {"standard, silence", PowerSupplySag::standardSupply, 0.0, 0.99592},
        {"high voltage, silence", PowerSupplySag::highVoltageSupply, 0.0, 0.99841},
        {"standard, level 1", PowerSupplySag::standardSupply, 1.0, 0.9864},
        {"standard, level 50", PowerSupplySag::standardSupply, 50.0, 0.9864},
        {"high voltage, level 1", PowerSupplySag::highVoltageSupply, 1.0, 0.99504},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        PowerSupplySag sag;
        sag.prepare (rate, 2);

        // A fresh supply starts at no sag.
        EXPECT_GT (sag.computeFactor (0, c.level, c.settings), 0.9995f);
        const float settled = run (sag, c.level, c.settings, 4800); // 100 ms
        EXPECT_NEAR (settled, c.expected, 1e-5);
        EXPECT_NEAR (settled, settledFactor (c.settings, std::min (c.level, 1.0)), 1e-6);
    }

    // Silence settles within a few milliseconds (supply time constant about 1.2 ms).
    PowerSupplySag sag;
    sag.prepare (rate, 1);
    EXPECT_NEAR (run (sag, 0.0, PowerSupplySag::standardSupply, 480), 0.99592, 2e-6);
}

TEST (PowerSupplySag, EnvelopeAttacksAndReleasesWithTheSupplyTimeConstants)
{
    for (const auto& settings : {PowerSupplySag::standardSupply, PowerSupplySag::highVoltageSupply})
    {
        SCOPED_TRACE (settings.attackMs);
        PowerSupplySag sag;
        sag.prepare (rate, 1);
        const int attackSamples = static_cast<int> (settings.attackMs * rate * 0.001);
        const int releaseSamples = static_cast<int> (settings.releaseMs * rate * 0.001);

        run (sag, 0.5, settings, attackSamples);
        EXPECT_NEAR (sag.getEnvelope (0), 0.5 * (1.0 - std::exp (-1.0)), 1e-9);

        run (sag, 0.5, settings, 20 * attackSamples);
        run (sag, 0.0, settings, releaseSamples);
        EXPECT_NEAR (sag.getEnvelope (0), 0.5 * std::exp (-1.0), 1e-6);
    }
}

TEST (PowerSupplySag, ChannelIndicesBeyondThePreparedCountUseTheLastChannel)
{
    PowerSupplySag sag, twin;
    sag.prepare (rate, 2);
    twin.prepare (rate, 2);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (sag.computeFactor (5, 0.8, PowerSupplySag::standardSupply),
                   twin.computeFactor (1, 0.8, PowerSupplySag::standardSupply));

    EXPECT_EQ (sag.getEnvelope (-4), 0.0); // channel 0 untouched
    EXPECT_EQ (sag.getEnvelope (9), twin.getEnvelope (1));

    PowerSupplySag unprepared;
    EXPECT_EQ (unprepared.computeFactor (3, 1.0, PowerSupplySag::standardSupply), 1.0f);
}

TEST (PowerSupplySag, CachedCoefficientsGiveTheFormulaBitForBit)
{
    // The processor alternates the two supplies from block to block; a third settings set
    // and a change of rate must not leave a stale coefficient behind either.
    PowerSupplySag::Settings slowAttack = PowerSupplySag::standardSupply;
    slowAttack.attackMs = 7.0;
    PowerSupplySag::Settings noSmoothing = PowerSupplySag::highVoltageSupply;
    noSmoothing.filterCapacitance = 0.0;
    const PowerSupplySag::Settings* sets[] = {&PowerSupplySag::standardSupply,
                                              &PowerSupplySag::highVoltageSupply, &slowAttack,
                                              &PowerSupplySag::highVoltageSupply, &noSmoothing};

    PowerSupplySag sag;
    reference::PlainSag plain;
    sag.prepare (44100.0, 2);
    plain.prepare (44100.0, 2);

    for (int block = 0; block < 60; ++block)
    {
        if (block == 30)
        {
            sag.prepare (96000.0, 2);
            plain.prepare (96000.0, 2);
        }

        PowerSupplySag::Settings settings = *sets[block % 5];

        for (int i = 0; i < 256; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double level = std::abs (1.3 * std::sin (0.0007 * (block * 256 + i) * (ch + 1)));
                ASSERT_EQ (sag.computeFactor (ch, level, settings),
                           plain.computeFactor (ch, level, plainOf (settings)))
                    << "block " << block << " sample " << i;
            }
    }
}

TEST (PowerSupplySag, ExtremeLevelsKeepTheFactorInRange)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    PowerSupplySag sag;
    sag.prepare (rate, 1);

    for (double level : {std::numeric_limits<double>::quiet_NaN(), inf, 1e300, -inf, -5.0, 4.9e-324, 0.0})
        for (int i = 0; i < 20; ++i)
        {
            const float f = sag.computeFactor (0, level, PowerSupplySag::standardSupply);
            ASSERT_TRUE (f >= 0.2f && f <= 1.0f) << level;
        }

    // After the infinite level the supply recovers.
    EXPECT_NEAR (run (sag, 0.0, PowerSupplySag::standardSupply, 200000), 0.99592, 1e-5);

    // A supply that would collapse completely is held at the 0.2 floor.
    PowerSupplySag::Settings collapsing = PowerSupplySag::standardSupply;
    collapsing.supplyResistance = 20000.0;
    collapsing.filterCapacitance = 20.0e-9;
    EXPECT_EQ (run (sag, 1.0, collapsing, 4800), 0.2f);
}

TEST (PowerSupplySag, RunOfSamplesGivesThePerSampleFactorsBitForBit)
{
    PowerSupplySag perSample, run;
    perSample.prepare (48000.0, 2);
    run.prepare (48000.0, 2);

    // A decaying burst with a non-finite sample in it, on both channels, in both supplies.
    std::vector<float> signal (700);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float)(1.7 * std::sin (0.05 * (double)i) * std::exp (-0.004 * (double)i));
    signal[123] = std::numeric_limits<float>::quiet_NaN();

    std::vector<float> factors (signal.size());
    for (const auto* settings : {&PowerSupplySag::standardSupply, &PowerSupplySag::highVoltageSupply})
        for (int channel = 0; channel < 3; ++channel)
        {
            run.computeFactors (channel, signal.data(), factors.data(), (int)signal.size(), *settings);
            for (size_t i = 0; i < signal.size(); ++i)
                ASSERT_EQ (factors[i],
                           perSample.computeFactor (channel, (double)std::abs (signal[i]), *settings))
                    << "sample " << i << ", channel " << channel;
        }
}

// Both channels side by side give exactly the factors of each channel's run alone.
TEST (PowerSupplySag, PairedChannelsGiveEachChannelsRunBitForBit)
{
    PowerSupplySag alone, paired;
    alone.prepare (48000.0, 2);
    paired.prepare (48000.0, 2);

    std::vector<float> left (700), right (700);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = (float)(1.7 * std::sin (0.05 * (double)i) * std::exp (-0.004 * (double)i));
        right[i] = (float)(0.4 * std::cos (0.03 * (double)i));
    }
    right[321] = std::numeric_limits<float>::infinity();

    std::vector<float> expectedLeft (700), expectedRight (700), pairLeft (700), pairRight (700);
    for (const auto* settings : {&PowerSupplySag::standardSupply, &PowerSupplySag::highVoltageSupply})
    {
        alone.computeFactors (0, left.data(), expectedLeft.data(), 700, *settings);
        alone.computeFactors (1, right.data(), expectedRight.data(), 700, *settings);
        paired.computeFactorsPair (left.data(), right.data(), pairLeft.data(), pairRight.data(), 700,
                                   *settings);
        EXPECT_EQ (pairLeft, expectedLeft);
        EXPECT_EQ (pairRight, expectedRight);
    }
}
