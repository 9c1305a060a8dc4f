// The input section (input buffer, supply sag, high-pass) and the tone filter, each beside
// its plain form: the platform's tanh, the sag's exponentials on every call, one call per
// sample. Every figure is in ns per sample and channel ("ns_per_sample"), on stereo blocks
// of 512 frames.
#include "../../tests/dsp/InputSectionReferences.h"
#include "InputBuffer.h"
#include "PowerSupplySag.h"
#include "RcHighPass.h"
#include "ToneFilter.h"
#include "TubeMath.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int channels = 2;
constexpr int frames = 512;
constexpr int samplesPerBlock = channels * frames;

// A plucked-string-like test signal around full scale, different on each channel.
std::array<std::vector<float>, channels> makeGuitarSignal()
{
    std::array<std::vector<float>, channels> signal;

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            signal[ch].push_back (
                static_cast<float> (0.6 * std::sin (2.0 * 3.14159265 * (110.0 + 55.0 * ch) * t) +
                                    0.3 * std::sin (2.0 * 3.14159265 * 330.0 * t)));
        }

    return signal;
}

void reportPerSample (benchmark::State& state, int samplesPerIteration)
{
    state.counters["ns_per_sample"] =
        benchmark::Counter (samplesPerIteration * 1e-9,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

reference::PlainSag::Settings plainOf (const PowerSupplySag::Settings& s)
{
    return {s.attackMs,         s.releaseMs,         s.idleCurrentMa, s.peakCurrentMa,
            s.supplyResistance, s.filterCapacitance, s.sagDepth};
}

void prepareAt80Hz (RcHighPass (&highPass)[channels])
{
    for (auto& section : highPass)
    {
        section.prepare (rate);
        section.setCutoff (80.0);
    }
}

// --- Building blocks -------------------------------------------------------------------

// A tanh over the soft clip's working range, value by value.
template <typename Tanh>
void tanhOverRange (benchmark::State& state, Tanh tanhOf)
{
    std::vector<double> values (samplesPerBlock);

    for (int i = 0; i < samplesPerBlock; ++i)
        values[i] = -3.0 + 6.0 * i / samplesPerBlock;

    for (auto _ : state)
    {
        double sum = 0.0;

        for (double v : values)
            sum += tanhOf (v);

        benchmark::DoNotOptimize (sum);
    }

    reportPerSample (state, samplesPerBlock);
}
BENCHMARK_CAPTURE (tanhOverRange, library, [] (double x) { return std::tanh (x); });
BENCHMARK_CAPTURE (tanhOverRange, fast, [] (double x) { return ostrel::tubemath::tanh (x); });

// Two deviates per sample, as the input buffer draws them.
void BM_NoiseDeviatePairs (benchmark::State& state)
{
    ostrel::MinStdRandom engine (42);
    ostrel::PolarGaussian gaussian;
    std::vector<double> deviates (2 * samplesPerBlock);

    for (auto _ : state)
    {
        gaussian.fill (engine, deviates.data(), static_cast<int> (deviates.size()));
        benchmark::DoNotOptimize (deviates.data());
    }

    reportPerSample (state, samplesPerBlock);
}
BENCHMARK (BM_NoiseDeviatePairs);

// --- Input buffer ----------------------------------------------------------------------

// One call per sample and channel, in frame order, through the plain reference or the buffer.
template <typename Buffer>
void inputBufferSampleBySample (benchmark::State& state)
{
    const auto signal = makeGuitarSignal();
    Buffer buffer;
    buffer.prepare (rate, channels);
    buffer.setLineMode (false);
    float sink = 0.0f;

    for (auto _ : state)
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
                sink += buffer.processSample (ch, signal[ch][i]);

    benchmark::DoNotOptimize (sink);
    reportPerSample (state, samplesPerBlock);
}

void BM_InputBuffer_PlainReference (benchmark::State& state)
{
    inputBufferSampleBySample<reference::PlainInputBuffer> (state);
}
BENCHMARK (BM_InputBuffer_PlainReference);

void BM_InputBuffer_ProcessSample (benchmark::State& state)
{
    inputBufferSampleBySample<InputBuffer> (state);
}
BENCHMARK (BM_InputBuffer_ProcessSample);

void BM_InputBuffer_ProcessBlock (benchmark::State& state)
{
    const auto signal = makeGuitarSignal();
    auto audio = signal;
    float* pointers[channels] = {audio[0].data(), audio[1].data()};
    InputBuffer buffer;
    buffer.prepare (rate, channels);
    buffer.setLineMode (false);

    for (auto _ : state)
    {
        audio = signal;
        buffer.processBlock (pointers, channels, frames);
        benchmark::DoNotOptimize (audio[0].data());
    }

    reportPerSample (state, samplesPerBlock);
}
BENCHMARK (BM_InputBuffer_ProcessBlock);

// --- Supply sag: the formula with its exponentials against the cached coefficients -----
// The supply switches every block, as a host automating the 300 V switch would make it.

template <typename Sag, typename Settings>
void sagSwitchingEveryBlock (benchmark::State& state, const Settings& standard, const Settings& highVoltage)
{
    const auto signal = makeGuitarSignal();
    Sag sag;
    sag.prepare (rate, channels);
    const Settings* const sets[] = {&standard, &highVoltage};
    int block = 0;
    float sink = 0.0f;

    for (auto _ : state)
    {
        const auto& settings = *sets[block++ % 2];

        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
                sink += sag.computeFactor (ch, std::abs (signal[ch][i]), settings);
    }

    benchmark::DoNotOptimize (sink);
    reportPerSample (state, samplesPerBlock);
}

void BM_Sag_UncachedFormula (benchmark::State& state)
{
    sagSwitchingEveryBlock<reference::PlainSag> (state, plainOf (PowerSupplySag::standardSupply),
                                                 plainOf (PowerSupplySag::highVoltageSupply));
}
BENCHMARK (BM_Sag_UncachedFormula);

void BM_Sag_Cached (benchmark::State& state)
{
    sagSwitchingEveryBlock<PowerSupplySag> (state, PowerSupplySag::standardSupply,
                                            PowerSupplySag::highVoltageSupply);
}
BENCHMARK (BM_Sag_Cached);

// --- Filters ---------------------------------------------------------------------------

void BM_RcHighPass_ProcessSample (benchmark::State& state)
{
    const auto signal = makeGuitarSignal();
    RcHighPass highPass[channels];

    prepareAt80Hz (highPass);

    double sink = 0.0;

    for (auto _ : state)
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
                sink += highPass[ch].processSample (signal[ch][i]);

    benchmark::DoNotOptimize (sink);
    reportPerSample (state, samplesPerBlock);
}
BENCHMARK (BM_RcHighPass_ProcessSample);

void BM_ToneFilter_Process (benchmark::State& state)
{
    const auto signal = makeGuitarSignal();
    auto audio = signal;
    ToneFilter tone;
    tone.prepare (rate);
    tone.setTone (0.5f);

    for (auto _ : state)
    {
        audio = signal;

        for (int ch = 0; ch < channels; ++ch)
            tone.process (ch, audio[ch].data(), frames);

        benchmark::DoNotOptimize (audio[0].data());
    }

    reportPerSample (state, samplesPerBlock);
}
BENCHMARK (BM_ToneFilter_Process);

// --- The whole input section as the processor runs it ----------------------------------

void BM_InputSection_Plain (benchmark::State& state)
{
    const auto signal = makeGuitarSignal();
    auto audio = signal;
    reference::PlainInputBuffer buffer;
    reference::PlainSag sag;
    RcHighPass highPass[channels];
    buffer.prepare (rate, channels);
    buffer.setLineMode (false);
    sag.prepare (rate, channels);

    prepareAt80Hz (highPass);

    const auto settings = plainOf (PowerSupplySag::highVoltageSupply);

    for (auto _ : state)
    {
        audio = signal;

        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
            {
                const float y = buffer.processSample (ch, audio[ch][i]);
                const float f = sag.computeFactor (ch, std::abs (y), settings);
                audio[ch][i] = static_cast<float> (highPass[ch].processSample (y * (1.0f / f)));
            }

        benchmark::DoNotOptimize (audio[0].data());
    }

    reportPerSample (state, samplesPerBlock);
}
BENCHMARK (BM_InputSection_Plain);

void BM_InputSection_Fast (benchmark::State& state)
{
    const auto signal = makeGuitarSignal();
    auto audio = signal;
    float* pointers[channels] = {audio[0].data(), audio[1].data()};
    InputBuffer buffer;
    PowerSupplySag sag;
    RcHighPass highPass[channels];
    buffer.prepare (rate, channels);
    buffer.setLineMode (false);
    sag.prepare (rate, channels);

    prepareAt80Hz (highPass);

    const auto& settings = PowerSupplySag::highVoltageSupply;
    std::vector<float> factors (frames);

    for (auto _ : state)
    {
        audio = signal;
        buffer.processBlock (pointers, channels, frames);

        for (int ch = 0; ch < channels; ++ch)
        {
            float* const y = audio[ch].data();
            sag.computeFactors (ch, y, factors.data(), frames, settings);

            for (int i = 0; i < frames; ++i)
                y[i] = static_cast<float> (highPass[ch].processSample (y[i] * (1.0f / factors[i])));
        }

        benchmark::DoNotOptimize (audio[0].data());
    }

    reportPerSample (state, samplesPerBlock);
}
BENCHMARK (BM_InputSection_Fast);

} // namespace
