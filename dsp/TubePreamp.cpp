#include "TubePreamp.h"
#include "CpuClones.h"

#include "TubeMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double fourPi = 12.566370614359172;
constexpr double fortyPi = 125.66370614359172; // 20 Hz high-pass: 2π · 20

// The plate's saturation: soft towards +1.2 on positive swings, harder towards −0.8 on negative
// ones (the grid side), and a slow linear tail down to −1 beyond −1.5.
inline double saturate (double v, double curveSlope) noexcept
{
    if (v >= 0.0)
        return 1.2 * ostrel::tubemath::tanh (curveSlope * v);

    if (v > -1.5)
        return -0.8 * ostrel::tubemath::tanh (-1.5 * v);

    return std::max (-0.8 - 0.05 * (-1.5 - v), -1.0);
}

// The block path's value-by-value steps, written as selects rather than branches so that they
// run several values per instruction (four with AVX2): each value still sees exactly the
// operations of TubePreamp::process. The compiler only turns such selects into vector blends when
// told that evaluating both sides cannot trap ("no-trapping-math"); that changes no result, as
// nothing here enables floating-point exceptions.

// Adds the modulated grid hiss to the curve inputs (modulator holds the 180 Hz sine on entry and
// the tanh arguments on return), and scales the plate hiss.
OSTREL_AVX2_CLONES __attribute__ ((optimize ("no-trapping-math"))) void
addHissAndFindCurveArguments (int n, const double* __restrict gridDeviates,
                              const double* __restrict plateDeviates, double heatGain, double noiseGain,
                              double hissLevel, double curveSlope, double* __restrict curveInput,
                              double* __restrict plateNoise, double* __restrict modulator) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double v = curveInput[i] + heatGain * (noiseGain * (gridDeviates[i] * modulator[i] * 2e-5));
        curveInput[i] = v;
        plateNoise[i] = plateDeviates[i] * hissLevel * noiseGain;
        const double positive = curveSlope * v;
        const double negative = -1.5 * v; // also computed, unused, on the linear tail
        modulator[i] = v >= 0.0 ? positive : negative;
    }
}

// The saturation curve from its input and its tanh values, times the output level.
OSTREL_AVX2_CLONES __attribute__ ((optimize ("no-trapping-math"))) void
applyCurve (int n, const double* __restrict curveInput, const double* __restrict tanhValues,
            double outputLevel, double* __restrict plateInput) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double v = curveInput[i];
        const double positive = 1.2 * tanhValues[i];
        const double negative = -0.8 * tanhValues[i];
        const double linear = -0.8 - 0.05 * (-1.5 - v);
        const double tail = linear < -1.0 ? -1.0 : linear; // std::max (linear, -1.0)
        const double b = v >= 0.0 ? positive : v > -1.5 ? negative : tail;
        plateInput[i] = b * outputLevel;
    }
}

inline double advancePhase (double phase, double increment) noexcept
{
    phase += increment;
    return phase > 1.0 ? phase - 1.0 : phase;
}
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
        humPhase = advancePhase (humPhase, 50.0 / sampleRate);
        g += d.hum * (std::sin (twoPi * humPhase) + 0.3 * std::sin (fourPi * humPhase));
    }

    // Grid resistor against the Miller capacitance.
    double v = gridState[c] + gridCoeff * (g - gridState[c]);
    gridState[c] = v;

    // Positive grid swings charge the coupling capacitor and pull the bias down (blocking).
    if (d.gridCurrent)
    {
        if (v > 0.0)
        {
            gridCharge[c] += d.gridRate * (v - gridCharge[c]);
            v = v - 0.3 * gridCharge[c];
        }
        else
        {
            gridCharge[c] = gridCharge[c] * d.gridLeak;
        }
    }

    // One polar pair per sample: its first deviate is the modulated grid hiss, its second the
    // plain plate hiss.
    noisePhase[c] = advancePhase (noisePhase[c], 180.0 / sampleRate);
    if (hiss.next == hissAhead)
        refillHiss();
    const double z1 = hiss.first[hiss.next];
    const double z2 = hiss.second[hiss.next];
    ++hiss.next;
    v += d.heatGain * (d.noiseGain * (z1 * ostrel::tubemath::sinOfTurns (noisePhase[c]) * 2e-5));

    const double p = saturate (v, d.curveSlope) * d.outputLevel;

    // Plate low-pass, blended with the direct signal and a slow follower.
    plateState[c] += plateCoeff * (p - plateState[c]);
    const double m = 0.95 * p + 0.05 * plateState[c];
    outputLowpass[c] += 0.02 * (m - outputLowpass[c]);
    const double y = z2 * d.hissLevel * d.noiseGain + (0.7 * m + 0.3 * outputLowpass[c]);

    // Output coupling capacitor.
    auto& dc = dcStates[c];
    const double out = dcCoeff * (y + dc.lastOutput - dc.lastInput);
    dc.lastInput = y;
    dc.lastOutput = out;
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
    const double modulatorStep = 180.0 / sampleRate;
    double phase = noisePhase[c];
    double grid = gridState[c];
    double charge = gridCharge[c];
    for (int i = 0; i < n; ++i)
    {
        phase = advancePhase (phase, modulatorStep);
        s.modulator[i] = phase;

        double g = d.bias + d.inputGain * static_cast<double> (samples[i]);

        if (d.humOn)
        {
            humPhase = advancePhase (humPhase, 50.0 / sampleRate);
            g += d.hum * (std::sin (twoPi * humPhase) + 0.3 * std::sin (fourPi * humPhase));
        }

        double v = grid + gridCoeff * (g - grid);
        grid = v;

        if (d.gridCurrent)
        {
            if (v > 0.0)
            {
                charge += d.gridRate * (v - charge);
                v = v - 0.3 * charge;
            }
            else
            {
                charge = charge * d.gridLeak;
            }
        }

        s.curveInput[i] = v;
    }
    noisePhase[c] = phase;
    gridState[c] = grid;
    gridCharge[c] = charge;

    // The hiss and the saturation curve, value by value in batches.
    ostrel::tubemath::sinOfTurnsBlock (s.modulator, s.modulator, n);

    double* curveArgument = s.modulator;
    addHissAndFindCurveArguments (n, gridDeviates, plateDeviates, d.heatGain, d.noiseGain, d.hissLevel,
                                  d.curveSlope, s.curveInput, s.plateNoise, curveArgument);
    ostrel::tubemath::tanhBlock (curveArgument, curveArgument, n);
    applyCurve (n, s.curveInput, curveArgument, d.outputLevel, s.plateInput);

    // Plate side, sample by sample: plate low-pass, blend, follower, plate hiss, coupling.
    double plate = plateState[c];
    double follower = outputLowpass[c];
    DcBlockState dc = dcStates[c];
    for (int i = 0; i < n; ++i)
    {
        const double p = s.plateInput[i];
        plate += plateCoeff * (p - plate);
        const double m = 0.95 * p + 0.05 * plate;
        follower += 0.02 * (m - follower);
        const double y = s.plateNoise[i] + (0.7 * m + 0.3 * follower);
        const double out = dcCoeff * (y + dc.lastOutput - dc.lastInput);
        dc.lastInput = y;
        dc.lastOutput = out;
        samples[i] = static_cast<float> (out);
    }
    plateState[c] = plate;
    outputLowpass[c] = follower;
    dcStates[c] = dc;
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
