// An audio file opened through libsndfile, the library the renderer reads and writes every
// audio format with, closed when it goes.
#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

class SoundFile
{
public:
    // Opens the file for reading, or for writing with the format, rate and channels in `info`.
    // Whether that worked is isOpen(); if not, error() says why in libsndfile's words.
    SoundFile (const juce::File& file, int mode, SF_INFO info = {});
    ~SoundFile();

    SoundFile (const SoundFile&) = delete;
    SoundFile& operator= (const SoundFile&) = delete;

    bool isOpen() const { return handle != nullptr; }
    SNDFILE* get() const { return handle; }
    const SF_INFO& info() const { return details; }
    juce::String error() const;

    // Closes the file, writing what libsndfile keeps until then (a header's final sizes);
    // false if that failed.
    bool close();

    // Whether this build of libsndfile reads files of the format (a major format such as
    // SF_FORMAT_WAV with a subtype such as SF_FORMAT_PCM_24 or SF_FORMAT_OPUS): a build without
    // the Xiph or MPEG codecs lists none of their formats.
    static bool handles (int format);

    // What the format's samples are, as a user calls them: "24-bit", "64-bit float", "mu-law";
    // empty for a lossy codec (Vorbis, Opus, MPEG), which has no width of its own.
    static juce::String encodingName (int format);

    // The bytes one sample of the format takes in a file; 0 for a codec with no fixed size.
    static int bytesPerSample (int format);

    // libsndfile's own short name of a major format ("AU", of "AU (Sun/NeXT)").
    static juce::String containerName (int format);

private:
    SNDFILE* handle = nullptr;
    SF_INFO details;
    int openError = SF_ERR_NO_ERROR;
};
