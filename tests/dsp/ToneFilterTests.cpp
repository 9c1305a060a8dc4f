#include "InputSectionMeasurements.h"
#include "ToneFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

constexpr double rate = 48000.0;

double gainAt (ToneFilter& filter, double frequency, double sampleRate = rate)
{
    filter.reset();
    return measure::sineGain (
        [&] (float x)
        {
            filter.process (0, &x, 1);
            return x;
        },
        frequency, sampleRate, 0.5, 20000, static_cast<int> (2.0 * sampleRate)); // whole periods
}

std::vector<float> impulseResponse (ToneFilter& filter, int channel, int length)
{
    std::vector<float> response (static_cast<std::size_t> (length), 0.0f);
    response[0] = 1.0f;
    filter.process (channel, response.data(), length);
    return response;
}

} // namespace

TEST (ToneFilter, ToneSetsTheCornerWithUnityGainThereAndAtDc)
{
    struct Case
    {
        float tone;
        double cornerHz;
        double tolerance;
    };

    for (const Case& c : {Case{0.0f, 320.0, 1e-3}, Case{0.5f, 1820.0, 1e-3}, Case{0.9f, 3334.0, 0.5},
                          Case{1.0f, 10400.0, 1e-2}})
    {
        SCOPED_TRACE (c.tone);
        EXPECT_NEAR (toneCutoffHz (c.tone), c.cornerHz, c.tolerance);

        ToneFilter filter;
        filter.prepare (rate);
        filter.setTone (c.tone);

        // A Q = 1 low-pass has exactly unity gain at its corner as well as at DC.
        EXPECT_NEAR (gainAt (filter, toneCutoffHz (c.tone)), 1.0, 2e-3);
        EXPECT_NEAR (gainAt (filter, 5.0), 1.0, 1e-3);
    }

    // Three octaves above the darkest corner the output is down by more than 34 dB.
    ToneFilter filter;
    filter.prepare (rate);
    filter.setTone (0.0f);
    EXPECT_LT (gainAt (filter, 2560.0), 0.02);
}

TEST (ToneFilter, PreparationTunesToTwoKilohertz)
{
    ToneFilter filter;
    filter.prepare (rate);
    EXPECT_NEAR (gainAt (filter, 2000.0), 1.0, 2e-3);
}

TEST (ToneFilter, EachChannelHasItsOwnSection)
{
    ToneFilter fresh;
    fresh.prepare (rate);
    fresh.setTone (0.3f);
    const std::vector<float> untouched = impulseResponse (fresh, 1, 256);

    // A mono signal runs through section 0 only: section 1 still starts from silence.
    ToneFilter filter;
    filter.prepare (rate);
    filter.setTone (0.3f);
    std::vector<float> mono (4096);

    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<float> (std::sin (0.05 * static_cast<double> (i)));

    filter.process (0, mono.data(), static_cast<int> (mono.size()));
    EXPECT_EQ (impulseResponse (filter, 1, 256), untouched);

    // Channel indices beyond the two sections use the last one, negative ones the first.
    ToneFilter a, b;

    for (ToneFilter* f : {&a, &b})
    {
        f->prepare (rate);
        f->setTone (0.7f);
    }

    EXPECT_EQ (impulseResponse (a, 5, 300), impulseResponse (b, 1, 300));
    EXPECT_EQ (impulseResponse (a, -2, 300), impulseResponse (b, 0, 300));
}

TEST (ToneFilter, RatesOfOneHertzOrLessGiveSilenceUntilARealPreparation)
{
    ToneFilter unprepared;
    float samples[] = {0.5f, -0.25f};
    unprepared.process (0, samples, 2); // no sections: untouched
    EXPECT_EQ (samples[0], 0.5f);

    for (double badRate : {1.0, 0.0, -44100.0})
    {
        ToneFilter filter;
        filter.prepare (badRate);
        filter.setTone (0.5f);
        std::vector<float> response = impulseResponse (filter, 0, 64);
        EXPECT_EQ (response, std::vector<float> (64, 0.0f)) << badRate;

        filter.prepare (rate);
        EXPECT_NE (impulseResponse (filter, 0, 64), std::vector<float> (64, 0.0f));
    }
}

