#include "FileIdentity.h"

#include <filesystem>
#include <system_error>

namespace
{
// The path as the standard library reads it: from UTF-8 on every platform (on Windows a
// narrow string would be taken in the system's code page).
std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}
} // namespace

bool FileIdentity::same (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    // Device and file number on Linux, volume and file index on Windows; false when either
    // does not exist (an error is no identity).
    std::error_code error;
    return std::filesystem::equivalent (pathOf (a), pathOf (b), error) && !error;
}
