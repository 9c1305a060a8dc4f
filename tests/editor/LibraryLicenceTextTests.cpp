// The "Library Licenses" text: the DSP library's MIT licence, then the libsodium licence found
// by searching a list of places, pointed here at temporary folders instead of the system's.
#include "LibraryLicenceText.h"

#include <gtest/gtest.h>

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace
{
constexpr const char* notFoundLine = "libsodium license not found on system.\n";

juce::String libsodiumBlock (const juce::String& licence)
{
    return "libsodium\n\n" + licence + "\n";
}

class LicenceSearch : public ::testing::Test
{
protected:
    LicenceSearch()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("ostrel-licence-search-" + juce::Uuid().toString()))
    {
        root.createDirectory();
    }
    ~LicenceSearch() override { root.deleteRecursively (false); }

    juce::File write (const juce::String& relativePath, const juce::String& text)
    {
        auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    juce::File folder (const juce::String& relativePath)
    {
        auto dir = root.getChildFile (relativePath);
        dir.createDirectory();
        return dir;
    }

    static juce::String mitPart (const juce::String& text)
    {
        return text.upToLastOccurrenceOf ("SOFTWARE.", true, false);
    }

    juce::File root;
};
} // namespace

TEST_F (LicenceSearch, StartsWithTheDspLibraryMitLicenceInLinesOfAtMost80)
{
    const auto text = ostrel::editor::buildLibrariesText ({});
    EXPECT_TRUE (text.startsWith ("Ostrel (MIT)\n\nMIT License\n\nCopyright (c) "));
    EXPECT_TRUE (
        text.contains ("\n\nPermission is hereby granted, free of charge, to any person obtaining a copy\n"));
    EXPECT_TRUE (text.contains (
        "\n\nThe above copyright notice and this permission notice shall be included in\nall copies"));
    EXPECT_TRUE (
        text.contains ("\n\nTHE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"));

    juce::StringArray lines;
    lines.addLines (mitPart (text));
    EXPECT_GE (lines.size(), 20);
    for (const auto& line : lines)
        EXPECT_LE (line.length(), 80) << line;
}

TEST_F (LicenceSearch, NothingFoundGivesTheFallbackLine)
{
    folder ("empty");
    write ("notes/README", "not a licence");
    const auto text = ostrel::editor::buildLibrariesText (
        {root.getChildFile ("missing"), root.getChildFile ("empty"), root.getChildFile ("notes")});

    EXPECT_EQ (text, mitPart (text) + "\n\n" + notFoundLine);
    EXPECT_FALSE (text.contains ("not a licence"));
}

TEST_F (LicenceSearch, AVersionFolderLicenceIsFoundWhateverItsCaseAndLaterPlacesAreSkipped)
{
    write ("Cellar/libsodium/1.0.20/README.md", "read me");
    write ("Cellar/libsodium/1.0.20/LICENSE", "ISC licence of the first place");
    write ("later/COPYING", "licence of a later place");

    const auto text = ostrel::editor::buildLibrariesText (
        {root.getChildFile ("nowhere"), root.getChildFile ("Cellar/libsodium"), root.getChildFile ("later")});

    EXPECT_EQ (text, mitPart (text) + "\n\n" + libsodiumBlock ("ISC licence of the first place"));
    EXPECT_FALSE (text.contains ("later place"));
    EXPECT_FALSE (text.contains (notFoundLine));
}

TEST_F (LicenceSearch, APlainFileIsUsedWhateverItsName)
{
    folder ("no-licence-here");
    const auto file = write ("notes.txt", "the licence, under another name");
    const auto text = ostrel::editor::buildLibrariesText ({root.getChildFile ("no-licence-here"), file});
    EXPECT_TRUE (text.endsWith ("SOFTWARE.\n\n" + libsodiumBlock ("the licence, under another name")));
}

