#include "AllocationCounter.h"
#include "ReferenceTubePreamp.h"
#include "TubePreamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
TubePreamp::Params neutralParams()
{
    TubePreamp::Params p;
    p.drive = 0.5f;
    p.supply = 0.5f;
    p.outputLevel = 0.575f;
    p.gridCurrent = true;
    p.starve = 0.0f;
    p.hum = 0.0f;
    p.temperatureC = 25.0f;
    return p;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

struct CoefficientCase
{
    int tubeType;
    double sampleRate;
    double millerTime, plateTime; // seconds, the stage's two RC time constants
    double gridCoeff, plateCoeff; // the figures quoted for the pedal, where given (else 0)
};

const CoefficientCase coefficientCases[] = {
    {0, 48000.0, 7.0516e-6, 2e-7, 0.747118, 0.990491},
    {1, 48000.0, 4.34e-6, 2.42e-8, 0.827595, 0.998840},
    {0, 192000.0, 7.0516e-6, 2e-7, 0.424826, 0.963020},
    {1, 192000.0, 4.34e-6, 2.42e-8, 0.0, 0.0},
};
} // namespace

TEST (TubePreamp, CoefficientsFollowTheTubesTimeConstants)
{
    for (const auto& c : coefficientCases)
    {
        TubePreamp tube;
        tube.prepare (2, c.sampleRate);
        tube.setTubeType (c.tubeType);
        const double dt = 1.0 / c.sampleRate;
        SCOPED_TRACE (testing::Message() << "type " << c.tubeType << " at " << c.sampleRate);

        EXPECT_NEAR (tube.getGridCoeff(), dt / (dt + c.millerTime), 1e-9);
        EXPECT_NEAR (tube.getPlateCoeff(), dt / (dt + c.plateTime), 1e-9);
        if (c.gridCoeff > 0.0)
        {
            EXPECT_NEAR (tube.getGridCoeff(), c.gridCoeff, 1e-6);
            EXPECT_NEAR (tube.getPlateCoeff(), c.plateCoeff, 1e-6);
        }

        // 20 Hz coupling high-pass: R = 1 / (1 + 2π · 20 / rate).
        EXPECT_NEAR (tube.getDcCoeff(), 1.0 / (1.0 + 2.0 * M_PI * 20.0 / c.sampleRate), 1e-15);
    }

    TubePreamp at48k;
    at48k.prepare (2, 48000.0);
    EXPECT_NEAR (at48k.getDcCoeff(), 0.997389, 1e-6);
}

TEST (TubePreamp, ConstructionAndRateEdges)
{
    TubePreamp tube;
    EXPECT_EQ (tube.getGridCoeff(), 0.5);
    EXPECT_EQ (tube.getPlateCoeff(), 0.5);
    EXPECT_EQ (tube.getDcCoeff(), 0.999);
    EXPECT_EQ (tube.getModel().stageGain, 60.0);

    for (const double rate : {0.0, -48000.0, 0.5})
    {
        tube.prepare (2, rate);
        EXPECT_EQ (tube.getSampleRate(), 1.0) << rate;
        EXPECT_GE (tube.getGridCoeff(), 0.001);
        EXPECT_LE (tube.getGridCoeff(), 1.0);
        EXPECT_TRUE (std::isfinite (tube.process (0, 0.3f, neutralParams())));
    }
}

TEST (TubePreamp, TemperatureLaw)
{
    EXPECT_DOUBLE_EQ (TubePreamp::temperatureGain (25.0), 1.0);
    EXPECT_NEAR (TubePreamp::temperatureGain (75.0), 1.025, 1e-12);
    EXPECT_DOUBLE_EQ (TubePreamp::temperatureGain (-100.0), 0.7);
    EXPECT_LE (TubePreamp::temperatureGain (55.0), 1.2);
}

// Heat raises the grid hiss: at 75 °C the modulated noise doubles (heatGain 2). With a silent
// input the grid carries only that hiss, tiny enough for the curve to pass it linearly, and twins
// draw the same deviates, so the plate signal itself doubles.
TEST (TubePreamp, HeatDoublesTheGridNoiseAt75Degrees)
{
    auto plateNoiseEnergy = [] (float temperature)
    {
        TubePreamp tube;
        tube.prepare (1, 48000.0);
        auto p = neutralParams();
        p.temperatureC = temperature;
        double energy = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            tube.process (0, 0.0f, p);
            const double plate = tube.getChannelState (0).plateState;
            energy += plate * plate;
        }
        return energy;
    };
    EXPECT_NEAR (std::sqrt (plateNoiseEnergy (75.0f) / plateNoiseEnergy (25.0f)), 2.0, 1e-4);
}

