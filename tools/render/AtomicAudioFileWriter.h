// An audio file written block by block into a temporary sibling and moved onto its real name
// only by commit(): a failed or interrupted render leaves nothing behind, and an existing file
// of that name keeps its old contents.
#pragma once

#include "OutputFormat.h"
#include "SampleQuantiser.h"
#include "SoundFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class AtomicAudioFileWriter
{
public:
    // `frames` is how many frames will be written, which decides whether a WAV must be an RF64.
    AtomicAudioFileWriter (const juce::File& target, const OutputFormat& format, double sampleRate,
                           int numChannels, juce::int64 frames);

    void write (const juce::AudioBuffer<float>& block, int startSample, int numSamples);
    void commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<SoundFile> file;
    std::unique_ptr<SampleQuantiser> quantiser; // none for float samples
    std::vector<float> floats;
    std::vector<int> integers;
};
