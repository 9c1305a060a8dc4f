#include "InputBuffer.h"
#include "InputSectionMeasurements.h"
#include "InputSectionReferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

constexpr double slewPerSampleAt44k = 62500.0 / 44100.0;

// A buffer at 44.1 kHz in instrument mode with the given supply.
InputBuffer makeBuffer (double volts, int channels = 1, double rate = 44100.0)
{
    InputBuffer buffer;
    buffer.prepare (rate, channels);
    buffer.setLineMode (false);
    buffer.setSupplyVoltage (volts);
    return buffer;
}

float runConstant (InputBuffer& buffer, float value, int samples)
{
    float y = 0.0f;

    for (int i = 0; i < samples; ++i)
        y = buffer.processSample (0, value);

    return y;
}

double standardDeviation (const std::vector<double>& values)
{
    double mean = 0.0;

    for (double v : values)
        mean += v;

    mean /= static_cast<double> (values.size());
    double sum = 0.0;

    for (double v : values)
        sum += (v - mean) * (v - mean);

    return std::sqrt (sum / static_cast<double> (values.size() - 1));
}

} // namespace

TEST (InputBuffer, SilenceGivesFaintNoiseWithTheHissAndDriftSpread)
{
    // Many channels side by side give many independent drift paths; after three drift
    // time constants their spread is within 0.3 % of the settled deviation of 2.2e-5.
    constexpr int channels = 32;
    constexpr int frames = 300000;
    constexpr int block = 500;
    InputBuffer buffer = makeBuffer (18.0, channels);
    std::vector<std::vector<float>> audio (channels, std::vector<float> (block));
    std::vector<float*> pointers;

    for (auto& channel : audio)
        pointers.push_back (channel.data());

    int exactZeros = 0;
    float loudest = 0.0f;
    float previous = 0.0f;
    std::vector<double> steps;

    for (int start = 0; start < frames; start += block)
    {
        for (auto& channel : audio)
            std::fill (channel.begin(), channel.end(), 0.0f);

        buffer.processBlock (pointers.data(), channels, block);

        for (const auto& channel : audio)
            for (float y : channel)
            {
                exactZeros += y == 0.0f ? 1 : 0;
                loudest = std::max (loudest, std::abs (y));
            }

        for (float y : audio[0])
        {
            steps.push_back (static_cast<double> (y) - previous);
            previous = y;
        }
    }

    std::vector<double> lastFrame;

    for (const auto& channel : audio)
        lastFrame.push_back (channel.back());

    EXPECT_EQ (exactZeros, 0);
    EXPECT_LT (loudest, 2.0e-4f);

    // Sample to sample the output moves by the hiss (3e-8, twice) and the drift's step (1e-7).
    EXPECT_NEAR (standardDeviation (steps), std::sqrt (2.0 * 9e-16 + 1e-14), 0.02 * 1.086e-7);

    const double settledDrift = 1e-7 * 0.99999 / std::sqrt (1.0 - 0.99999 * 0.99999);
    EXPECT_NEAR (settledDrift, 2.2e-5, 0.05e-5);
    const double spread = standardDeviation (lastFrame);
    EXPECT_GT (spread, 0.65 * settledDrift);
    EXPECT_LT (spread, 1.35 * settledDrift);
}

TEST (InputBuffer, ConstantInputSettlesOnTheSoftClipCurve)
{
    // 0.5 in: at 9 V u is 1, the stage is held near its rail and stress costs the full 3 %;
    // at 18 V u is 0.588 and no stress builds up.
    InputBuffer low = makeBuffer (9.0);
    EXPECT_NEAR (runConstant (low, 0.5f, 4000), 0.5 * std::tanh (1.0) * 0.97, 1e-4);
    EXPECT_NEAR (0.5 * std::tanh (1.0), 0.381, 1e-3);

    InputBuffer high = makeBuffer (18.0);
    EXPECT_NEAR (runConstant (high, 0.5f, 4000), 0.85 * std::tanh (0.5 / 0.85), 1e-4);
    EXPECT_NEAR (0.85 * std::tanh (0.5 / 0.85), 0.449, 1e-3);
}

TEST (InputBuffer, LargeInputsSaturateAtTheAsymmetricRails)
{
    struct Case
    {
        double volts;
        float input;
        double rail;
    };

    for (const Case& c : {Case{9.0, 1000.0f, 0.5}, Case{9.0, -1000.0f, -0.46}, Case{18.0, 1.0e6f, 0.85},
                          Case{18.0, -1.0e6f, -0.92 * 0.85}})
    {
        SCOPED_TRACE (testing::Message() << c.volts << " V, input " << c.input);
        InputBuffer buffer = makeBuffer (c.volts);
        float y = 0.0f;

        for (int i = 0; i < 3000; ++i)
        {
            y = buffer.processSample (0, c.input);
            ASSERT_LE (std::abs (y), std::abs (c.rail) + 1e-7);
        }

        // Held at the rail, the stress takes its 3 % off.
        EXPECT_NEAR (y, 0.97 * c.rail, 1e-6);
    }
}

