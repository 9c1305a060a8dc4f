// The tube stage written the plain way, step by step with the platform's maths functions and the
// shared polar generator: the yardstick for the stage's fast maths and its block path.
#pragma once

#include "GaussianNoise.h"
#include "TubePreamp.h"

#include <algorithm>
#include <cmath>
#include <vector>

class ReferenceTubePreamp
{
public:
    void prepare (int numChannels, double rate)
    {
        states.assign (static_cast<size_t> (numChannels), State{});
        humPhase = 0.0;
        sampleRate = std::max (rate, 1.0);
        dcCoeff = 1.0 / (1.0 + 125.66370614359172 / sampleRate);
        retune();
    }

    void setTubeType (int type)
    {
        model = type == 1 ? TubePreamp::lowTubeModel : TubePreamp::highTubeModel;
        retune();
    }

    float process (int channel, float x, const TubePreamp::Params& p)
    {
        auto& st =
            states[static_cast<size_t> (std::clamp (channel, 0, static_cast<int> (states.size()) - 1))];
        const double s = p.starve;
        const double dT = static_cast<double> (p.temperatureC) - 25.0;
        const double heat = std::max (dT, 0.0);
        const double slope = 1.0 - 0.4 * s;
        const double tempGain = std::clamp (1.0 + 0.003 * dT - 5e-5 * (dT * dT), 0.7, 1.2);
        double g = (static_cast<double> (p.supply) - 0.5) * 1.6 +
                   slope * (1.0 + 15.0 * static_cast<double> (p.drive)) * tempGain * static_cast<double> (x);

        if (p.hum > 0.001f)
        {
            humPhase += 50.0 / sampleRate;
            if (humPhase > 1.0)
                humPhase -= 1.0;
            g += 0.002 * static_cast<double> (p.hum) *
                 (std::sin (2.0 * pi * humPhase) + 0.3 * std::sin (4.0 * pi * humPhase));
        }

        double v = st.grid + gridCoeff * (g - st.grid);
        st.grid = v;
        const double noiseGain = 1.0 + 3.0 * s;
        const double heatGain = 1.0 + 0.02 * heat;

        if (p.gridCurrent)
        {
            const double rate = 0.001 * (1.0 + 0.005 * heat);
            if (v > 0.0)
            {
                st.charge += rate * (v - st.charge);
                v = v - 0.3 * st.charge;
            }
            else
            {
                st.charge = st.charge * (1.0 - 0.1 * rate);
            }
        }

        st.noisePhase += 180.0 / sampleRate;
        if (st.noisePhase > 1.0)
            st.noisePhase -= 1.0;
        const double z1 = gaussian.next (engine);
        v += heatGain * (noiseGain * (z1 * std::sin (2.0 * pi * st.noisePhase) * 2e-5));

        double b;
        if (v >= 0.0)
            b = 1.2 * std::tanh (0.8 * slope * v);
        else if (v > -1.5)
            b = -0.8 * std::tanh (-1.5 * v);
        else
            b = std::max (-0.8 - 0.05 * (-1.5 - v), -1.0);

        const double pl = b * static_cast<double> (p.outputLevel);
        st.plate += plateCoeff * (pl - st.plate);
        const double m = 0.95 * pl + 0.05 * st.plate;
        st.follower += 0.02 * (m - st.follower);
        const double z2 = gaussian.next (engine);
        const double y = z2 * model.noiseLevel * noiseGain + (0.7 * m + 0.3 * st.follower);
        const double out = dcCoeff * (y + st.lastOutput - st.lastInput);
        st.lastInput = y;
        st.lastOutput = out;
        return static_cast<float> (out);
    }

    // The stage's last output before its conversion to single precision.
    double getLastOutput (int channel) const
    {
        return states[static_cast<size_t> (std::clamp (channel, 0, static_cast<int> (states.size()) - 1))]
            .lastOutput;
    }

private:
    static constexpr double pi = 3.14159265358979323846;

    struct State
    {
        double lastInput = 0, lastOutput = 0, charge = 0, follower = 0, grid = 0, plate = 0, noisePhase = 0;
    };

    void retune()
    {
        const double dt = 1.0 / sampleRate;
        gridCoeff = std::clamp (
            dt / (dt + model.gridResistance * (model.gridPlateCapacitance * (model.stageGain + 1.0))), 0.001,
            1.0);
        plateCoeff = std::clamp (dt / (dt + model.plateResistance * model.plateCapacitance), 0.001, 1.0);
    }

    TubePreamp::TubeModel model = TubePreamp::highTubeModel;
    double gridCoeff = 0.5, plateCoeff = 0.5, sampleRate = 44100.0, dcCoeff = 0.999, humPhase = 0.0;
    std::vector<State> states;
    ostrel::MinStdRandom engine{77u};
    ostrel::PolarGaussian gaussian;
};
