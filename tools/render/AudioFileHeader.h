// What an audio file's header says, read as each format's own documents lay it out and apart
// from libsndfile: what the file is, to name a file libsndfile cannot open; whether the file
// ends inside its header (a copy or download that stopped early); and how much audio a chunked
// header (WAV, RF64, Wave64, AIFF, CAF) promises, which such a copy still promises after part of
// its audio is gone (libsndfile reads what is there and keeps quiet about the rest).
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace AudioFileHeader
{
struct Facts
{
    // The format as users call it ("WAV", "AIFF-C", "Ogg Opus", "MP3", "M4A"); empty if the
    // file starts as no format the renderer knows.
    juce::String format;
    // What libsndfile must read to read such a file (its major format with a codec); 0 if
    // libsndfile reads no such files.
    int libsndfileFormat = 0;
    bool endsInsideHeader = false;
    // The bytes of audio data the header promises, where it gives a length.
    std::optional<juce::int64> dataBytes;
};

Facts read (const juce::File& file);
} // namespace AudioFileHeader
