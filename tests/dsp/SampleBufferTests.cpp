#include "SampleBuffer.h"

#include <gtest/gtest.h>

using ostrel::compat::AudioBuffer;

namespace
{
void fillWith (AudioBuffer<float>& buffer, float value)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.getWritePointer (ch)[i] = value;
}

bool allZero (const AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getReadPointer (ch)[i] != 0.0f)
                return false;
    return true;
}
} // namespace

TEST (SampleBuffer, DefaultIsEmpty)
{
    AudioBuffer<float> buffer;
    EXPECT_EQ (buffer.getNumChannels(), 0);
    EXPECT_EQ (buffer.getNumSamples(), 0);
    EXPECT_EQ (buffer.getWritePointer (0), nullptr);
    buffer.clear(); // nothing to clear, must not touch anything
    EXPECT_EQ (buffer.getNumChannels(), 0);
}

TEST (SampleBuffer, ZeroOrNegativeLengthReleasesEverything)
{
    for (const int length : {0, -3})
    {
        AudioBuffer<float> buffer;
        buffer.setSize (2, 64);
        buffer.setSize (2, length);
        EXPECT_EQ (buffer.getNumChannels(), 0) << length;
        EXPECT_EQ (buffer.getNumSamples(), 0) << length;
        EXPECT_EQ (buffer.getWritePointer (0), nullptr) << length;
        EXPECT_EQ (buffer.getReadPointer (0), nullptr) << length;
    }
}

TEST (SampleBuffer, SetSizeZeroesEvenWhenTheSizeStays)
{
    AudioBuffer<float> buffer;
    buffer.setSize (2, 512);
    fillWith (buffer, 0.25f);
    buffer.setSize (2, 512);
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getNumSamples(), 512);
    EXPECT_TRUE (allZero (buffer));
}

TEST (SampleBuffer, ShrinkingAndGrowingKeepsChannelsSeparateAndZeroed)
{
    AudioBuffer<float> buffer;
    buffer.setSize (2, 256);
    fillWith (buffer, 1.0f);
    buffer.setSize (1, 100);
    EXPECT_EQ (buffer.getWritePointer (1), nullptr);
    fillWith (buffer, 2.0f);
    buffer.setSize (2, 300);
    EXPECT_TRUE (allZero (buffer));
    EXPECT_NE (buffer.getWritePointer (0), buffer.getWritePointer (1));
}

TEST (SampleBuffer, ChannelOutsideTheBufferHasNoPointer)
{
    AudioBuffer<float> buffer;
    buffer.setSize (2, 16);
    EXPECT_NE (buffer.getWritePointer (1), nullptr);
    EXPECT_EQ (buffer.getWritePointer (2), nullptr);
    EXPECT_EQ (buffer.getReadPointer (2), nullptr);
    EXPECT_EQ (buffer.getWritePointer (-1), nullptr);
}

TEST (SampleBuffer, ClearKeepsTheSize)
{
    AudioBuffer<float> buffer;
    buffer.setSize (2, 33);
    fillWith (buffer, -0.5f);
    buffer.clear();
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getNumSamples(), 33);
    EXPECT_TRUE (allZero (buffer));
}

TEST (SampleBuffer, ReserveKeepsSizeAndContentAndLaterGrowthInPlace)
{
    AudioBuffer<float> buffer;
    buffer.setSize (2, 128);
    fillWith (buffer, 3.0f);
    buffer.reserve (2, 1024);
    EXPECT_EQ (buffer.getNumSamples(), 128);
    EXPECT_EQ (buffer.getReadPointer (1)[127], 3.0f);

    const float* before = buffer.getReadPointer (0);
    buffer.setSize (2, 1024);
    EXPECT_EQ (buffer.getReadPointer (0), before);
    EXPECT_TRUE (allZero (buffer));
}
