// Whole processor blocks fed denormal-range input, side by side with a normal guitar
// signal in the same run. A host hands the plug-in such values at the end of every
// fade-out or from a plug-in before it; if they reach the filters' arithmetic
// unflushed, each sample costs many times its normal price. The two rates should match.
#include "Parameters.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int inputBlocks = 64; // a varied stretch of input, replayed in turn

enum class Input
{
    guitar,
    denormal
};

juce::AudioBuffer<float> makeInput (Input kind)
{
    juce::AudioBuffer<float> input (2, blockSize * inputBlocks);
    juce::Random random (5);
    const auto smallestNormal = std::numeric_limits<float>::min();

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            if (kind == Input::guitar)
            {
                const auto w = 2.0 * juce::MathConstants<double>::pi * 196.0 * i / sampleRate;
                input.setSample (ch, i, (float)(0.3 * std::sin (w + ch) + 0.1 * std::sin (3.0 * w)));
            }
            else
            {
                // Values spread over the whole subnormal range, both signs.
                const auto magnitude = smallestNormal * std::pow (2.0f, -23.0f * random.nextFloat());
                input.setSample (ch, i, random.nextBool() ? magnitude : -magnitude);
            }
        }
    return input;
}

void processBlocks (benchmark::State& state, Input kind)
{
    OstrelBrevikAudioProcessor processor;
    if (state.range (0) > 1)
    {
        processor.apvts.getParameter (ParamIDs::osEnable)->setValueNotifyingHost (1.0f);
        processor.apvts.getParameter (ParamIDs::osX4)
            ->setValueNotifyingHost (state.range (0) == 4 ? 1.0f : 0.0f);
    }
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto input = makeInput (kind);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int next = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, next * blockSize, blockSize);
        next = (next + 1) % inputBlocks;

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // One stereo frame per item; the rate column then reads as frames per second, and
    // core_percent is the share of one core that real time at 48 kHz needs, in per cent
    // (the runner prints inverted rates with a seconds suffix: read "3.04s" as 3.04 %).
    state.SetItemsProcessed (state.iterations() * blockSize);
    const auto audioSeconds = (double)state.iterations() * blockSize / sampleRate;
    state.counters["core_percent"] =
        benchmark::Counter (audioSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void GuitarInput (benchmark::State& state)
{
    processBlocks (state, Input::guitar);
}

void DenormalInput (benchmark::State& state)
{
    processBlocks (state, Input::denormal);
}
} // namespace

// The argument is the oversampling factor: 1 (off), 2 or 4. Registered in pairs, so each
// denormal run follows its guitar run directly.
BENCHMARK (GuitarInput)->Arg (1);
BENCHMARK (DenormalInput)->Arg (1);
BENCHMARK (GuitarInput)->Arg (2);
BENCHMARK (DenormalInput)->Arg (2);
BENCHMARK (GuitarInput)->Arg (4);
BENCHMARK (DenormalInput)->Arg (4);
