// The version resource of every binary the product ships, read the way Windows' file
// properties and hosts read it: the project's version, its maker and its name.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace
{
struct ShippedBinary
{
    const char* what;
    const char* path;
};

const ShippedBinary shipped[]{{"VST3 plug-in", OSTREL_VST3_MODULE},
                              {"Standalone", OSTREL_STANDALONE_EXE},
                              {"renderer", OSTREL_RENDER_EXE}};

class VersionInfo
{
public:
    explicit VersionInfo (const char* path)
    {
        DWORD ignored = 0;
        data.resize (GetFileVersionInfoSizeA (path, &ignored));
        if (data.empty() || !GetFileVersionInfoA (path, 0, (DWORD)data.size(), data.data()))
            data.clear();
    }

    bool exists() const { return !data.empty(); }

    // A string of the first language the resource lists.
    std::string text (const char* key) const
    {
        struct Translation
        {
            WORD language, codePage;
        };
        Translation* translation = nullptr;
        UINT size = 0;
        if (!VerQueryValueA (data.data(), "\\VarFileInfo\\Translation", (void**)&translation, &size) ||
            size < sizeof (Translation))
            return {};

        char block[64];
        snprintf (block, sizeof block, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
                  translation->codePage, key);
        char* value = nullptr;
        return VerQueryValueA (data.data(), block, (void**)&value, &size) && size > 0 ? std::string (value)
                                                                                      : std::string();
    }

    // The numeric file version, as "major.minor.patch.build".
    std::string fileVersion() const
    {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT size = 0;
        if (!VerQueryValueA (data.data(), "\\", (void**)&fixed, &size) || size < sizeof (VS_FIXEDFILEINFO))
            return {};
        return std::to_string (HIWORD (fixed->dwFileVersionMS)) + "." +
               std::to_string (LOWORD (fixed->dwFileVersionMS)) + "." +
               std::to_string (HIWORD (fixed->dwFileVersionLS)) + "." +
               std::to_string (LOWORD (fixed->dwFileVersionLS));
    }

private:
    std::vector<char> data;
};
} // namespace

TEST (VersionResource, EveryShippedBinaryNamesTheProductItsMakerAndTheProjectVersion)
{
    for (const auto& binary : shipped)
    {
        SCOPED_TRACE (binary.what);
        const VersionInfo info (binary.path);
        ASSERT_TRUE (info.exists()) << binary.path;
        EXPECT_EQ (info.text ("ProductName"), "KolvaneTube");
        EXPECT_EQ (info.text ("CompanyName"), "Quillfen");
        EXPECT_EQ (info.text ("FileVersion"), OSTREL_PROJECT_VERSION);
        EXPECT_EQ (info.text ("ProductVersion"), OSTREL_PROJECT_VERSION);
        EXPECT_FALSE (info.text ("FileDescription").empty());
        EXPECT_EQ (info.fileVersion(), OSTREL_PROJECT_VERSION ".0");
    }
}
