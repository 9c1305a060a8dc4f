// The tube stage's cost per sample: the plain step-by-step form with the platform's maths, the
// stage's per-sample call and its block call, side by side in one run.
#include "../../tests/dsp/ReferenceTubePreamp.h"
#include "TubePreamp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 2048; // a 512-sample host block at four times the rate

std::vector<float> guitarLikeBlock()
{
    std::vector<float> block (blockSize);
    for (int i = 0; i < blockSize; ++i)
        block[static_cast<size_t> (i)] = 0.6f * std::sin (0.013f * i) + 0.2f * std::sin (0.101f * i);
    return block;
}

TubePreamp::Params pedalSettings()
{
    TubePreamp::Params p;
    p.drive = 0.5f;
    p.supply = 0.6f;
    p.outputLevel = 0.575f;
    p.temperatureC = 25.0f;
    return p;
}

void perSample (benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter (
        blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One call per sample, through the plain reference or the stage itself.
template <typename Tube>
void sampleBySample (benchmark::State& state)
{
    Tube tube;
    tube.prepare (2, 192000.0);
    const auto input = guitarLikeBlock();
    std::vector<float> out (blockSize);
    const auto p = pedalSettings();
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            out[static_cast<size_t> (i)] = tube.process (0, input[static_cast<size_t> (i)], p);
        benchmark::DoNotOptimize (out.data());
    }
    perSample (state);
}

void tubePlainReference (benchmark::State& state)
{
    sampleBySample<ReferenceTubePreamp> (state);
}

void tubeProcess (benchmark::State& state)
{
    sampleBySample<TubePreamp> (state);
}

void tubeProcessBlock (benchmark::State& state)
{
    TubePreamp tube;
    tube.prepare (2, 192000.0);
    const auto input = guitarLikeBlock();
    std::vector<float> work (blockSize);
    const auto p = pedalSettings();
    for (auto _ : state)
    {
        work = input;
        tube.processBlock (0, work.data(), blockSize, p);
        benchmark::DoNotOptimize (work.data());
    }
    perSample (state);
}
} // namespace

BENCHMARK (tubePlainReference);
BENCHMARK (tubeProcess);
BENCHMARK (tubeProcessBlock);