TEST (ToneFilter, StaysStableAndFiniteAtLowRatesAndWithHostileSamples)
{
    // At 16 kHz the bright corner, 10.4 kHz, lies above half the rate; the section must
    // still decay.
    for (double lowRate : {8000.0, 16000.0, 22050.0})
    {
        SCOPED_TRACE (lowRate);
        ToneFilter filter;
        filter.prepare (lowRate);
        filter.setTone (1.0f);
        const std::vector<float> response = impulseResponse (filter, 0, 20000);

        for (float y : response)
            ASSERT_TRUE (std::isfinite (y));

        EXPECT_LT (std::abs (response.back()), 1e-6f);
        EXPECT_NEAR (gainAt (filter, 5.0, lowRate), 1.0, 1e-3);
    }

    ToneFilter filter;
    filter.prepare (rate);
    filter.setTone (0.5f);
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> hostile = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f, 1e-40f};
    filter.process (0, hostile.data(), static_cast<int> (hostile.size()));

    for (float y : hostile)
        EXPECT_TRUE (std::isfinite (y));

    // The largest floats may overflow the section; it then starts again from silence at
    // the next block instead of staying stuck.
    std::vector<float> overload (64, std::numeric_limits<float>::max());
    overload[10] = -overload[10];
    filter.process (0, overload.data(), 64);
    std::vector<float> quiet (2000, 0.5f);
    filter.process (0, quiet.data(), 2000);
    EXPECT_NEAR (quiet.back(), 0.5f, 1e-5f);
}

TEST (ToneFilter, SweepHoldingOneToneIsTheSteadyFilter)
{
    ToneFilter steady, swept;
    steady.prepare (rate);
    swept.prepare (rate);
    steady.setTone (0.3f);

    std::vector<float> a (512), b (512), tones (512, 0.3f);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = b[i] = std::sin (0.05f * (float)i);

    steady.process (1, a.data(), 512);
    swept.processSweep (1, b.data(), tones.data(), 512);
    EXPECT_EQ (a, b);
}

TEST (ToneFilter, SweepFollowedSampleBySampleDoesNotRingAtALowRate)
{
    // A driven note (near square, 0.6 high) at 8 kHz while the knob goes from 0 to 1 in 20 ms.
    // Retuned in one step, the filter rings at several times the signal; followed sample by
    // sample it stays close to it.
    constexpr double lowRate = 8000.0;
    constexpr int sweepStart = 2000, sweepLength = 160, length = 6000;
    std::vector<float> tones (length);
    for (int i = 0; i < length; ++i)
        tones[(size_t)i] = std::clamp ((float)(i - sweepStart) / sweepLength, 0.0f, 1.0f);

    float loudestSwept = 0.0f, loudestStepped = 0.0f;
    for (const double note : {110.0, 196.0, 330.0, 440.0})
    {
        std::vector<float> x (length);
        for (int i = 0; i < length; ++i)
            x[(size_t)i] = 0.6f * (float)std::tanh (8.0 * std::sin (6.283185307 * note * i / lowRate));
        auto stepped = x;

        ToneFilter swept, jumped;
        for (auto* f : {&swept, &jumped})
        {
            f->prepare (lowRate);
            f->setTone (0.0f);
        }
        swept.processSweep (0, x.data(), tones.data(), length);
        jumped.process (0, stepped.data(), sweepStart);
        jumped.setTone (1.0f);
        jumped.process (0, stepped.data() + sweepStart, length - sweepStart);

        for (int i = sweepStart; i < length; ++i)
        {
            loudestSwept = std::max (loudestSwept, std::abs (x[(size_t)i]));
            loudestStepped = std::max (loudestStepped, std::abs (stepped[(size_t)i]));
        }
    }

    EXPECT_LT (loudestSwept, 1.3f);
    EXPECT_GT (loudestStepped, 2.0f); // what the sweep is for
}

// Both channels side by side give the bits of each channel alone, hostile samples and an
// overflowed section included.
TEST (ToneFilter, PairedChannelsMatchEachChannelAlone)
{
    ToneFilter alone, paired;
    for (auto* filter : {&alone, &paired})
    {
        filter->prepare (rate);
        filter->setTone (0.3f);
    }

    constexpr float big = std::numeric_limits<float>::max();
    std::vector<float> left (600), right (600);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = std::sin (0.01f * static_cast<float> (i));
        right[i] = i % 97 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.3f * std::cos (0.02f * i);
    }
    std::fill (left.begin() + 100, left.begin() + 140, big); // overflows the left section

    for (int block = 0; block < 2; ++block)
    {
        std::vector<float> expectedLeft (left), expectedRight (right);
        alone.process (0, expectedLeft.data(), 600);
        alone.process (1, expectedRight.data(), 600);
        std::vector<float> pairLeft (left), pairRight (right);
        paired.processPair (pairLeft.data(), pairRight.data(), 600);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (std::memcmp (&pairLeft[i], &expectedLeft[i], sizeof (float)), 0) << block << " " << i;
            ASSERT_EQ (std::memcmp (&pairRight[i], &expectedRight[i], sizeof (float)), 0)
                << block << " " << i;
        }
    }
}
