// The pedal's input stage: a TL072 op-amp buffer behind the jack's input resistance, with
// the source capacitance low-pass, a faint hiss and drift floor, slew limiting, an
// asymmetric soft clip and a slow gain reduction when it is driven near its rails.
#pragma once

#include "GaussianNoise.h"

#include <array>
#include <vector>

class InputBuffer
{
public:
    // Slew-rate state of one channel's op-amp. Levels are in headroom units.
    struct OpAmpModel
    {
        const char* name = "TL072CP";
        double slewRate = 0.0;
        double sampleRate = 0.0;
        double samplePeriod = 0.0;
        double lastOutput = 0.0;
        double maxStep = 0.0;
    };

    // Sizes and clears the per-channel state. The noise generator runs on untouched.
    void prepare (double newSampleRate, int numChannels);

    // Clears the per-channel state without reallocating; the noise generator runs on.
    void reset() noexcept;

    // Line level scales the input by 0.1 and lowers the source capacitance (68 pF instead
    // of 200 pF), which moves the input corner from about 796 Hz to about 2341 Hz.
    void setLineMode (bool isLineLevel) noexcept;

    // Above 9 V the buffer has 0.85 of full scale as headroom, otherwise 0.5.
    void setSupplyVoltage (double volts) noexcept;

    // One sample of one channel. A channel index outside the prepared range uses the
    // nearest prepared channel's state (the last one for indices beyond the count), so
    // no index can reach outside the per-channel state. A sample that is not finite
    // (NaN or infinity from a faulty host buffer) is taken as silence, so it cannot
    // latch the filter memory.
    float processSample (int channel, float x) noexcept;

    // Processes the channels in place, frame by frame and, within a frame, channel 0 then
    // channel 1 and so on: exactly what processSample called in that order gives, the
    // shared noise generator included. Channel indices map onto the state as in
    // processSample.
    void processBlock (float* const* channels, int numChannels, int numSamples) noexcept;

    double getLowPassCoeff() const noexcept { return lowPassCoeff; }
    double getHeadroom() const noexcept;
    // A copy of the slew state the given channel uses (default values before prepare).
    OpAmpModel getOpAmp (int channel) const noexcept;

private:
    static constexpr int deviatesPerChunk = 2048;
    static constexpr int framesPerChunkMax = deviatesPerChunk / 2;

    void updateLowPassCoeff() noexcept;
    int stateIndex (int channel) const noexcept;
    void processSamplesOneByOne (float* const* channels, int numChannels, int numSamples) noexcept;
    template <int channels>
    void processChunk (int firstChannel, float* const* samples, int numFrames, const double* deviates,
                       int deviateStride) noexcept;

    double sampleRate = 44100.0;
    double inputResistance = 1.0e6;
    std::vector<double> lowPassState;
    std::vector<OpAmpModel> opAmps;
    std::vector<double> stress;
    std::vector<double> drift;
    double inputCapacitance = 100.0e-12;
    double lowPassCoeff = 1.0;
    double supplyVoltage = 18.0;
    double slewRate = 500000.0;
    bool lineMode = false;
    double headroomLow = 0.5;
    double headroomHigh = 0.85;
    ostrel::MinStdRandom noiseEngine{42};
    ostrel::PolarGaussian noiseDist;

    // Block-path scratch: deviates drawn ahead for one chunk, then the slewed levels, the
    // soft clip's tanh and the stress gains of one channel of that chunk.
    std::array<double, deviatesPerChunk> deviateScratch{};
    std::array<double, framesPerChunkMax> levelScratch{};
    std::array<double, framesPerChunkMax> clipScratch{};
    std::array<double, framesPerChunkMax> gainScratch{};
};
