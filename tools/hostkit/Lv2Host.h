// Loads an LV2 plug-in the way a Linux DAW does: the host's LV2 world reads the bundle's
// manifest, and the plug-in is found there by its URI and instantiated.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class Lv2Host
{
public:
    Lv2Host();

    // The plug-in with this URI among those in the bundle folder; null if the bundle
    // does not declare it. The world also reads the bundles in any extra folders given
    // (a preset bundle's, say), as it would read them installed beside the plug-in.
    std::unique_ptr<juce::PluginDescription> find (const juce::String& bundlePath, const juce::String& uri,
                                                   const juce::StringArray& extraFolders = {});

    // Creates an instance of the plug-in with this URI, or null with a reason.
    std::unique_ptr<juce::AudioPluginInstance> instantiate (const juce::String& bundlePath,
                                                            const juce::String& uri, double sampleRate,
                                                            int blockSize, juce::String& errorMessage,
                                                            const juce::StringArray& extraFolders = {});

private:
    juce::LV2PluginFormat& lv2Format();

    std::unique_ptr<juce::LV2PluginFormat> format;
};
