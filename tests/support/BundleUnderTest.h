// Where the host-level tests find the plug-in bundle: the one this build made, unless
// OSTREL_VST3_BUNDLE names another (an installed copy, say).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

inline juce::String bundleUnderTest()
{
    return juce::SystemStats::getEnvironmentVariable ("OSTREL_VST3_BUNDLE", OSTREL_BUILT_VST3_BUNDLE);
}

// A hosted plug-in's parameter as a host lists it, found by its display name.
inline juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
