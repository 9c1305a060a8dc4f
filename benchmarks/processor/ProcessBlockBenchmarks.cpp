// Whole audio callbacks at 48 kHz, stereo and mono, as a host runs them, reported as the share
// of one core that real time needs ("core_share": 0.015 means 1.5 % of a core).
#include "Parameters.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;

void setParameter (OstrelBrevikAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A guitar-like input: a plucked 110 Hz note with a few harmonics, peaking near 0.5.
juce::AudioBuffer<float> pluckedNote()
{
    juce::AudioBuffer<float> input (2, 48000);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        const double w = juce::MathConstants<double>::twoPi * 110.0 * t;
        const double note = 0.3 * std::sin (w) + 0.15 * std::sin (2 * w) + 0.08 * std::sin (3 * w);
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, (float)(note * std::exp (-2.0 * t)));
    }
    return input;
}

// A processor prepared for the setting and the input it plays.
struct PreparedPedal
{
    OstrelBrevikAudioProcessor processor;
    juce::AudioBuffer<float> input = pluckedNote();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;

    PreparedPedal (int blockSize, int factor, int channels)
        : buffer (channels, blockSize)
    {
        setParameter (processor, ParamIDs::osEnable, factor > 1 ? 1.0f : 0.0f);
        setParameter (processor, ParamIDs::osX4, factor == 4 ? 1.0f : 0.0f);
        processor.setPlayConfigDetails (channels, channels, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void playBlock()
    {
        const int blockSize = buffer.getNumSamples();
        if (position + blockSize > input.getNumSamples())
            position = 0;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, input, ch, position, blockSize);
        position += blockSize;

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
};

void reportCoreShare (benchmark::State& state, int blockSize)
{
    state.counters["core_share"] = benchmark::Counter (
        blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// state.range(0): block size; state.range(1): oversampling factor 1, 2 or 4; state.range(2):
// channels, 1 (mono in and out) or 2.
void processBlockAtFactor (benchmark::State& state)
{
    const int blockSize = (int)state.range (0);
    PreparedPedal pedal (blockSize, (int)state.range (1), (int)state.range (2));

    for (auto _ : state)
        pedal.playBlock();

    reportCoreShare (state, blockSize);
}

// 512-frame stereo blocks at a factor (state.range(0)) with Tube Type off: the high tube
// and its post shaper after the tone control.
void processBlockHighTube (benchmark::State& state)
{
    PreparedPedal pedal (512, (int)state.range (0), 2);
    setParameter (pedal.processor, ParamIDs::tubeType, 0.0f);
    pedal.playBlock(); // the switch to the other model

    for (auto _ : state)
        pedal.playBlock();

    reportCoreShare (state, 512);
}

// 512-frame stereo blocks at a factor (state.range(0)) while Gain, Output and Tone turn all the
// time: a new target every other block, before the 20 ms ramps arrive, so the gains follow
// their ramps and the tone filter is redesigned sample by sample.
void processBlockKnobsTurning (benchmark::State& state)
{
    PreparedPedal pedal (512, (int)state.range (0), 2);
    int block = 0;

    for (auto _ : state)
    {
        if (block++ % 2 == 0)
        {
            const bool up = block % 4 == 1;
            setParameter (pedal.processor, ParamIDs::gain, up ? 12.0f : 6.0f);
            setParameter (pedal.processor, ParamIDs::out, up ? -6.0f : 0.0f);
            setParameter (pedal.processor, ParamIDs::tone, up ? 0.7f : 0.3f);
        }
        pedal.playBlock();
    }

    reportCoreShare (state, 512);
}

// A fixed number of 512-frame stereo blocks (state.range(1)) at a factor (state.range(0)), for
// counting instructions with `perf stat -e instructions`: two counts apart give one block's.
// Where perf has no hardware counters, scripts/compare-speed.sh --instructions counts per call.
void countedStereoBlocks (benchmark::State& state)
{
    PreparedPedal pedal (512, (int)state.range (0), 2);

    for (auto _ : state)
        for (int block = 0; block < state.range (1); ++block)
            pedal.playBlock();
}
} // namespace

BENCHMARK (processBlockAtFactor)
    ->ArgNames ({"block", "factor", "channels"})
    ->ArgsProduct ({{512, 64}, {1, 2, 4}, {2, 1}})
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (processBlockHighTube)->ArgName ("factor")->Arg (1)->Arg (4)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockKnobsTurning)->ArgName ("factor")->Arg (1)->Arg (4)->Unit (benchmark::kMicrosecond);

BENCHMARK (countedStereoBlocks)
    ->ArgNames ({"factor", "blocks"})
    ->ArgsProduct ({{1, 2, 4}, {200, 600}})
    ->Iterations (1);
