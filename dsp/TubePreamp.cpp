#include "TubePreamp.h"

#include "CpuPath.h"
#include "TubeEquations.h"
#include "TubeMath.h"
#include "VectorKernels.h"

#include <algorithm>
#include <cmath>

using namespace ostrel;

namespace
{
constexpr double fortyPi = 125.66370614359172; // 20 Hz high-pass: 2π · 20
} // namespace

constexpr TubePreamp::TubeModel TubePreamp::modelTypeOn;
constexpr TubePreamp::TubeModel TubePreamp::modelTypeOff;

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

    sampleRate = std::max (newSampleRate, 1.0); // also turns a NaN rate into 1
    dcCoeff = 1.0 / (1.0 + fortyPi / sampleRate);
    updateCoefficients();
}

void TubePreamp::setTubeType (int type) noexcept
{
    model = type > 0 ? modelTypeOn : modelTypeOff;
    updateCoefficients();
}

void TubePreamp::updateCoefficients() noexcept
{
    const double dt = 1.0 / sampleRate;
    const double millerTime = model.gridResistance * (model.gridPlateCapacitance * (model.stageGain + 1.0));
    const double plateTime = model.plateResistance * model.plateCapacitance;
    gridCoeff = std::clamp (dt / (dt + millerTime), 0.001, 1.0);
    plateCoeff = std::clamp (dt / (dt + plateTime), 0.001, 1.0);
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
    const double deltaT = temperatureC - 25.0;
    return std::clamp (1.0 + 0.003 * deltaT - 5e-5 * (deltaT * deltaT), 0.7, 1.2);
}

TubePreamp::Derived TubePreamp::derive (const Params& params) const noexcept
{
    const double starve = params.starve;
    const double deltaT = static_cast<double> (params.temperatureC) - 25.0;
    const double heat = std::max (deltaT, 0.0);
    const double rate = 0.001 * (1.0 + 0.005 * heat);

    Derived d{};
    d.slope = 1.0 - 0.4 * starve;
    d.bias = (static_cast<double> (params.supply) - 0.5) * 1.6;
    d.inputGain =
        d.slope * (1.0 + 15.0 * static_cast<double> (params.drive)) * temperatureGain (params.temperatureC);
    d.curveSlope = 0.8 * d.slope;
    d.noiseGain = 1.0 + 3.0 * starve;
    d.heatGain = 1.0 + 0.02 * heat;
    d.gridRate = rate;
    d.gridLeak = 1.0 - 0.1 * rate;
    d.humOn = params.hum > 0.001f;
    d.hum = 0.002 * static_cast<double> (params.hum);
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
        processChunk (c, samples, n, d, hiss.first + hiss.next, hiss.second + hiss.next);
        hiss.next += n;
        samples += n;
        numSamples -= n;
    }
}

// The same steps as process(), regrouped: the hiss does not depend on the signal, and the signal
// path splits at the saturation curve into two short recursions (grid side, plate side) with a
// memoryless curve between them. So the chunk's noise and curve values are computed in batches,
// four at a time where the CPU allows, and only the cheap recursions run sample by sample. Every
// value goes through the same operations as in process(), so the results are the same bits.
void TubePreamp::processChunk (std::size_t c, float* samples, int n, const Derived& d,
                               const double* gridDeviates, const double* plateDeviates) noexcept
{
    auto& s = scratch;

    // Grid side, sample by sample: drive, bias, hum, grid low-pass and grid-current blocking (none
    // of which hears the hiss), with the hiss modulator's phase running alongside.
    const double modulatorStep = tube::hissModulatorFrequency / sampleRate;
    double phase = noisePhase[c];
    double grid = gridState[c];
    double charge = gridCharge[c];
    for (int i = 0; i < n; ++i)
    {
        phase = tube::advancePhase (phase, modulatorStep);
        s.modulator[i] = phase;

        double g = d.bias + d.inputGain * static_cast<double> (samples[i]);

        if (d.humOn)
        {
            humPhase = tube::advancePhase (humPhase, tube::humFrequency / sampleRate);
            g += tube::hum (humPhase, d.hum);
        }

        double v = tube::gridLowPass (grid, g, gridCoeff);
        if (d.gridCurrent)
            v = tube::gridBlocking (v, charge, d.gridRate, d.gridLeak);

        s.curveInput[i] = v;
    }
    noisePhase[c] = phase;
    gridState[c] = grid;
    gridCharge[c] = charge;

    // The hiss and the saturation curve, value by value in batches.
    const auto& kernels = ostrel::cpu::activeKernels();
    ostrel::tubemath::sinOfTurnsBlock (s.modulator, s.modulator, n);

    double* curveArgument = s.modulator;
    kernels.addHissAndFindCurveArguments (n, gridDeviates, plateDeviates, d.heatGain, d.noiseGain,
                                          d.hissLevel, d.curveSlope, s.curveInput, s.plateNoise,
                                          curveArgument);
    ostrel::tubemath::tanhBlock (curveArgument, curveArgument, n);
    kernels.applyCurve (n, s.curveInput, curveArgument, d.outputLevel, s.plateInput);

    // Plate side, sample by sample: plate low-pass, blend, follower, plate hiss, coupling.
    DcBlockState& dc = dcStates[c];
    tube::PlateSide side{plateState[c], outputLowpass[c], dc.lastInput, dc.lastOutput};
    for (int i = 0; i < n; ++i)
        samples[i] = static_cast<float> (
            tube::plateOutput (side, s.plateInput[i], s.plateNoise[i], plateCoeff, dcCoeff));
    plateState[c] = side.plate;
    outputLowpass[c] = side.follower;
    dc = {side.lastInput, side.lastOutput};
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