// A licence file that the search lists but cannot read, for as long as it lives. On Linux a
// link to nothing, which not even root can open; on Windows a file another handle holds open
// without sharing it.
class UnreadableFile
{
public:
    explicit UnreadableFile (const juce::File& file)
    {
#if JUCE_WINDOWS
        file.replaceWithText ("held");
        handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        made = handle != INVALID_HANDLE_VALUE;
#else
        made = file.getSiblingFile ("nonexistent-licence-target").createSymbolicLink (file, false);
#endif
    }
    ~UnreadableFile()
    {
#if JUCE_WINDOWS
        if (made)
            CloseHandle (handle);
#endif
    }
    bool made = false;

private:
#if JUCE_WINDOWS
    HANDLE handle = INVALID_HANDLE_VALUE;
#endif
};

TEST_F (LicenceSearch, AMatchThatCannotBeReadGivesAnEmptyBlock)
{
    const auto dir = folder ("share/doc/libsodium");
    const UnreadableFile licence (dir.getChildFile ("LICENSE"));
    ASSERT_TRUE (licence.made);
    write ("fallback/COPYING", "should not be reached");

    const auto text = ostrel::editor::buildLibrariesText ({dir, root.getChildFile ("fallback")});
    EXPECT_EQ (text, mitPart (text) + "\n\n" + libsodiumBlock (""));
}

struct NameCase
{
    const char* path;
    bool found;
};

class LicenceFileName : public LicenceSearch, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P (LicenceFileName, IsRecognisedBelowTheFolder)
{
    write (juce::String ("pkg/") + GetParam().path, "licence text");
    const auto text = ostrel::editor::buildLibrariesText ({root.getChildFile ("pkg")});
    EXPECT_EQ (text.endsWith (libsodiumBlock ("licence text")), GetParam().found) << GetParam().path;
    EXPECT_EQ (text.endsWith (notFoundLine), !GetParam().found) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P (Names, LicenceFileName,
                          ::testing::Values (NameCase{"LICENSE", true}, NameCase{"1.0.18/License.md", true},
                                             NameCase{"share/COPYING", true},
                                             NameCase{"deep/er/still/licence.txt", true},
                                             NameCase{".hidden/.LICENCE", true}, NameCase{"AUTHORS", false},
                                             NameCase{"lic", false}, NameCase{"copy", false}));

// Links are made by anyone on Linux; on Windows only with administrator rights or developer
// mode, and wine makes none, so the loop is checked where the tests can make it.
#if !JUCE_WINDOWS
TEST_F (LicenceSearch, ALinkLoopInAFolderDoesNotHangTheSearch)
{
    // Two links back to the folder itself: followed blindly, the walk would branch in two at
    // every level until the system's link limit, far too long for a window to wait.
    const auto dir = folder ("looped");
    for (const auto* name : {"again", "and-again"})
        ASSERT_TRUE (dir.createSymbolicLink (dir.getChildFile (name), false));
    const auto text = ostrel::editor::buildLibrariesText ({dir});
    EXPECT_TRUE (text.endsWith (notFoundLine));
}
#endif

TEST (LibsodiumLicencePlaces, AreThePlatformsKnownPlacesInOrder)
{
#if JUCE_WINDOWS
    const auto drive = juce::SystemStats::getEnvironmentVariable ("SystemDrive", "C:");
    const juce::StringArray expected{drive + "\\vcpkg\\installed\\x64-windows\\share\\libsodium",
                                     drive + "\\msys64\\ucrt64\\share\\licenses\\libsodium",
                                     drive + "\\msys64\\mingw64\\share\\licenses\\libsodium"};
#else
    const juce::StringArray expected{"/opt/homebrew/Cellar/libsodium", "/usr/local/Cellar/libsodium",
                                     "/opt/homebrew/share/licenses/libsodium",
                                     "/usr/local/share/licenses/libsodium", "/usr/share/doc/libsodium"};
#endif
    juce::StringArray places;
    for (const auto& place : ostrel::editor::libsodiumLicencePlaces())
        places.add (place.getFullPathName());
    EXPECT_EQ (places, expected);
}
