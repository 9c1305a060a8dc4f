#include "TubePreamp.h"

#include "CpuPath.h"
#include "TubeEquations.h"
#include "TubeMath.h"
#include "VectorKernels.h"

#include <algorithm>
#include <cmath>

namespace tube = ostrel::tube;

namespace
{
constexpr double fortyPi = 125.66370614359172; // 20 Hz high-pass: 2π · 20

// The stage's settings law: how drive, supply, starving and heat set the values of a block.
namespace stage
{
constexpr double driveGain = 15.0;    // input gain 1 + 15 · drive
constexpr double nominalSupply = 0.5; // the supply knob's centre
constexpr double biasPerSupply = 1.6; // grid bias per unit of supply off its centre
constexpr double starvedGainLoss = 0.4;
constexpr double starvedNoiseGain = 3.0;
constexpr double positiveCurveSlope = 0.8; // of the stage's slope
constexpr double referenceTemperatureC = 25.0;
constexpr double gainPerDegree = 0.003, gainPerSquareDegree = 5e-5;
constexpr double lowestTemperatureGain = 0.7, highestTemperatureGain = 1.2;
constexpr double noisePerDegree = 0.02; // above the reference temperature
constexpr double gridChargeRate = 0.001, chargeRatePerDegree = 0.005;
constexpr double gridLeakShare = 0.1; // of the charge rate, lost per sample below zero
constexpr float humThreshold = 0.001f;
constexpr double humLevel = 0.002;
constexpr double smallestFilterCoeff = 0.001;
} // namespace stage
} // namespace

constexpr TubePreamp::TubeModel TubePreamp::lowTubeModel;
constexpr TubePreamp::TubeModel TubePreamp::highTubeModel;

void TubePreamp::prepare (int numChannels, double newSampleRate)
{
    const auto channels = static_cast<size_t> (std::max (numChannels, 0));
    dcStates.assign (channels, DcBlockState{});
    gridCharge.assign (channels, 0.0);
    outputLowpass.assign (channels, 0.0);
    gridState.assign (channels, 0.0);
    plateState.assign (channels, 0.0);
    noisePhase.assign (channels, 0.0);
    humPhase = 0.0;
    pairedFirst.resize (2 * static_cast<size_t> (maxPairedBlock));
    pairedSecond.resize (2 * static_cast<size_t> (maxPairedBlock));

    sampleRate = std::max (newSampleRate, 1.0); // also turns a NaN rate into 1
    dcCoeff = 1.0 / (1.0 + fortyPi / sampleRate);
    updateCoefficients();
}

void TubePreamp::setTubeType (int type) noexcept
{
    model = type > 0 ? lowTubeModel : highTubeModel;
    updateCoefficients();
}

void TubePreamp::updateCoefficients() noexcept
{
    const double dt = 1.0 / sampleRate;
    const double millerTime = model.gridResistance * (model.gridPlateCapacitance * (model.stageGain + 1.0));
    const double plateTime = model.plateResistance * model.plateCapacitance;
    gridCoeff = std::clamp (dt / (dt + millerTime), stage::smallestFilterCoeff, 1.0);
    plateCoeff = std::clamp (dt / (dt + plateTime), stage::smallestFilterCoeff, 1.0);
}

void TubePreamp::reset() noexcept
{
    std::fill (dcStates.begin(), dcStates.end(), DcBlockState{});
    std::fill (gridCharge.begin(), gridCharge.end(), 0.0);
    std::fill (outputLowpass.begin(), outputLowpass.end(), 0.0);
    std::fill (gridState.begin(), gridState.end(), 0.0);
    std::fill (plateState.begin(), plateState.end(), 0.0);
    std::fill (noisePhase.begin(), noisePhase.end(), 0.0);
    humPhase = 0.0;
}

