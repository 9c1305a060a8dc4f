#include "Lv2Host.h"

Lv2Host::Lv2Host() = default;

std::unique_ptr<juce::PluginDescription> Lv2Host::find (const juce::String& bundlePath,
                                                        const juce::String& uri)
{
    const juce::File bundle (bundlePath);

    if (!juce::File::isAbsolutePath (bundlePath) || !bundle.isDirectory())
        return nullptr;

    // The LV2 world loads every bundle in the folders it is given: give it the folder
    // that holds this bundle, then pick the plug-in out by its URI.
    const auto uris = format.searchPathsForPlugins (
        juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);

    if (!uris.contains (uri))
        return nullptr;

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);

    if (found.isEmpty())
        return nullptr;

    return std::make_unique<juce::PluginDescription> (*found.getFirst());
}

std::unique_ptr<juce::AudioPluginInstance> Lv2Host::instantiate (const juce::String& bundlePath,
                                                                 const juce::String& uri, double sampleRate,
                                                                 int blockSize, juce::String& errorMessage)
{
    const auto description = find (bundlePath, uri);

    if (description == nullptr)
    {
        errorMessage = "no LV2 plug-in " + uri + " in " + bundlePath;
        return nullptr;
    }

    return format.createInstanceFromDescription (*description, sampleRate, blockSize, errorMessage);
}
