// Runs audio through a hosted plug-in the way a DAW's offline bounce does: the plug-in
// is prepared once with its settings in place, fed fixed-size blocks, and its reported
// latency can be taken off so the output lines up with the input.
#pragma once

#include "AtomicAudioFileWriter.h"
#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

struct SignalLevels
{
    float peak = 0.0f;
    double sumOfSquares = 0.0;
    long long samples = 0;

    void add (const juce::AudioBuffer<float>& buffer, int start, int count);
    juce::String describe() const; // "peak -10.0 dBFS, RMS -24.1 dBFS"
};

struct RenderReport
{
    int latencySamples = 0;
    int latencyAfterRender = 0;
    int outputChannels = 0;
    long long outputSamples = 0;
    SignalLevels input;
    SignalLevels output;
};

class OfflineRenderer
{
public:
    using Progress = std::function<void (double fractionDone)>;

    OfflineRenderer (juce::AudioPluginInstance& plugin, const RenderOptions& options);

    // Picks the bus layout for the input's channel count and prepares the plug-in at
    // the given rate, so that every parameter set before it is in force from the first
    // sample and the reported latency is the one that will apply.
    void prepare (int inputChannels, double sampleRate);

    int latencySamples() const;
    int outputChannels() const;

    // Processes the input into the writer; throws RenderError if writing fails.
    RenderReport render (const juce::AudioBuffer<float>& input, AtomicAudioFileWriter& writer,
                         const Progress& progress);

private:
    void chooseLayout (int inputChannels);
    void processOneBlock (juce::AudioBuffer<float>& block, int numSamples);

    juce::AudioPluginInstance& plugin;
    const RenderOptions& options;
    juce::MidiBuffer noMidi;
};