TEST (InputBuffer, SlewLimitsAJumpToOneStepPerSample)
{
    InputBuffer buffer = makeBuffer (9.0);
    EXPECT_NEAR (buffer.getLowPassCoeff(), 0.1072, 1e-4);
    EXPECT_NEAR (buffer.getOpAmp (0).maxStep, slewPerSampleAt44k, 1e-12);

    // The low-pass alone would take u to 21.4 in the first sample; the slew limit lets it
    // rise by 1.417 per sample until it catches up with 100 / 0.5 = 200.
    for (int n = 1; n <= 100; ++n)
    {
        buffer.processSample (0, 100.0f);
        ASSERT_NEAR (buffer.getOpAmp (0).lastOutput, n * slewPerSampleAt44k, 1e-9) << "sample " << n;
    }

    runConstant (buffer, 100.0f, 300);
    EXPECT_NEAR (buffer.getOpAmp (0).lastOutput, 200.0, 1e-3);
}

TEST (InputBuffer, LineModeScalesTheInputAndMovesTheCorner)
{
    struct Case
    {
        bool line;
        double frequency;
        double expectedGain;
    };

    // At 96 kHz the one-pole filter is close to its analogue corners, 796 Hz and 2341 Hz.
    for (const Case& c : {Case{false, 50.0, 1.0}, Case{false, 796.0, 0.7071}, Case{true, 50.0, 0.1},
                          Case{true, 2341.0, 0.07071}})
    {
        SCOPED_TRACE (testing::Message()
                      << (c.line ? "line" : "instrument") << " at " << c.frequency << " Hz");
        InputBuffer buffer = makeBuffer (18.0, 1, 96000.0);
        buffer.setLineMode (c.line);
        const double amplitude = c.line ? 0.2 : 0.02; // small against the headroom
        const double gain = measure::sineGain ([&] (float x) { return buffer.processSample (0, x); },
                                               c.frequency, 96000.0, amplitude, 20000, 96000);
        EXPECT_NEAR (gain, c.expectedGain, 0.01 * c.expectedGain);
    }
}

TEST (InputBuffer, StressPullsTheGainDownAndRecoversOverAbout500Samples)
{
    InputBuffer buffer = makeBuffer (9.0);

    // |u| = 0.92, just above the 0.9 threshold: within a few dozen samples the level is
    // 3 % down.
    const float hot = 0.46f;
    const double hotClean = 0.5 * std::tanh (0.92);
    runConstant (buffer, hot, 100);
    EXPECT_NEAR (runConstant (buffer, hot, 1), 0.97 * hotClean, 1e-4);

    // u = 0.8: no more stress; the lost gain comes back with time constant -1 / ln 0.998.
    const float cool = 0.4f;
    const double coolClean = 0.5 * std::tanh (0.8);
    const double lossAt100 = 1.0 - runConstant (buffer, cool, 100) / coolClean;
    const double lossAt600 = 1.0 - runConstant (buffer, cool, 500) / coolClean;
    const double timeConstant = 500.0 / std::log (lossAt100 / lossAt600);
    EXPECT_NEAR (timeConstant, 499.5, 10.0);
    EXPECT_NEAR (1.0 - runConstant (buffer, cool, 5000) / coolClean, 0.0, 1e-4);
}

TEST (InputBuffer, BeforePrepareOnlyTheSoftClipActs)
{
    InputBuffer buffer;
    EXPECT_EQ (buffer.processSample (0, 0.0f), 0.0f); // no noise without channel state
    EXPECT_FLOAT_EQ (buffer.processSample (0, 0.25f), static_cast<float> (0.85 * std::tanh (0.25 / 0.85)));
    EXPECT_FLOAT_EQ (buffer.processSample (3, 1000.0f), 0.85f); // no slew, no stress
    EXPECT_FLOAT_EQ (buffer.processSample (-1, -1000.0f), static_cast<float> (-0.92 * 0.85));

    float samples[] = {0.0f, 0.25f};
    float* channels[] = {samples};
    buffer.processBlock (channels, 1, 2);
    EXPECT_EQ (samples[0], 0.0f);
    EXPECT_FLOAT_EQ (samples[1], static_cast<float> (0.85 * std::tanh (0.25 / 0.85)));
}

TEST (InputBuffer, ChannelIndicesOutsideThePreparedRangeUseTheNearestChannel)
{
    InputBuffer expected = makeBuffer (9.0, 2);
    InputBuffer clamped = makeBuffer (9.0, 2);

    for (int i = 0; i < 2000; ++i)
    {
        const float x = 0.9f * static_cast<float> (std::sin (0.01 * i)) + (i % 700 == 0 ? 30.0f : 0.0f);
        ASSERT_EQ (clamped.processSample (7, x), expected.processSample (1, x)) << i;
        ASSERT_EQ (clamped.processSample (-3, -x), expected.processSample (0, -x)) << i;
    }

    EXPECT_EQ (clamped.getOpAmp (99).lastOutput, expected.getOpAmp (1).lastOutput);
}

