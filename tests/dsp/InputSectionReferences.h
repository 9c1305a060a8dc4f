// Plain transcriptions of the pedal's input-buffer and supply-sag rules: every
// coefficient computed on every call, the platform's tanh, no fast paths. The tests
// check the product classes against them and the benchmarks time them side by side.
#pragma once

#include "GaussianNoise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace reference
{

// The supply sag with its three exponentials evaluated on every call.
struct PlainSag
{
    struct Settings
    {
        double attackMs, releaseMs, idleCurrentMa, peakCurrentMa, supplyResistance, filterCapacitance,
            sagDepth;
    };

    double fs = 44100.0;
    std::vector<double> envelope, sagLevel;

    void prepare (double rate, int channels)
    {
        fs = rate < 1.0 ? 1.0 : rate;
        envelope.assign (static_cast<std::size_t> (std::max (channels, 1)), 0.0);
        sagLevel.assign (envelope.size(), 1.0);
    }

    float computeFactor (int channel, double level, const Settings& s)
    {
        const auto i = static_cast<std::size_t> (std::min (channel, static_cast<int> (envelope.size()) - 1));
        const double aA = 1.0 - std::exp (-1.0 / (s.attackMs * fs * 0.001));
        const double aR = 1.0 - std::exp (-1.0 / (s.releaseMs * fs * 0.001));
        double e = envelope[i];
        e = e + (level - e) * (level > e ? aA : aR);
        envelope[i] = e;
        const double ec = std::clamp (e, 0.0, 1.0);
        const double R = s.supplyResistance, C = s.filterCapacitance;
        const double k = R * C > 1e-9 ? 1.0 - std::exp (-1.0 / (R * C * fs)) : 1.0;
        const double I = (s.idleCurrentMa + ec * (s.peakCurrentMa - s.idleCurrentMa)) * 0.001;
        double target = 1.0 - R * I / 450.0;
        if (target < 0.0)
            target = 0.0;
        double v = sagLevel[i];
        v = v + (target - v) * k;
        sagLevel[i] = v;
        float f = static_cast<float> (std::clamp (1.0 - std::min (s.sagDepth, 1.0) * (1.0 - v), 0.0, 1.0));
        return f < 0.2f ? 0.2f : f;
    }
};

// The input buffer, step by step, with std::tanh in the soft clip.
struct PlainInputBuffer
{
    struct OpAmp
    {
        double lastOutput = 0.0, maxStep = 0.0;
    };

    double sampleRate = 44100.0, capacitance = 100e-12, alpha = 1.0, supplyVoltage = 18.0;
    bool lineMode = false;
    std::vector<double> lowPassState, stress, drift;
    std::vector<OpAmp> opAmps;
    ostrel::MinStdRandom engine{42};
    ostrel::PolarGaussian dist;

    void updateAlpha()
    {
        if (sampleRate <= 1.0 || capacitance <= 0.0)
        {
            alpha = 1.0;
            return;
        }
        alpha = 1.0 - std::exp (-1.0 / (sampleRate * 1.0e6 * capacitance));
        if (!std::isfinite (alpha))
            alpha = 1.0;
        alpha = std::clamp (alpha, 1e-9, 0.999999);
    }

    void prepare (double rate, int channels)
    {
        sampleRate = rate > 1.0 ? rate : 44100.0;
        const auto n = static_cast<std::size_t> (std::max (channels, 1));
        lowPassState.assign (n, 0.0);
        stress.assign (n, 0.0);
        drift.assign (n, 0.0);
        updateAlpha();
        opAmps.assign (n, OpAmp{0.0, (1.0 / sampleRate) * 500000.0 * 0.125});
    }

    void setLineMode (bool line)
    {
        lineMode = line;
        capacitance = line ? 68e-12 : 200e-12;
        updateAlpha();
    }

    float processSample (int c, float x)
    {
        if (lineMode)
            x = static_cast<float> (0.1 * x);
        if (!lowPassState.empty())
        {
            const double s = lowPassState[c] * (1.0 - alpha) + alpha * x;
            lowPassState[c] = s;
            const double r1 = dist.next (engine);
            const double r2 = dist.next (engine);
            const double d = (drift[c] + 1e-7 * r2) * 0.99999;
            drift[c] = d;
            x = static_cast<float> (s + 3e-8 * r1 + d);
        }
        const double H = supplyVoltage > 9.0 ? 0.85 : 0.5;
        double u = x / H;
        if (!opAmps.empty())
        {
            const double m = opAmps[c].maxStep, p = opAmps[c].lastOutput;
            if (std::abs (u - p) > m)
                u = u > p ? p + m : p - m;
            opAmps[c].lastOutput = u;
        }
        double y = u >= 0.0 ? H * std::tanh (u) : 0.92 * H * std::tanh (u / 0.92);
        if (!stress.empty())
        {
            double s = stress[c];
            if (std::abs (u) > 0.9)
            {
                s = std::min (s + 0.05, 1.0);
                stress[c] = s;
            }
            if (s > 1e-6)
            {
                y = y * (1.0 - 0.03 * s);
                stress[c] = s * 0.998;
            }
        }
        return static_cast<float> (y);
    }
};

} // namespace reference
