#include "SoundFile.h"

namespace
{
// The file by its full path in the platform's own form: on Windows as UTF-16, which reaches
// every name (a narrow path would be read in the system's code page), elsewhere as UTF-8.
SNDFILE* open (const juce::File& file, int mode, SF_INFO& info)
{
#if JUCE_WINDOWS
    return sf_wchar_open (file.getFullPathName().toWideCharPointer(), mode, &info);
#else
    return sf_open (file.getFullPathName().toRawUTF8(), mode, &info);
#endif
}

bool listed (int countCommand, int entryCommand, int format)
{
    int count = 0;
    sf_command (nullptr, countCommand, &count, sizeof count);
    for (int i = 0; i < count; ++i)
    {
        SF_FORMAT_INFO entry{};
        entry.format = i;
        if (sf_command (nullptr, entryCommand, &entry, sizeof entry) == 0 && entry.format == format)
            return true;
    }
    return false;
}

juce::String libsndfileName (int format)
{
    SF_FORMAT_INFO entry{};
    entry.format = format;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &entry, sizeof entry) != 0 || entry.name == nullptr)
        return {};
    return juce::String::fromUTF8 (entry.name);
}
} // namespace

SoundFile::SoundFile (const juce::File& file, int mode, SF_INFO info)
    : details (info)
{
    handle = open (file, mode, details);
    if (handle == nullptr)
        openError = sf_error (nullptr);
}

SoundFile::~SoundFile()
{
    close();
}

juce::String SoundFile::error() const
{
    return juce::String::fromUTF8 (handle != nullptr ? sf_strerror (handle) : sf_error_number (openError));
}

bool SoundFile::close()
{
    if (handle == nullptr)
        return true;
    const auto result = sf_close (handle);
    handle = nullptr;
    return result == 0;
}

bool SoundFile::handles (int format)
{
    return listed (SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR, format & SF_FORMAT_TYPEMASK) &&
           listed (SFC_GET_FORMAT_SUBTYPE_COUNT, SFC_GET_FORMAT_SUBTYPE, format & SF_FORMAT_SUBMASK);
}

juce::String SoundFile::encodingName (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return "8-bit";
        case SF_FORMAT_PCM_16:
            return "16-bit";
        case SF_FORMAT_PCM_24:
            return "24-bit";
        case SF_FORMAT_PCM_32:
            return "32-bit";
        case SF_FORMAT_FLOAT:
            return "32-bit float";
        case SF_FORMAT_DOUBLE:
            return "64-bit float";
        case SF_FORMAT_ULAW:
            return "mu-law";
        case SF_FORMAT_ALAW:
            return "A-law";
        case SF_FORMAT_ALAC_16:
            return "16-bit ALAC";
        case SF_FORMAT_ALAC_20:
            return "20-bit ALAC";
        case SF_FORMAT_ALAC_24:
            return "24-bit ALAC";
        case SF_FORMAT_ALAC_32:
            return "32-bit ALAC";
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return {};
        default:
            return libsndfileName (format & SF_FORMAT_SUBMASK);
    }
}

int SoundFile::bytesPerSample (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

juce::String SoundFile::containerName (int format)
{
    return libsndfileName (format & SF_FORMAT_TYPEMASK).upToFirstOccurrenceOf (" (", false, false);
}
