// Reading the renderer's input and writing its results: any format the framework
// reads, resampled when asked, and WAV files that appear only when they are complete.
#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 48000.0;
    juce::String description;
    std::optional<double> resampledFrom;        // the file's own rate, if it was converted
    std::optional<juce::int64> promisedSamples; // the header's length, when the file holds fewer
};

namespace AudioFiles
{
// Reads a WAV, AIFF or FLAC file whole; throws RenderError if it is missing,
// unreadable, empty or has more than two channels. A file cut short gives the samples it
// holds, with the length its header promised in promisedSamples; one that holds none of
// them is refused.
LoadedAudio read (const juce::File& file);

// The same audio at another rate (SampleRateConverter: the same duration, in time with the
// original), or exactly as it is if the rate matches. Throws RenderError if the converted
// audio would be too long to hold.
LoadedAudio resampled (const LoadedAudio& audio, double newRate);

// Throws RenderError unless a file could be written at this path.
void checkWritable (const juce::File& file);
} // namespace AudioFiles

// A WAV file written block by block into a temporary sibling and moved onto its real
// name only by commit(): a failed or interrupted render leaves nothing behind, and an
// existing file of that name keeps its old contents.
class AtomicWavWriter
{
public:
    AtomicWavWriter (const juce::File& target, double sampleRate, int numChannels, OutputEncoding encoding);
    ~AtomicWavWriter();

    void write (const juce::AudioBuffer<float>& block, int startSample, int numSamples);
    void commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// Writes a whole file the same way: to a temporary sibling, then renamed.
void writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data);