double TubePreamp::temperatureGain (double temperatureC) noexcept
{
    const double deltaT = temperatureC - stage::referenceTemperatureC;
    return std::clamp (1.0 + stage::gainPerDegree * deltaT - stage::gainPerSquareDegree * (deltaT * deltaT),
                       stage::lowestTemperatureGain, stage::highestTemperatureGain);
}

TubePreamp::Derived TubePreamp::derive (const Params& params) const noexcept
{
    const double starve = params.starve;
    const double deltaT = static_cast<double> (params.temperatureC) - stage::referenceTemperatureC;
    const double heat = std::max (deltaT, 0.0);
    const double rate = stage::gridChargeRate * (1.0 + stage::chargeRatePerDegree * heat);

    Derived d{};
    d.slope = 1.0 - stage::starvedGainLoss * starve;
    d.bias = (static_cast<double> (params.supply) - stage::nominalSupply) * stage::biasPerSupply;
    d.inputGain = d.slope * (1.0 + stage::driveGain * static_cast<double> (params.drive)) *
                  temperatureGain (params.temperatureC);
    d.curveSlope = stage::positiveCurveSlope * d.slope;
    d.noiseGain = 1.0 + stage::starvedNoiseGain * starve;
    d.heatGain = 1.0 + stage::noisePerDegree * heat;
    d.gridRate = rate;
    d.gridLeak = 1.0 - stage::gridLeakShare * rate;
    d.humOn = params.hum > stage::humThreshold;
    d.hum = stage::humLevel * static_cast<double> (params.hum);
    d.gridCurrent = params.gridCurrent;
    d.outputLevel = params.outputLevel;
    d.hissLevel = model.noiseLevel;
    return d;
}

int TubePreamp::clampChannel (int channel) const noexcept
{
    return std::clamp (channel, 0, static_cast<int> (dcStates.size()) - 1);
}

float TubePreamp::process (int channel, float x, const Params& params) noexcept
{
    if (dcStates.empty())
        return 0.0f;

    const auto c = static_cast<size_t> (clampChannel (channel));
    const Derived d = derive (params);

    // Drive, supply bias and (optionally) mains hum at the grid.
    double g = d.bias + d.inputGain * static_cast<double> (x);

    if (d.humOn)
    {
        humPhase = tube::advancePhase (humPhase, tube::humFrequency / sampleRate);
        g += tube::hum (humPhase, d.hum);
    }

    double v = tube::gridLowPass (gridState[c], g, gridCoeff);
    if (d.gridCurrent)
        v = tube::gridBlocking (v, gridCharge[c], d.gridRate, d.gridLeak);

    // One polar pair per sample: its first deviate is the modulated grid hiss, its second the
    // plain plate hiss.
    noisePhase[c] = tube::advancePhase (noisePhase[c], tube::hissModulatorFrequency / sampleRate);
    if (hiss.next == hissAhead)
        refillHiss();
    const double z1 = hiss.first[hiss.next];
    const double z2 = hiss.second[hiss.next];
    ++hiss.next;
    v = tube::withGridHiss (v, z1, ostrel::tubemath::sinOfTurns (noisePhase[c]), d.heatGain, d.noiseGain);

    const double curve =
        tube::curveFromTanh (v, ostrel::tubemath::tanh (tube::curveArgument (v, d.curveSlope)));

    auto& dc = dcStates[c];
    tube::PlateSide side{plateState[c], outputLowpass[c], dc.lastInput, dc.lastOutput};
    const double out = tube::plateOutput (
        side, curve * d.outputLevel, tube::plateHiss (z2, d.hissLevel, d.noiseGain), plateCoeff, dcCoeff);
    plateState[c] = side.plate;
    outputLowpass[c] = side.follower;
    dc = {side.lastInput, side.lastOutput};
    return static_cast<float> (out);
}