TEST (TubePreamp, SilenceAtNeutralSupplySettlesToZero)
{
    TubePreamp tube;
    tube.prepare (2, 48000.0);
    double sumAbs = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const float out = tube.process (0, 0.0f, neutralParams());
        if (i >= 24000)
            sumAbs += std::abs (out);
    }
    // Only the hiss remains, tens of microvolts.
    EXPECT_LT (sumAbs / 24000.0, 5e-5);
    EXPECT_NEAR (tube.getChannelState (0).outputLowpass, 0.0, 1e-5);
}

TEST (TubePreamp, LargeSwingsSaturateAtTheCurvesLimits)
{
    for (const int type : {0, 1})
    {
        TubePreamp tube;
        tube.prepare (1, 48000.0);
        tube.setTubeType (type);
        auto p = neutralParams();
        p.drive = 1.0f;
        p.outputLevel = 0.6f;

        for (int i = 0; i < 20000; ++i)
            tube.process (0, -2.0f, p); // grid at −32: far beyond −5.5
        EXPECT_NEAR (tube.getChannelState (0).plateState, -1.0 * p.outputLevel, 1e-12) << type;
        EXPECT_NEAR (tube.getChannelState (0).outputLowpass, -1.0 * p.outputLevel, 1e-12) << type;

        tube.reset();
        for (int i = 0; i < 20000; ++i)
            tube.process (0, 2.0f, p);
        EXPECT_NEAR (tube.getChannelState (0).plateState, 1.2 * p.outputLevel, 1e-6) << type;
    }
}

TEST (TubePreamp, ConstantInputDecaysThroughTheCouplingHighPass)
{
    TubePreamp tube;
    tube.prepare (1, 48000.0);
    auto p = neutralParams();
    std::vector<float> out (48000);
    for (auto& o : out)
        o = tube.process (0, -0.02f, p); // below the grid-current threshold: no slow blocking

    // Once the grid, plate and follower have settled the output falls by R per sample.
    const double expected = std::pow (tube.getDcCoeff(), 480.0);
    EXPECT_GT (std::abs (out[400]), 0.02);
    EXPECT_NEAR (out[880] / out[400], expected, 0.01 * expected);
    EXPECT_LT (std::abs (out[47999]), 1e-4);
}

// Channel indices beyond the prepared ones use the nearest prepared channel's state.
TEST (TubePreamp, ChannelIndexIsClamped)
{
    TubePreamp clamped, direct;
    clamped.prepare (2, 48000.0);
    direct.prepare (2, 48000.0);
    auto p = neutralParams();

    for (int i = 0; i < 500; ++i)
    {
        const float x = 0.3f * std::sin (0.01f * i);
        ASSERT_TRUE (sameBits (clamped.process (5, x, p), direct.process (1, x, p))) << i;
        ASSERT_TRUE (sameBits (clamped.process (-1, -x, p), direct.process (0, -x, p))) << i;
    }
    EXPECT_EQ (clamped.getChannelState (1).gridState, direct.getChannelState (1).gridState);
    EXPECT_EQ (clamped.getChannelState (0).plateState, direct.getChannelState (0).plateState);
}

TEST (TubePreamp, SwitchingTubesKeepsTheSignalState)
{
    TubePreamp tube;
    tube.prepare (2, 96000.0);
    for (int i = 0; i < 1000; ++i)
        tube.process (i % 2, 0.4f, neutralParams());

    const auto before = tube.getChannelState (1);
    tube.setTubeType (1);
    const auto after = tube.getChannelState (1);
    EXPECT_EQ (before.gridState, after.gridState);
    EXPECT_EQ (before.plateState, after.plateState);
    EXPECT_EQ (before.gridCharge, after.gridCharge);
    EXPECT_EQ (before.dc.lastOutput, after.dc.lastOutput);
    EXPECT_EQ (tube.getModel().stageGain, 30.0);

    const double grid = tube.getGridCoeff(), plate = tube.getPlateCoeff();
    tube.setTubeType (1);
    EXPECT_EQ (tube.getGridCoeff(), grid);
    EXPECT_EQ (tube.getPlateCoeff(), plate);
    EXPECT_EQ (tube.getChannelState (1).outputLowpass, after.outputLowpass);
}

