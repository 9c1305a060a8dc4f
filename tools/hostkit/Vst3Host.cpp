/*
 * Finds the plug-in classes in a VST3 bundle and creates instances of them. The path overload of
 * instantiate() runs scan(), takes the first description and passes it to the other overload, and
 * scan() sends the path through moduleToLoad() first.
 */
#include "Vst3Host.h"

Vst3Host::Vst3Host() = default;

juce::String Vst3Host::moduleToLoad (const juce::String& bundlePath)
{
#if JUCE_WINDOWS
    const juce::File bundle (bundlePath);
    const auto module = bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
    // A .vst3 that is a single file has no such inner module and keeps its own path.
    if (bundle.isDirectory() && module.existsAsFile())
        return module.getFullPathName();
#endif
    return bundlePath;
}

juce::OwnedArray<juce::PluginDescription> Vst3Host::scan (const juce::String& bundlePath)
{
    juce::OwnedArray<juce::PluginDescription> found;

    // The absolute-path test comes first because juce::File asserts on a relative path.
    if (juce::File::isAbsolutePath (bundlePath) && juce::File (bundlePath).exists())
        format.findAllTypesForFile (found, moduleToLoad (bundlePath));

    return found;
}

std::unique_ptr<juce::AudioPluginInstance> Vst3Host::instantiate (const juce::String& bundlePath,
                                                                  double sampleRate, int blockSize,
                                                                  juce::String& errorMessage)
{
    const auto found = scan (bundlePath);

    if (found.isEmpty())
    {
        errorMessage = "not a VST3 plug-in: " + bundlePath;
        return nullptr;
    }

    // found owns the description, so it stays valid until this call returns.
    return instantiate (*found.getFirst(), sampleRate, blockSize, errorMessage);
}

std::unique_ptr<juce::AudioPluginInstance> Vst3Host::instantiate (const juce::PluginDescription& description,
                                                                  double sampleRate, int blockSize,
                                                                  juce::String& errorMessage)
{
    return format.createInstanceFromDescription (description, sampleRate, blockSize, errorMessage);
}
