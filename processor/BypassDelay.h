// The dry signal of a bypassed pedal, held back by the delay the host compensates for: with
// oversampling on the pedal reports its filters' delay, so a dry signal passed straight
// through would play that much early and the track would jump in time at every bypass.
#pragma once

#include <vector>

class BypassDelay
{
public:
    // Longer than any delay the pedal reports; a power of two, so indices wrap by masking.
    static constexpr int capacity = 256;

    // Sizes the history for the channels and clears it. Allocates.
    void prepare (int numChannels);

    // Keeps the input the pedal is about to process, so a bypass that starts with the next
    // block carries on from it without a gap.
    void remember (float* const* channels, int numChannels, int numSamples) noexcept;

    // Replaces each sample by the input of delaySamples earlier (0 passes it as it is).
    void delay (float* const* channels, int numChannels, int numSamples, int delaySamples) noexcept;

private:
    void run (float* const* channels, int numChannels, int numSamples, int delaySamples,
              bool replace) noexcept;

    std::vector<std::vector<float>> history;
    int writeIndex = 0;
};