TEST (TubePreamp, TwinsAgreeAndResetDoesNotRepeatTheNoise)
{
    TubePreamp a, b;
    a.prepare (2, 48000.0);
    b.prepare (2, 48000.0);
    std::vector<float> first;

    for (int i = 0; i < 2000; ++i)
    {
        const float outA = a.process (i % 2, 0.0f, neutralParams());
        ASSERT_TRUE (sameBits (outA, b.process (i % 2, 0.0f, neutralParams()))) << i;
        first.push_back (outA);
    }

    a.reset();
    EXPECT_EQ (a.getChannelState (0).gridState, 0.0);
    EXPECT_EQ (a.getChannelState (1).dc.lastOutput, 0.0);
    int repeats = 0;
    for (int i = 0; i < 2000; ++i)
        repeats +=
            sameBits (a.process (i % 2, 0.0f, neutralParams()), first[static_cast<size_t> (i)]) ? 1 : 0;
    EXPECT_LT (repeats, 10);
}

TEST (TubePreamp, BeforePrepareItIsSilentAndSafe)
{
    TubePreamp tube;
    EXPECT_EQ (tube.process (0, 0.7f, neutralParams()), 0.0f);
    EXPECT_EQ (tube.process (3, -0.7f, neutralParams()), 0.0f);
    float block[5] = {1, 2, 3, 4, 5};
    tube.processBlock (0, block, 5, neutralParams());
    for (float s : block)
        EXPECT_EQ (s, 0.0f);

    // And the hiss sequence has not moved: a prepared twin starts at the same point.
    TubePreamp twin;
    tube.prepare (1, 48000.0);
    twin.prepare (1, 48000.0);
    EXPECT_TRUE (sameBits (tube.process (0, 0.1f, neutralParams()), twin.process (0, 0.1f, neutralParams())));
}

// The stage's own maths against the plain step-by-step form with the platform's functions.
TEST (TubePreamp, MatchesThePlainFormWithThePlatformsMaths)
{
    struct Setting
    {
        int type;
        double rate;
        TubePreamp::Params params;
    };
    auto p = neutralParams();
    auto hot = p;
    hot.temperatureC = 80.0f;
    hot.starve = 0.6f;
    hot.hum = 0.5f;
    hot.supply = 0.8f;
    auto cold = p;
    cold.temperatureC = -20.0f;
    cold.drive = 1.0f;
    cold.gridCurrent = false;
    cold.supply = 0.1f;

    for (const Setting& s : {Setting{1, 192000.0, p}, Setting{0, 48000.0, hot}, Setting{0, 96000.0, cold}})
    {
        TubePreamp tube;
        ReferenceTubePreamp reference;
        tube.prepare (2, s.rate);
        reference.prepare (2, s.rate);
        tube.setTubeType (s.type);
        reference.setTubeType (s.type);

        std::mt19937 random (3);
        std::uniform_real_distribution<float> signal (-1.0f, 1.0f);
        double worst = 0.0;
        float worstFloat = 0.0f;
        for (int i = 0; i < 40000; ++i)
        {
            const float x = 0.8f * std::sin (0.003f * i) + 0.2f * signal (random);
            const int ch = (i / 100) % 2;
            const float out = tube.process (ch, x, s.params);
            const float expected = reference.process (ch, x, s.params);
            worst = std::max (
                worst, std::abs (tube.getChannelState (ch).dc.lastOutput - reference.getLastOutput (ch)));
            worstFloat = std::max (worstFloat, std::abs (out - expected));
        }
        EXPECT_LE (worst, 1e-9) << "type " << s.type;
        // The single-precision result differs at most where the two land on either side of a
        // rounding boundary: one unit in the last place.
        EXPECT_LE (worstFloat, 1.2e-7f) << "type " << s.type;
    }
}

// The block path returns exactly what per-sample calls return, noise order included, for blocks
// shorter and longer than its internal scratch.
TEST (TubePreamp, BlockPathMatchesPerSampleCallsBitForBit)
{
    auto p = neutralParams();
    auto hummy = p;
    hummy.hum = 0.3f;
    hummy.temperatureC = 60.0f;
    hummy.starve = 0.2f;
    auto noGrid = p;
    noGrid.gridCurrent = false;
    noGrid.drive = 1.0f;

    for (const auto& params : {p, hummy, noGrid})
    {
        TubePreamp single, block;
        single.prepare (2, 96000.0);
        block.prepare (2, 96000.0);
        std::mt19937 random (9);
        std::uniform_real_distribution<float> signal (-1.5f, 1.5f);

        for (const int n : {1, 3, 64, 255, 256, 257, 1000, 2048, 7})
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                std::vector<float> samples (static_cast<size_t> (n));
                for (auto& s : samples)
                    s = signal (random);
                std::vector<float> expected (samples);
                for (auto& s : expected)
                    s = single.process (ch, s, params);
                block.processBlock (ch, samples.data(), n, params);
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (
                        sameBits (samples[static_cast<size_t> (i)], expected[static_cast<size_t> (i)]))
                        << "block " << n << " ch " << ch << " i " << i;
            }
        }
    }
}

