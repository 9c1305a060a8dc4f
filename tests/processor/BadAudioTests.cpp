// Audio no plug-in should be handed but every plug-in is sooner or later: a broken
// plug-in before it or a damaged file puts a NaN or an infinity in the stream. The pedal
// takes such a sample as silence, so one bad sample cannot poison the filters' memories
// for the rest of the session, and the finite samples around it are processed exactly as
// they would be with silence in its place.
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace testutil;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blockCount = 48; // a quarter of a second, past the preparation fade

using Settings = std::function<void (OstrelBrevikAudioProcessor&)>;

// A guitar-like note: a 196 Hz string with a few harmonics, decaying slowly.
float guitarSample (int64_t frame, int channel)
{
    const auto t = (double)frame / sampleRate;
    const auto w = 2.0 * juce::MathConstants<double>::pi * 196.0 * t;
    const auto envelope = 0.45 * std::exp (-1.5 * t);
    return (float)(envelope *
                   (std::sin (w + 0.2 * channel) + 0.5 * std::sin (2.0 * w) + 0.25 * std::sin (3.0 * w)));
}

struct BadSpot
{
    int block, channel, start, length;
};

// The same input twice: once with the bad value at the spots, once with zeros there.
std::vector<juce::AudioBuffer<float>> render (const Settings& settings, const std::vector<BadSpot>& spots,
                                              float badValue)
{
    OstrelBrevikAudioProcessor p;
    settings (p);
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);

    std::vector<juce::AudioBuffer<float>> output;
    juce::MidiBuffer midi;
    int64_t frame = 0;

    for (int b = 0; b < blockCount; ++b)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, guitarSample (frame + i, ch));
        frame += blockSize;

        for (const auto& spot : spots)
            if (spot.block == b)
                for (int i = spot.start; i < spot.start + spot.length; ++i)
                    buffer.setSample (spot.channel, i, badValue);

        p.processBlock (buffer, midi);
        output.push_back (buffer);
    }
    return output;
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch),
                         sizeof (float) * (size_t)a.getNumSamples()) != 0)
            return false;
    return true;
}

float peakOf (const juce::AudioBuffer<float>& b)
{
    return juce::jmax (b.getMagnitude (0, 0, b.getNumSamples()), b.getMagnitude (1, 0, b.getNumSamples()));
}
} // namespace

TEST (BadAudio, NonFiniteSamplesCountAsSilenceAndTheRestIsUntouched)
{
    // One lone sample, a whole block on one channel, both channels at a block's first
    // sample, and a burst across a block boundary.
    const std::vector<BadSpot> spots{{4, 0, 17, 1}, {8, 1, 0, blockSize}, {12, 0, 0, 1},
                                     {12, 1, 0, 1}, {20, 0, 200, 56},     {21, 0, 0, 40}};

    const struct
    {
        const char* name;
        Settings settings;
    } settingsCases[]{
        {"defaults", [] (OstrelBrevikAudioProcessor&) {}},
        {"oversampled x4, high tube, boost, line input",
         [] (OstrelBrevikAudioProcessor& p)
         {
             setParameter (p, ParamIDs::osEnable, 1.0f);
             setParameter (p, ParamIDs::osX4, 1.0f);
             setParameter (p, ParamIDs::tubeType, 0.0f);
             setParameter (p, ParamIDs::boost, 1.0f);
             setParameter (p, ParamIDs::instLine, 1.0f);
         }},
        {"oversampled x2, full drive, low supply",
         [] (OstrelBrevikAudioProcessor& p)
         {
             setParameter (p, ParamIDs::osEnable, 1.0f);
             setParameter (p, ParamIDs::drive, 20.0f);
             setParameter (p, ParamIDs::volt300, 0.0f);
             setParameter (p, ParamIDs::volt, 3.0f);
         }},
    };

    const struct
    {
        const char* name;
        float value;
    } badValues[]{{"NaN", std::numeric_limits<float>::quiet_NaN()},
                  {"+infinity", std::numeric_limits<float>::infinity()},
                  {"-infinity", -std::numeric_limits<float>::infinity()}};

    for (const auto& settings : settingsCases)
    {
        const auto withSilence = render (settings.settings, spots, 0.0f);

        for (const auto& bad : badValues)
        {
            SCOPED_TRACE (std::string (settings.name) + ", " + bad.name);
            const auto withBadSamples = render (settings.settings, spots, bad.value);

            for (int b = 0; b < blockCount; ++b)
                ASSERT_TRUE (bitIdentical (withBadSamples[(size_t)b], withSilence[(size_t)b]))
                    << "block " << b;

            // The pedal recovered: the note still comes through after the last bad burst.
            EXPECT_GT (peakOf (withBadSamples.back()), 0.01f);
        }
    }
}
