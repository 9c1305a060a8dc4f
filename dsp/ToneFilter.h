// The pedal's tone control: a tone potentiometer against a fixed capacitor sets the corner
// of a second-order low-pass (one section per channel) after the tube stage.
#pragma once

#include <vector>

// The corner in Hz for a tone setting in [0, 1] (clamped; NaN counts as 0): about 320 Hz
// fully down to 10.4 kHz fully up.
float toneCutoffHz (float tone);

// A cookbook low-pass with Q = 1, direct form I, single precision.
struct LowPassBiquad
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float in1 = 0.0f, in2 = 0.0f;
    float out1 = 0.0f, out2 = 0.0f;

    // Coefficients for the corner at the rate, designed in double precision. The memory is kept.
    void setLowPass (double cutoffHz, double sampleRate) noexcept;

    void clearMemory() noexcept;

    float processSample (float x) noexcept
    {
        const float y = b0 * x + b1 * in1 + b2 * in2 - a1 * out1 - a2 * out2;
        in2 = in1;
        in1 = x;
        out2 = out1;
        out1 = y;
        return y;
    }
};

class ToneFilter
{
public:
    // Two cleared sections, tuned to 2 kHz; at a rate of 1 Hz or less they keep zero
    // coefficients (silence) until a preparation with a real rate.
    void prepare (double newSampleRate);

    // Clears every section's memory.
    void reset() noexcept;

    // Retunes every section to toneCutoffHz (tone), keeping the memory.
    void setTone (float tone) noexcept;

    // Filters one channel in place with section min(channel, sections − 1) (a negative
    // index uses section 0). Samples that are not finite are taken as silence, and a
    // section whose memory has overflowed starts again from silence at the next block.
    void process (int channel, float* samples, int numSamples) noexcept;

    // The same while the tone knob moves: sample i is filtered at the corner of tones[i],
    // the section retuned whenever the tone changes. Retuning a whole sweep at once
    // rings hard (up to ten times the signal at low host rates, where the top corner sits
    // next to half the rate), so a sweep is followed sample by sample.
    void processSweep (int channel, float* samples, const float* tones, int numSamples) noexcept;

    // Channels 0 and 1 at once, exactly as process on each; their two recursions run side by side.
    void processPair (float* left, float* right, int numSamples) noexcept;

private:
    LowPassBiquad& sectionFor (int channel) noexcept;
    // One sample through a section; a sample that is not finite enters as silence.
    static float filterSample (LowPassBiquad& section, float x) noexcept;
    void restartIfOverflowed (LowPassBiquad& section) noexcept;

    double sampleRate = 0.0;
    std::vector<LowPassBiquad> sections;
};
