// The licence texts the plug-in credits in its info overlay: its own DSP library's MIT
// licence, and libsodium's licence as found on the user's system.
#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::editor
{
// The places a libsodium licence is looked for, in the order they are tried. On Linux and
// macOS: Homebrew's cellars on Apple silicon and Intel, their licence folders, and Debian's
// documentation. On Windows, on the system drive: vcpkg's default tree, then MSYS2's UCRT64
// and MINGW64 licence folders.
juce::Array<juce::File> libsodiumLicencePlaces();

// The whole text of the "Library Licenses" tab: the DSP library's heading and MIT licence,
// then the first libsodium licence found in `libsodiumPlaces`, or a line saying none was found.
// A place that is a folder is searched through, subfolders and hidden files included, for the
// first file whose name holds "license", "copying" or "licence" in any case; a place that is a
// file is taken whatever its name.
juce::String buildLibrariesText (const juce::Array<juce::File>& libsodiumPlaces);
} // namespace ostrel::editor