void TubePreamp::processBlock (int channel, float* samples, int numSamples, const Params& params) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;

    if (dcStates.empty())
    {
        std::fill (samples, samples + numSamples, 0.0f);
        return;
    }

    const auto c = static_cast<size_t> (clampChannel (channel));
    const Derived d = derive (params);

    // Chunks end where the drawn-ahead hiss runs out, so each reads its deviates in place.
    while (numSamples > 0)
    {
        if (hiss.next == hissAhead)
            refillHiss();

        const int n = std::min ({numSamples, chunkSize, hissAhead - hiss.next});
        const double* gridDeviates = hiss.first + hiss.next;
        const double* plateDeviates = hiss.second + hiss.next;
        processChunk<1> (&c, &samples, n, d, &gridDeviates, &plateDeviates);
        hiss.next += n;
        samples += n;
        numSamples -= n;
    }
}

void TubePreamp::processBlockPair (float* left, float* right, int numSamples, const Params& params) noexcept
{
    const Derived d = derive (params);

    if (left == nullptr || right == nullptr || numSamples > maxPairedBlock || dcStates.size() < 2 || d.humOn)
    {
        processBlock (0, left, numSamples, params);
        processBlock (1, right, numSamples, params);
        return;
    }

    if (numSamples <= 0)
        return;

    // Channel 0's pairs, then channel 1's, as the two calls of processBlock would take them.
    double* first = pairedFirst.data();
    double* second = pairedSecond.data();
    takeHiss (first, second, 2 * numSamples);

    const std::size_t c[2]{0, 1};
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (chunkSize, numSamples - done);
        float* samples[2]{left + done, right + done};
        const double* gridDeviates[2]{first + done, first + numSamples + done};
        const double* plateDeviates[2]{second + done, second + numSamples + done};
        processChunk<2> (c, samples, n, d, gridDeviates, plateDeviates);
        done += n;
    }
}

void TubePreamp::takeHiss (double* first, double* second, int count) noexcept
{
    while (count > 0)
    {
        if (hiss.next == hissAhead)
            refillHiss();

        const int n = std::min (count, hissAhead - hiss.next);
        std::copy (hiss.first + hiss.next, hiss.first + hiss.next + n, first);
        std::copy (hiss.second + hiss.next, hiss.second + hiss.next + n, second);
        hiss.next += n;
        first += n;
        second += n;
        count -= n;
    }
}

// The same steps as process(), regrouped: the hiss does not depend on the signal, and the signal
// path splits at the saturation curve into two short recursions (grid side, plate side) with a
// memoryless curve between them. So the chunk's noise and curve values are computed in batches,
// several at a time on the CPU's vector units, and only the cheap recursions run sample by sample,
// both channels' side by side when there are two. Every value goes through the same operations as
// in process(), so the results are the same bits.
template <int channels>
void TubePreamp::processChunk (const std::size_t* c, float* const* samples, int n, const Derived& d,
                               const double* const* gridDeviates, const double* const* plateDeviates) noexcept
{
    auto& s = scratch;
    // The channels' modulator phases run in step from the same start (they only part when the
    // channels are called for different numbers of samples): then one sine serves both.
    const bool modulatorsInStep = channels == 2 && noisePhase[c[0]] == noisePhase[c[channels - 1]];
    if (d.humOn)
        runGridSide<channels, true> (c, samples, n, d);
    else
        runGridSide<channels, false> (c, samples, n, d);

    // The hiss and the saturation curve, value by value in batches over every channel's chunk.
    const auto& kernels = ostrel::cpu::activeKernels();
    const int values = channels * n;
    if (modulatorsInStep)
    {
        ostrel::tubemath::sinOfTurnsBlock (s.modulator, s.modulator, n);
        std::copy (s.modulator, s.modulator + n, s.modulator + (channels - 1) * n);
    }
    else
    {
        ostrel::tubemath::sinOfTurnsBlock (s.modulator, s.modulator, values);
    }

    double* curveArgument = s.modulator;
    for (int k = 0; k < channels; ++k)
        kernels.addHissAndFindCurveArguments (n, gridDeviates[k], plateDeviates[k], d.heatGain, d.noiseGain,
                                              d.hissLevel, d.curveSlope, s.curveInput + k * n,
                                              s.plateNoise + k * n, curveArgument + k * n);
    ostrel::tubemath::tanhBlock (curveArgument, curveArgument, values);
    kernels.applyCurve (values, s.curveInput, curveArgument, d.outputLevel, s.plateInput);

    runPlateSide<channels> (c, samples, n);
}