// Both channels side by side give exactly channel 0's block and then channel 1's, the shared hiss
// included, over block sizes around the chunks, with the channels in step and out of step, with
// hum (which pairs cannot share) and past the largest paired block (both of which run the
// channels one after the other).
TEST (TubePreamp, PairedBlocksMatchTheChannelsOneAfterTheOther)
{
    auto p = neutralParams();
    auto hummy = p;
    hummy.hum = 0.3f;
    auto hot = p;
    hot.temperatureC = 60.0f;
    hot.starve = 0.2f;
    hot.drive = 1.0f;

    for (const auto& params : {p, hummy, hot})
    {
        TubePreamp sequential, paired;
        sequential.prepare (2, 96000.0);
        paired.prepare (2, 96000.0);
        paired.setTubeType (1);
        sequential.setTubeType (1);
        std::mt19937 random (5);
        std::uniform_real_distribution<float> signal (-1.5f, 1.5f);

        for (const int n : {1, 255, 256, 257, 1000, 2048, TubePreamp::maxPairedBlock + 3, 7})
        {
            std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = signal (random);
                right[i] = 0.5f * signal (random);
            }
            std::vector<float> expectedLeft (left), expectedRight (right);
            sequential.processBlock (0, expectedLeft.data(), n, params);
            sequential.processBlock (1, expectedRight.data(), n, params);
            paired.processBlockPair (left.data(), right.data(), n, params);

            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_TRUE (sameBits (left[i], expectedLeft[i])) << "block " << n << " left " << i;
                ASSERT_TRUE (sameBits (right[i], expectedRight[i])) << "block " << n << " right " << i;
            }

            // From here on channel 0 runs ahead of channel 1 (their hiss modulators out of step).
            if (n == 257)
                for (auto* tube : {&sequential, &paired})
                {
                    float extra[3]{0.1f, 0.2f, 0.3f};
                    tube->processBlock (0, extra, 3, params);
                }
        }
    }
}

// The processor warms the stage up sample by sample and then runs blocks: mixing the two calls
// on one instance keeps the hiss sequence in call order.
TEST (TubePreamp, MixedSampleAndBlockCallsKeepTheHissOrder)
{
    TubePreamp mixed, single;
    mixed.prepare (2, 48000.0);
    single.prepare (2, 48000.0);
    const auto p = neutralParams();
    std::vector<float> block (300);

    for (int round = 0; round < 6; ++round)
    {
        for (int i = 0; i < 37 * round + 1; ++i)
            ASSERT_TRUE (
                sameBits (mixed.process (round % 2, 0.01f * i, p), single.process (round % 2, 0.01f * i, p)));

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 300; ++i)
                block[static_cast<size_t> (i)] = 0.5f * std::sin (0.05f * (i + round));
            std::vector<float> expected (block);
            for (auto& s : expected)
                s = single.process (ch, s, p);
            mixed.processBlock (ch, block.data(), 300, p);
            for (int i = 0; i < 300; ++i)
                ASSERT_TRUE (sameBits (block[static_cast<size_t> (i)], expected[static_cast<size_t> (i)]))
                    << "round " << round << " ch " << ch << " i " << i;
        }
    }
}

TEST (TubePreamp, ProcessingAllocatesNothing)
{
    TubePreamp tube;
    tube.prepare (2, 48000.0);
    std::vector<float> samples (4096, 0.25f);

    ScopedAllocationCounter allocations;
    tube.processBlock (0, samples.data(), 4096, neutralParams());
    tube.processBlockPair (samples.data(), samples.data() + 2048, 2048, neutralParams());
    tube.process (1, 0.1f, neutralParams());
    tube.setTubeType (1);
    tube.reset();
    // An oversampling switch re-prepares the stage for a new rate on the audio thread: with the
    // same channel count its storage is reused.
    tube.prepare (2, 192000.0);
    EXPECT_EQ (allocations.getCount(), 0);
}
