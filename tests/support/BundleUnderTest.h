// Where the host-level tests find the plug-in bundles: the ones this build made, unless
// OSTREL_VST3_BUNDLE or OSTREL_LV2_BUNDLE names another (an installed or unpacked copy).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

inline juce::String bundleUnderTest()
{
    return juce::SystemStats::getEnvironmentVariable ("OSTREL_VST3_BUNDLE", OSTREL_BUILT_VST3_BUNDLE);
}

#ifdef OSTREL_BUILT_LV2_BUNDLE
inline juce::String lv2BundleUnderTest()
{
    return juce::SystemStats::getEnvironmentVariable ("OSTREL_LV2_BUNDLE", OSTREL_BUILT_LV2_BUNDLE);
}
#endif

// A hosted plug-in's parameter as a host lists it, found by its display name.
inline juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

// Plays a 220 Hz sine at 0.3 through a hosted plug-in, stereo, for some blocks; returns the
// loudest output sample of channel 0, or NaN once any output sample is not finite.
inline float playSineThrough (juce::AudioProcessor& plugin, double sampleRate, int blockSize, int numBlocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const double increment = juce::MathConstants<double>::twoPi * 220.0 / sampleRate;
    double phase = 0.0;
    float loudest = 0.0f;

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i, phase += increment)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float)(0.3 * std::sin (phase)));

        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite (buffer.getSample (ch, i)))
                    return std::numeric_limits<float>::quiet_NaN();

        loudest = std::max (loudest, buffer.getMagnitude (0, 0, blockSize));
    }
    return loudest;
}
