#include "OfflineRenderer.h"

#include <cmath>

void SignalLevels::add (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch, start);

        for (int i = 0; i < count; ++i)
        {
            peak = std::max (peak, std::abs (data[i]));
            sumOfSquares += static_cast<double> (data[i]) * data[i];
        }
    }

    samples += static_cast<long long> (count) * buffer.getNumChannels();
}

juce::String SignalLevels::describe() const
{
    const auto toDb = [] (double linear)
    { return linear > 0.0 ? juce::String (20.0 * std::log10 (linear), 1) : juce::String ("-inf"); };
    const auto rms = samples > 0 ? std::sqrt (sumOfSquares / static_cast<double> (samples)) : 0.0;
    return "peak " + toDb (peak) + " dBFS, RMS " + toDb (rms) + " dBFS";
}

OfflineRenderer::OfflineRenderer (juce::AudioPluginInstance& p, const RenderOptions& o)
    : plugin (p)
    , options (o)
{
}

void OfflineRenderer::chooseLayout (int inputChannels)
{
    // Run the plug-in with as many channels as the input has, if it accepts that;
    // otherwise in its own default layout, the input spread over its inputs.
    auto layout = plugin.getBusesLayout();
    const auto wanted = juce::AudioChannelSet::canonicalChannelSet (inputChannels);

    if (!layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = wanted;
    if (!layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = wanted;

    if (plugin.checkBusesLayoutSupported (layout))
        plugin.setBusesLayout (layout);
}

void OfflineRenderer::prepare (int inputChannels, double sampleRate)
{
    chooseLayout (inputChannels);
    plugin.setNonRealtime (true);
    plugin.setPlayHead (nullptr);

    // Parameter values set through a VST3 host travel to the plug-in with the next
    // processing call. One empty call delivers them; preparing again afterwards starts
    // the render from a freshly prepared plug-in that already has them (and so reports
    // the latency they imply, e.g. of oversampling).
    plugin.prepareToPlay (sampleRate, options.blockSize);
    juce::AudioBuffer<float> empty (
        std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 0);
    plugin.processBlock (empty, noMidi);
    plugin.releaseResources();
    plugin.prepareToPlay (sampleRate, options.blockSize);
}

int OfflineRenderer::latencySamples() const
{
    return std::max (0, plugin.getLatencySamples());
}

int OfflineRenderer::outputChannels() const
{
    return std::max (1, plugin.getMainBusNumOutputChannels());
}

void OfflineRenderer::processOneBlock (juce::AudioBuffer<float>& block, int numSamples)
{
    if (numSamples == block.getNumSamples())
    {
        plugin.processBlock (block, noMidi);
        return;
    }

    // The last, shorter block: the same channels, fewer samples, no reallocation.
    juce::AudioBuffer<float> shorter (block.getArrayOfWritePointers(), block.getNumChannels(), numSamples);
    plugin.processBlock (shorter, noMidi);
}

RenderReport OfflineRenderer::render (const juce::AudioBuffer<float>& input, AtomicAudioFileWriter& writer,
                                      const Progress& progress)
{
    RenderReport report;
    report.latencySamples = latencySamples();
    report.outputChannels = outputChannels();

    const auto inputLength = input.getNumSamples();
    const auto inputChannels = input.getNumChannels();
    const auto skip = options.compensateLatency ? report.latencySamples : 0;
    // With compensation the plug-in is fed its latency's worth of silence past the end,
    // so the output keeps the input's length once the delay is taken off the front.
    const auto totalToProcess = static_cast<long long> (inputLength) + skip;

    const auto bufferChannels =
        std::max ({plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 1});
    juce::AudioBuffer<float> block (bufferChannels, options.blockSize);
    const auto pluginInputs = plugin.getTotalNumInputChannels();

    report.input.add (input, 0, inputLength);

    long long processed = 0;
    long long toDrop = skip;

    while (processed < totalToProcess)
    {
        // The input goes in the same blocks with or without compensation, the silence
        // after it in blocks of its own: a plug-in whose output depends on how its input
        // is cut into blocks then gives the same samples both ways, only shifted.
        const auto blockEnd = processed < inputLength ? static_cast<long long> (inputLength) : totalToProcess;
        const auto n = static_cast<int> (std::min<long long> (options.blockSize, blockEnd - processed));
        block.clear();

        // Fill the plug-in's inputs from the input, its channels repeated if it has more.
        const auto available = static_cast<int> (std::clamp<long long> (inputLength - processed, 0, n));
        for (int ch = 0; ch < pluginInputs && available > 0; ++ch)
            block.copyFrom (ch, 0, input, ch % inputChannels, static_cast<int> (processed), available);

        processOneBlock (block, n);

        const auto dropHere = static_cast<int> (std::min<long long> (toDrop, n));
        toDrop -= dropHere;

        if (n > dropHere)
        {
            juce::AudioBuffer<float> outputs (block.getArrayOfWritePointers(), report.outputChannels, n);
            writer.write (outputs, dropHere, n - dropHere);
            report.output.add (outputs, dropHere, n - dropHere);
            report.outputSamples += n - dropHere;
        }

        processed += n;

        if (progress)
            progress (static_cast<double> (processed) / static_cast<double> (totalToProcess));
    }

    report.latencyAfterRender = latencySamples();
    return report;
}
