// Where the host-level tests find the plug-in bundle: the one this build made, unless
// OSTREL_VST3_BUNDLE names another (an installed copy, say).
#pragma once

#include <juce_core/juce_core.h>

inline juce::String bundleUnderTest()
{
    return juce::SystemStats::getEnvironmentVariable ("OSTREL_VST3_BUNDLE", OSTREL_BUILT_VST3_BUNDLE);
}