TEST (InputBuffer, ExtremeInputsGiveFiniteOutputAndDoNotLatch)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float big = std::numeric_limits<float>::max();
    const float hostile[] = {
        std::numeric_limits<float>::quiet_NaN(), inf, -inf, big, -big, 1.0e-40f, -1.0e-45f,
        std::numeric_limits<float>::min()};

    for (bool line : {false, true})
    {
        InputBuffer buffer = makeBuffer (18.0);
        buffer.setLineMode (line);

        for (float x : hostile)
            for (int i = 0; i < 50; ++i)
                ASSERT_TRUE (std::isfinite (buffer.processSample (0, x))) << x;

        // A quiet signal afterwards is handled normally again.
        const float quiet = line ? 2.5f : 0.25f;
        EXPECT_NEAR (runConstant (buffer, quiet, 20000), 0.85 * std::tanh (0.25 / 0.85), 1e-4);
    }
}

TEST (InputBuffer, PerSampleCallsFollowThePlainRules)
{
    // The plain transcription uses std::tanh; the fast tanh may move a result by one float
    // step at most.
    InputBuffer buffer;
    reference::PlainInputBuffer plain;
    buffer.prepare (48000.0, 2);
    plain.prepare (48000.0, 2);
    int differing = 0;

    for (int i = 0; i < 40000; ++i)
    {
        const bool line = (i / 5000) % 2 == 1;
        const double volts = (i / 7000) % 2 == 1 ? 9.0 : 18.0;
        buffer.setLineMode (line);
        plain.setLineMode (line);
        buffer.setSupplyVoltage (volts);
        plain.supplyVoltage = volts;

        for (int ch = 0; ch < 2; ++ch)
        {
            const float x =
                static_cast<float> ((ch + 1) * 0.7 * std::sin (0.003 * i)) + (i % 3001 == 0 ? -80.0f : 0.0f);
            const float y = buffer.processSample (ch, x);
            const float yPlain = plain.processSample (ch, x);
            ASSERT_LE (std::abs (y - yPlain), std::abs (yPlain) * 1.2e-7f) << i;
            differing += y != yPlain ? 1 : 0;
        }
    }

    EXPECT_LT (differing, 40); // one in two thousand at most
}

TEST (InputBuffer, BlockProcessingGivesExactlyThePerSampleResult)
{
    struct Case
    {
        int channels;
        int prepared; // 0: never prepared
        std::vector<int> blockLengths;
    };

    const Case cases[] = {
        {1, 1, {1000}},
        {2, 2, {0, 1, 7, 512, 513, 1024, 1025, 4097}},
        {1, 2, {300, 2000}}, // fewer host channels than prepared
        {3, 2, {100, 700}},  // more host channels than prepared: they share the last state
        {8, 8, {127, 128, 129, 600}},
        {2, 0, {64, 65}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, " << c.prepared << " prepared");
        InputBuffer perSample, block;

        if (c.prepared > 0)
        {
            perSample.prepare (44100.0, c.prepared);
            block.prepare (44100.0, c.prepared);
        }

        int position = 0;

        for (std::size_t b = 0; b < c.blockLengths.size(); ++b)
        {
            const int n = c.blockLengths[b];
            const bool line = b % 2 == 1;
            const double volts = b % 3 == 1 ? 9.0 : 18.0;

            for (InputBuffer* buffer : {&perSample, &block})
            {
                buffer->setLineMode (line);
                buffer->setSupplyVoltage (volts);
            }

            std::vector<std::vector<float>> audio (static_cast<std::size_t> (c.channels),
                                                   std::vector<float> (static_cast<std::size_t> (n)));

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const int t = position + i;
                    audio[ch][i] = static_cast<float> (0.8 * std::sin (0.002 * t * (ch + 1))) +
                                   (t % 997 < 3 ? 60.0f * (ch % 2 == 0 ? 1.0f : -1.0f) : 0.0f) +
                                   (t == 1500 ? std::numeric_limits<float>::quiet_NaN() : 0.0f);
                }

            std::vector<std::vector<float>> expected = audio;

            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < c.channels; ++ch)
                    expected[ch][i] = perSample.processSample (ch, expected[ch][i]);

            std::vector<float*> pointers;

            for (auto& channel : audio)
                pointers.push_back (channel.data());

            block.processBlock (pointers.data(), c.channels, n);

            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_TRUE (n == 0 ||
                             std::memcmp (audio[ch].data(), expected[ch].data(), sizeof (float) * n) == 0)
                    << "block " << b << ", channel " << ch;

            position += n;
        }

        // The two are still in step afterwards, noise generator included.
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (block.processSample (ch, 0.1f), perSample.processSample (ch, 0.1f));
    }
}
