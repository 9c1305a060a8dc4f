// Reading the renderer's input: any format and width libsndfile reads, resampled when
// asked; and the checks and the one way of writing its other files.
#pragma once

#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
    juce::String description;                   // the file and what it is: "take.wav (a 24-bit WAV)"
    std::optional<double> resampledFrom;        // the file's own rate, if it was converted
    std::optional<juce::int64> promisedSamples; // the header's length, when the file holds fewer
};

namespace AudioFiles
{
// Reads an audio file whole; throws RenderError if it is missing, empty, not audio, cut
// inside its header, in a format this build cannot read, or has more than two channels, saying
// what the file is ("a 64-bit float WAV", "an MP3, which this build cannot read"). A file cut
// short gives the samples it holds, with the length its header promised in promisedSamples; one
// that holds none of them is refused.
LoadedAudio read (const juce::File& file);

// The same audio at another rate (SampleRateConverter: the same duration, in time with the
// original), or exactly as it is if the rate matches. Throws RenderError if the converted
// audio would be too long to hold.
LoadedAudio resampled (const LoadedAudio& audio, double newRate);

// Throws RenderError unless a file could be written at this path.
void checkWritable (const juce::File& file);
} // namespace AudioFiles

// Writes a whole file to a temporary sibling, then renames it, as AtomicAudioFileWriter does.
void writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data);