// Grid side, sample by sample: drive, bias, hum, grid low-pass and grid-current blocking (none of
// which hears the hiss), with the hiss modulator's phase running alongside.
template <int channels, bool withHum>
void TubePreamp::runGridSide (const std::size_t* c, float* const* samples, int n, const Derived& d) noexcept
{
    auto& s = scratch;
    const double modulatorStep = tube::hissModulatorFrequency / sampleRate;
    double phase[channels], grid[channels], charge[channels];
    for (int k = 0; k < channels; ++k)
    {
        phase[k] = noisePhase[c[k]];
        grid[k] = gridState[c[k]];
        charge[k] = gridCharge[c[k]];
    }

    for (int i = 0; i < n; ++i)
        for (int k = 0; k < channels; ++k)
        {
            phase[k] = tube::advancePhase (phase[k], modulatorStep);
            s.modulator[k * n + i] = phase[k];

            double g = d.bias + d.inputGain * static_cast<double> (samples[k][i]);

            if constexpr (withHum) // one channel only: the channels share the hum's phase in call order
            {
                humPhase = tube::advancePhase (humPhase, tube::humFrequency / sampleRate);
                g += tube::hum (humPhase, d.hum);
            }

            double v = tube::gridLowPass (grid[k], g, gridCoeff);
            if (d.gridCurrent)
                v = tube::gridBlocking (v, charge[k], d.gridRate, d.gridLeak);

            s.curveInput[k * n + i] = v;
        }

    for (int k = 0; k < channels; ++k)
    {
        noisePhase[c[k]] = phase[k];
        gridState[c[k]] = grid[k];
        gridCharge[c[k]] = charge[k];
    }
}

// Plate side, sample by sample: plate low-pass, blend, follower, plate hiss, coupling.
template <int channels>
void TubePreamp::runPlateSide (const std::size_t* c, float* const* samples, int n) noexcept
{
    auto& s = scratch;
    tube::PlateSide side[channels];
    for (int k = 0; k < channels; ++k)
    {
        const DcBlockState& dc = dcStates[c[k]];
        side[k] = {plateState[c[k]], outputLowpass[c[k]], dc.lastInput, dc.lastOutput};
    }

    for (int i = 0; i < n; ++i)
        for (int k = 0; k < channels; ++k)
            samples[k][i] = static_cast<float> (tube::plateOutput (
                side[k], s.plateInput[k * n + i], s.plateNoise[k * n + i], plateCoeff, dcCoeff));

    for (int k = 0; k < channels; ++k)
    {
        plateState[c[k]] = side[k].plate;
        outputLowpass[c[k]] = side[k].follower;
        dcStates[c[k]] = {side[k].lastInput, side[k].lastOutput};
    }
}

void TubePreamp::refillHiss() noexcept
{
    double* scale = scratch.pairScale;
    ostrel::PolarGaussian::drawPairs (noiseEngine, hiss.first, hiss.second, scale, hissAhead);
    ostrel::tubemath::polarScaleBlock (scale, scale, hissAhead);

    for (int i = 0; i < hissAhead; ++i)
    {
        hiss.first[i] = hiss.first[i] * scale[i];
        hiss.second[i] = hiss.second[i] * scale[i];
    }
    hiss.next = 0;
}

TubePreamp::ChannelState TubePreamp::getChannelState (int channel) const noexcept
{
    if (dcStates.empty())
        return {};

    const auto c = static_cast<size_t> (clampChannel (channel));
    return {dcStates[c], gridCharge[c], outputLowpass[c], gridState[c], plateState[c], noisePhase[c]};
}
