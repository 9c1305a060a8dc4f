#include "Lv2Host.h"

namespace
{
// Set while a host makes its LV2 world on this thread.
thread_local bool makingWorld = false;
} // namespace

// The framework's LV2 world loads every bundle in ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2
// as it is made, and where two bundles declare one plug-in the first loaded wins: an installed
// copy (the package's, the user's) would take the place of the bundle under test. The linker
// sends the framework's call here (--wrap, see CMakeLists.txt), and while this host makes its
// world the call loads nothing: the world sees only the folders the host later names.
extern "C" void __real_lilv_world_load_all (void* world);
extern "C" void __wrap_lilv_world_load_all (void* world)
{
    if (!makingWorld)
        __real_lilv_world_load_all (world);
}

Lv2Host::Lv2Host() = default;

juce::LV2PluginFormat& Lv2Host::lv2Format()
{
    if (format == nullptr)
    {
        makingWorld = true;
        format = std::make_unique<juce::LV2PluginFormat>();
        makingWorld = false;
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
