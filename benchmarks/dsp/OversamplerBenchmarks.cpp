// Up- plus down-sampling cost per base-rate sample and channel: the vector loops, the scalar
// loops and the plain ring-buffer form, side by side in one run.
#include "../../tests/dsp/ReferenceOversampler.h"
#include "Oversampler.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using ostrel::FilterQuality;
using ostrel::Oversampler;
using ostrel::OversamplerKernel;
using ostrel::OversamplingFactor;

namespace
{
constexpr int blockSize = 512;
constexpr int numChannels = 2;

void perSampleAndChannel (benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter (
        blockSize * numChannels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void fillNoise (ostrel::compat::AudioBuffer<float>& buffer)
{
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.getWritePointer (ch)[i] = noise (random);
}

void upAndDown (benchmark::State& state, OversamplingFactor factor, OversamplerKernel kernel)
{
    Oversampler<float> oversampler;
    oversampler.setKernel (kernel);
    if (oversampler.getKernel() != kernel)
    {
        state.SkipWithError ("CPU lacks the instructions");
        return;
    }
    oversampler.prepare (numChannels, blockSize, factor, FilterQuality::standard);
    oversampler.reset();
    ostrel::compat::AudioBuffer<float> input, output;
    input.setSize (numChannels, blockSize);
    output.setSize (numChannels, blockSize);
    fillNoise (input);

    for (auto _ : state)
    {
        oversampler.upsample (input, blockSize);
        oversampler.downsample (output, blockSize);
        benchmark::DoNotOptimize (output.getWritePointer (0));
        benchmark::ClobberMemory();
    }
    perSampleAndChannel (state);
}

void upAndDownPlain (benchmark::State& state, OversamplingFactor factor)
{
    Oversampler<float> design;
    design.prepare (numChannels, blockSize, factor, FilterQuality::standard);
    const int L = static_cast<int> (factor);
    std::vector<ReferenceOversampler> channels (numChannels, ReferenceOversampler (design.getPrototype(), L));
    ostrel::compat::AudioBuffer<float> input;
    input.setSize (numChannels, blockSize);
    fillNoise (input);
    std::vector<float> up (static_cast<size_t> (L * blockSize)), out (blockSize);

    for (auto _ : state)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            channels[static_cast<size_t> (ch)].upsample (input.getReadPointer (ch), blockSize, up.data());
            channels[static_cast<size_t> (ch)].downsample (up.data(), blockSize, out.data());
        }
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    perSampleAndChannel (state);
}
} // namespace

BENCHMARK_CAPTURE (upAndDownPlain, x2_plain_reference, OversamplingFactor::x2);
BENCHMARK_CAPTURE (upAndDown, x2_scalar, OversamplingFactor::x2, OversamplerKernel::scalar);
BENCHMARK_CAPTURE (upAndDown, x2_avx2, OversamplingFactor::x2, OversamplerKernel::avx2Fma);
BENCHMARK_CAPTURE (upAndDown, x2_avx512, OversamplingFactor::x2, OversamplerKernel::avx512);
BENCHMARK_CAPTURE (upAndDownPlain, x4_plain_reference, OversamplingFactor::x4);
BENCHMARK_CAPTURE (upAndDown, x4_scalar, OversamplingFactor::x4, OversamplerKernel::scalar);
BENCHMARK_CAPTURE (upAndDown, x4_avx2, OversamplingFactor::x4, OversamplerKernel::avx2Fma);
BENCHMARK_CAPTURE (upAndDown, x4_avx512, OversamplingFactor::x4, OversamplerKernel::avx512);
