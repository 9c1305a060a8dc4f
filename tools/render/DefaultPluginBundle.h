// Which VST3 bundle the renderer loads when no --plugin is given, and where it looks.
#pragma once

#include <juce_core/juce_core.h>

namespace DefaultPluginBundle
{
// The renderer's own file, however it was started. On Linux the framework's answer is the
// name it was run by, which for a command found through PATH is taken in the working folder,
// so the kernel is asked; on Windows the framework asks the system.
juce::File runningRenderer();

// Where an installed copy of the bundle named `bundleName` may lie, in the order they are
// tried. First the bundle installed beside the renderer: `installedFromBin` is its path from
// the renderer's folder (/usr/bin/kolvanetube-render finds /usr/lib/vst3/KolvaneTube.vst3,
// and so does an unpacked package or tarball; on Windows the portable zip keeps the bundle
// beside the program). Then where the platform's hosts look: on Linux the user's ~/.vst3; on
// Windows the system's VST3 folder (%CommonProgramFiles%\VST3, where the installer puts it),
// then the user's (%LOCALAPPDATA%\Programs\Common\VST3).
juce::Array<juce::File> installedPlaces (const juce::File& renderer, const juce::String& installedFromBin,
                                         const juce::String& bundleName);

// The places `installedPlaces` and `find` try, in their order, as the renderer's help names
// them on this platform: one line each, without indentation.
juce::StringArray describePlaces (const juce::String& installedFromBin, const juce::String& bundleName);

// The first of `places` that holds a bundle, else the bundle the build made. None existing,
// the build's, so the error names where a developer's build would have put it.
juce::File find (const juce::Array<juce::File>& places, const juce::File& builtBundle);
} // namespace DefaultPluginBundle
