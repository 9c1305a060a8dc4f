// The pedal's vacuum-tube gain stage, sample by sample: drive, supply bias, the grid resistor
// against the Miller capacitance, grid-current blocking, tube hiss, the asymmetric plate
// saturation, the plate low-pass, a slow output blend and the 20 Hz coupling-capacitor high-pass.
#pragma once

#include "GaussianNoise.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TubePreamp
{
public:
    // Settings for one sample; the processor fills one per block.
    struct Params
    {
        float drive = 0.0f;         // 0..1, input gain 1 + 15 · drive
        float supply = 0.5f;        // 0..1, 0.5 is the nominal supply
        float outputLevel = 0.7f;   // linear gain after the saturation
        bool gridCurrent = true;    // grid-current blocking on positive swings
        float starve = 0.0f;        // 0..1, a starved supply: less gain, more noise
        float hum = 0.0f;           // 0..1, mains hum; off at 0.001 or below
        float temperatureC = 25.0f; // tube temperature, 25 °C is the reference
    };

    // The electrical values of one tube and its stage.
    struct TubeModel
    {
        double plateResistance;      // ohm
        double plateCapacitance;     // farad
        double gridPlateCapacitance; // farad
        double stageGain;
        double gridResistance; // ohm
        double noiseLevel;
    };

    // The two tubes the Tube Type switch selects, named as the pedal prints them: on (type 1)
    // the low-gain tube, LOW; off (type 0) the high-gain tube, HIGH.
    static constexpr TubeModel lowTubeModel{11000.0, 2.2e-12, 1.4e-12, 30.0, 100000.0, 8e-6};
    static constexpr TubeModel highTubeModel{62500.0, 3.2e-12, 1.7e-12, 60.0, 68000.0, 1e-5};

    struct DcBlockState
    {
        double lastInput = 0.0;
        double lastOutput = 0.0;
    };

    TubePreamp() = default;

    // Sizes and zeroes the per-channel states for the rate process() runs at. Allocates.
    void prepare (int numChannels, double sampleRate);

    // Loads the tube for type 1 (any positive type) or type 0 (anything else) and retunes its
    // filters; the signal states carry on.
    void setTubeType (int type) noexcept;

    // Clears the signal states; the coefficients, tube and noise sequence stay.
    void reset() noexcept;

    // The next output of a channel (clamped to the prepared channels). Before prepare there is
    // no stage to run: the result is silence and no state moves.
    float process (int channel, float x, const Params& params) noexcept;

    // Replaces numSamples samples in place by exactly what as many successive process() calls on
    // that channel would return, noise included, but faster.
    void processBlock (int channel, float* samples, int numSamples, const Params& params) noexcept;

    // Both channels of a stereo block at once, exactly what processBlock on channel 0 and then on
    // channel 1 gives, noise included (channel 0 takes the block's first numSamples polar pairs,
    // channel 1 the next): the two channels' recursions run side by side, so their dependency
    // chains overlap. Blocks of more than maxPairedBlock samples, and mains hum (whose phase the
    // channels share in call order), run one channel after the other.
    void processBlockPair (float* left, float* right, int numSamples, const Params& params) noexcept;
    static constexpr int maxPairedBlock = 8192;

    double getGridCoeff() const noexcept { return gridCoeff; }
    double getPlateCoeff() const noexcept { return plateCoeff; }
    double getDcCoeff() const noexcept { return dcCoeff; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return static_cast<int> (dcStates.size()); }
    const TubeModel& getModel() const noexcept { return model; }

    // The temperature law of the stage's gain: 1 at 25 °C, within 0.7..1.2.
    static double temperatureGain (double temperatureC) noexcept;

    // Per-channel signal state, for checking the stage.
    struct ChannelState
    {
        DcBlockState dc;
        double gridCharge, outputLowpass, gridState, plateState, noisePhase;
    };
    ChannelState getChannelState (int channel) const noexcept;

private:
    // Everything a sample needs that depends only on the block's settings.
    struct Derived
    {
        double bias, inputGain, slope, curveSlope, noiseGain, heatGain, gridRate, gridLeak;
        double hum;
        bool humOn, gridCurrent;
        double outputLevel, hissLevel;
    };

    // Working arrays of the block path: one chunk of samples at a time, so nothing is allocated.
    // Each array holds a chunk of up to two channels, channel after channel.
    static constexpr int chunkSize = 256;
    struct BlockScratch
    {
        double plateNoise[2 * chunkSize];
        double plateInput[2 * chunkSize];
        double pairScale[chunkSize];
        double modulator[2 * chunkSize];
        double curveInput[2 * chunkSize];
    };

    // The hiss deviates drawn ahead: the polar pairs do not depend on the signal or the channel,
    // only on how many have been taken, so they are made a batch at a time. Pair i gives sample i
    // its grid deviate (first) and its plate deviate (second).
    static constexpr int hissAhead = 256;
    struct HissPairs
    {
        double first[hissAhead];
        double second[hissAhead];
        int next = hissAhead;
    };

    static_assert (hissAhead <= chunkSize, "a refill uses the chunk scratch for the pair scales");
    void refillHiss() noexcept;

    Derived derive (const Params& params) const noexcept;
    // A chunk of numSamples samples of channels channels (1 or 2): samples[k] and the deviates
    // gridDeviates[k], plateDeviates[k] belong to channel c[k].
    template <int channels>
    void processChunk (const std::size_t* c, float* const* samples, int numSamples, const Derived& d,
                       const double* const* gridDeviates, const double* const* plateDeviates) noexcept;
    // withHum: whether the mains hum is on, a loop of its own so that the hum's sines leave the
    // usual loop (hum off) as short as it was.
    template <int channels, bool withHum>
    void runGridSide (const std::size_t* c, float* const* samples, int n, const Derived& d) noexcept;
    template <int channels>
    void runPlateSide (const std::size_t* c, float* const* samples, int n) noexcept;
    // Takes the next count polar pairs of the shared hiss into first and second.
    void takeHiss (double* first, double* second, int count) noexcept;
    int clampChannel (int channel) const noexcept;
    void updateCoefficients() noexcept;

    double gridCoeff = 0.5;
    double plateCoeff = 0.5;
    TubeModel model = highTubeModel;
    double sampleRate = 44100.0;
    double dcCoeff = 0.999;
    double humPhase = 0.0;
    std::vector<DcBlockState> dcStates;
    std::vector<double> gridCharge;
    std::vector<double> outputLowpass;
    std::vector<double> gridState;
    std::vector<double> plateState;
    std::vector<double> noisePhase;
    // The hiss generator, shared by the channels in call order. Every sample takes one whole
    // polar pair (both of its deviates), so no deviate is ever left over between samples; the
    // pairs are drawn ahead in batches (hiss).
    ostrel::MinStdRandom noiseEngine{77u};

    HissPairs hiss;
    BlockScratch scratch;
    // The hiss of a paired block, channel 0's pairs then channel 1's (sized by prepare).
    std::vector<double> pairedFirst, pairedSecond;
};
