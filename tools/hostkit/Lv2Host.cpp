#include "Lv2Host.h"

#include <cstdlib>

Lv2Host::Lv2Host() = default;

juce::LV2PluginFormat& Lv2Host::lv2Format()
{
    if (format == nullptr)
    {
        // The framework's LV2 world always reads the user's ~/.lv2 first, and an installed
        // copy of a plug-in there would win over the bundle asked for. The world is built
        // with the home folder hidden, so it sees the system folders and the bundle's own.
        const juce::String home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        setenv ("HOME", "/nonexistent", 1);
        format = std::make_unique<juce::LV2PluginFormat>();
        setenv ("HOME", home.toRawUTF8(), 1);
    }
    return *format;
}

std::unique_ptr<juce::PluginDescription>
Lv2Host::find (const juce::String& bundlePath, const juce::String& uri, const juce::StringArray& extraFolders)
{
    const juce::File bundle (bundlePath);

    if (!juce::File::isAbsolutePath (bundlePath) || !bundle.isDirectory())
        return nullptr;

    // The LV2 world loads every bundle in the folders it is given: give it the folder
    // that holds this bundle, then pick the plug-in out by its URI.
    juce::FileSearchPath folders (bundle.getParentDirectory().getFullPathName());
    for (const auto& folder : extraFolders)
        folders.add (juce::File (folder));
    const auto uris = lv2Format().searchPathsForPlugins (folders, false);

    if (!uris.contains (uri))
        return nullptr;

    juce::OwnedArray<juce::PluginDescription> found;
    lv2Format().findAllTypesForFile (found, uri);

    if (found.isEmpty())
        return nullptr;

    return std::make_unique<juce::PluginDescription> (*found.getFirst());
}

std::unique_ptr<juce::AudioPluginInstance> Lv2Host::instantiate (const juce::String& bundlePath,
                                                                 const juce::String& uri, double sampleRate,
                                                                 int blockSize, juce::String& errorMessage,
                                                                 const juce::StringArray& extraFolders)
{
    const auto description = find (bundlePath, uri, extraFolders);

    if (description == nullptr)
    {
        errorMessage = "no LV2 plug-in " + uri + " in " + bundlePath;
        return nullptr;
    }

    return lv2Format().createInstanceFromDescription (*description, sampleRate, blockSize, errorMessage);
}
