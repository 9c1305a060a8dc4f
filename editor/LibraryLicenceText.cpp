#include "LibraryLicenceText.h"

namespace ostrel::editor
{
namespace
{
constexpr const char* dspLibraryHeading = "Ostrel (MIT)";

// Lines kept a little under 80 characters, so none of them wraps in the licence tab's width.
constexpr const char* dspLibraryLicence =
    "MIT License\n"
    "\n"
    "Copyright (c) 2026 Quillfen\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in\n"
    "all copies or substantial portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.";

constexpr const char* libsodiumNotFound = "libsodium license not found on system.";

bool looksLikeLicenceFile (const juce::File& file)
{
    const auto name = file.getFileName().toLowerCase();
    return name.contains ("license") || name.contains ("copying") || name.contains ("licence");
}

// The first licence-like file below a folder, in the order the walk meets them. Linked
// folders are followed, but never round a cycle, so a looping link cannot hang the window.
juce::File findLicenceFileIn (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        if (looksLikeLicenceFile (entry.getFile()))
            return entry.getFile();

    return {};
}

// The licence file a place stands for, or none: a folder is searched, a file is taken as is.
juce::File licenceFileAt (const juce::File& place)
{
    if (!place.exists())
        return {};

    return place.isDirectory() ? findLicenceFileIn (place) : place;
}
} // namespace

juce::Array<juce::File> libsodiumLicencePlaces()
{
#if JUCE_WINDOWS
    const auto systemDrive = juce::SystemStats::getEnvironmentVariable ("SystemDrive", "C:") + "\\";
    return {juce::File (systemDrive + "vcpkg\\installed\\x64-windows\\share\\libsodium"),
            juce::File (systemDrive + "msys64\\ucrt64\\share\\licenses\\libsodium"),
            juce::File (systemDrive + "msys64\\mingw64\\share\\licenses\\libsodium")};
#else
    return {juce::File ("/opt/homebrew/Cellar/libsodium"), juce::File ("/usr/local/Cellar/libsodium"),
            juce::File ("/opt/homebrew/share/licenses/libsodium"),
            juce::File ("/usr/local/share/licenses/libsodium"), juce::File ("/usr/share/doc/libsodium")};
#endif
}

juce::String buildLibrariesText (const juce::Array<juce::File>& libsodiumPlaces)
{
    juce::String text;
    text << dspLibraryHeading << "\n\n" << dspLibraryLicence << "\n\n";

    for (const auto& place : libsodiumPlaces)
    {
        const auto licenceFile = licenceFileAt (place);
        if (licenceFile == juce::File())
            continue;

        // A file that cannot be read still counts as found: its block is simply empty.
        text << "libsodium\n\n" << licenceFile.loadFileAsString() << "\n";
        return text;
    }

    text << libsodiumNotFound << "\n";
    return text;
}
} // namespace ostrel::editor
