// What the renderer writes into one output file: WAV or FLAC, by the file's extension, and the
// samples --format asks for (32-bit float by default in a WAV, 24-bit in a FLAC, which holds
// integers only).
#pragma once

#include "RenderOptions.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

class OutputFormat
{
public:
    // The format for a file named `file`, given as `option` (-o, --dry-output). Throws
    // RenderError for an extension the renderer does not write, or samples the format cannot
    // hold, before anything is rendered: a file is never written as something its name is not.
    static OutputFormat forFile (const juce::File& file, std::optional<OutputEncoding> requested,
                                 const std::string& option);

    // libsndfile's format for a file of `frames` frames of `channels` channels. A float WAV has
    // the extensible `fmt ` chunk and a `fact` chunk, a 24-bit one the extensible chunk (more
    // than 16 bits), a 16-bit mono or stereo one the plain PCM chunk that every reader takes. A
    // WAV whose audio would pass the 4 GB its sizes can count is written as RF64; FLAC holds
    // more samples than the renderer can (2^36 a channel).
    int libsndfileFormat (juce::int64 frames, int channels) const;

    // As the renderer reports it wrote the file: "32-bit float WAV", "16-bit FLAC with TPDF dither".
    juce::String describe (juce::int64 frames, int channels) const;

    OutputEncoding encoding() const { return samples; }

private:
    OutputFormat (bool isFlac, OutputEncoding encoding);

    bool flac;
    OutputEncoding samples;
};
