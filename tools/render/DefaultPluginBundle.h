// Which VST3 bundle the renderer loads when no --plugin is given.
#pragma once

#include <juce_core/juce_core.h>

namespace DefaultPluginBundle
{
// The first that exists of: the bundle installed beside the renderer (installedFromBin,
// relative to the renderer's folder: /usr/bin/kolvanetube-render finds
// /usr/lib/vst3/KolvaneTube.vst3, and so does an unpacked package or tarball), the
// user's ~/.vst3 copy, the bundle the build made. None existing, the build's, so the
// error names where a developer's build would have put it.
juce::File find (const juce::File& renderer, const juce::String& installedFromBin, const juce::File& home,
                 const juce::File& builtBundle);
} // namespace DefaultPluginBundle
