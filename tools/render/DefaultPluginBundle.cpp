#include "DefaultPluginBundle.h"

namespace DefaultPluginBundle
{
juce::File find (const juce::File& renderer, const juce::String& installedFromBin, const juce::File& home,
                 const juce::File& builtBundle)
{
    const juce::File candidates[]{renderer.getParentDirectory().getChildFile (installedFromBin),
                                  home.getChildFile (".vst3").getChildFile (builtBundle.getFileName()),
                                  builtBundle};

    for (const auto& bundle : candidates)
        if (bundle.isDirectory())
            return bundle;

    return builtBundle;
}
} // namespace DefaultPluginBundle
