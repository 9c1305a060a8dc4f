#include "DefaultPluginBundle.h"

namespace DefaultPluginBundle
{
namespace
{
// The VST3 folders of the platform's hosts, most widely shared first; a folder whose
// environment variable is unset is left out.
juce::Array<juce::File> hostFolders()
{
#if JUCE_WINDOWS
    juce::Array<juce::File> folders;
    for (const auto& [variable, below] :
         {std::pair{"CommonProgramFiles", "VST3"}, std::pair{"LOCALAPPDATA", "Programs\\Common\\VST3"}})
    {
        const auto path = juce::SystemStats::getEnvironmentVariable (variable, {});
        if (juce::File::isAbsolutePath (path))
            folders.add (juce::File (path).getChildFile (below));
    }
    return folders;
#else
    return {juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3")};
#endif
}
} // namespace

juce::File runningRenderer()
{
#if JUCE_LINUX
    return juce::File ("/proc/self/exe").getLinkedTarget();
#else
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
#endif
}

juce::Array<juce::File> installedPlaces (const juce::File& renderer, const juce::String& installedFromBin,
                                         const juce::String& bundleName)
{
    juce::Array<juce::File> places{renderer.getParentDirectory().getChildFile (installedFromBin)};
    for (const auto& folder : hostFolders())
        places.add (folder.getChildFile (bundleName));
    return places;
}

juce::StringArray describePlaces (const juce::String& installedFromBin, const juce::String& bundleName)
{
#if JUCE_WINDOWS
    return {installedFromBin + " in this program's folder (as the zip",
            "unpacks), %CommonProgramFiles%\\VST3\\" + bundleName + " (where",
            "the installer puts it: C:\\Program Files\\Common Files\\VST3),",
            "%LOCALAPPDATA%\\Programs\\Common\\VST3\\" + bundleName + " (one",
            "user's own), then the one this program's build made"};
#else
    return {installedFromBin + " from this program's folder",
            "(/usr/lib/vst3 for /usr/bin), ~/.vst3/" + bundleName + ", then",
            "the one this program's build made"};
#endif
}

juce::File find (const juce::Array<juce::File>& places, const juce::File& builtBundle)
{
    for (const auto& bundle : places)
        if (bundle.isDirectory())
            return bundle;

    return builtBundle;
}
} // namespace DefaultPluginBundle
