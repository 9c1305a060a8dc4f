// Loads a VST3 bundle the way a DAW does: scan the file for its classes, then
// instantiate one of them and prepare it for playback.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class Vst3Host
{
public:
    Vst3Host();

    // The plug-in classes the bundle declares; empty if it is not a loadable VST3.
    juce::OwnedArray<juce::PluginDescription> scan (const juce::String& bundlePath);

    // The file the framework's hosting loads for a bundle. On Linux the bundle folder itself;
    // on Windows the framework hands the path to LoadLibrary, so a bundle folder is replaced
    // by its module, Contents/x86_64-win/<name>.vst3, as Windows hosts do. Any other path is
    // left as it is.
    static juce::String moduleToLoad (const juce::String& bundlePath);

    // Creates an instance of the first class of the bundle, or null with a reason.
    std::unique_ptr<juce::AudioPluginInstance> instantiate (const juce::String& bundlePath, double sampleRate,
                                                            int blockSize, juce::String& errorMessage);

    std::unique_ptr<juce::AudioPluginInstance> instantiate (const juce::PluginDescription& description,
                                                            double sampleRate, int blockSize,
                                                            juce::String& errorMessage);

private:
    juce::VST3PluginFormat format;
};
