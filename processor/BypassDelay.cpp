#include "BypassDelay.h"

#include <algorithm>

void BypassDelay::prepare (int numChannels)
{
    history.assign ((size_t)std::max (numChannels, 0), std::vector<float> ((size_t)capacity, 0.0f));
    writeIndex = 0;
}

void BypassDelay::remember (float* const* channels, int numChannels, int numSamples) noexcept
{
    run (channels, numChannels, numSamples, 0, false);
}

void BypassDelay::delay (float* const* channels, int numChannels, int numSamples, int delaySamples) noexcept
{
    run (channels, numChannels, numSamples, delaySamples, true);
}

void BypassDelay::run (float* const* channels, int numChannels, int numSamples, int delaySamples,
                       bool replace) noexcept
{
    constexpr int mask = capacity - 1;
    const int lag = std::clamp (delaySamples, 0, capacity - 1);
    const int channelsKept = std::min (numChannels, (int)history.size());

    for (int ch = 0; ch < channelsKept; ++ch)
    {
        auto& kept = history[(size_t)ch];
        float* samples = channels[ch];
        for (int i = 0, at = writeIndex; i < numSamples; ++i, at = (at + 1) & mask)
        {
            kept[(size_t)at] = samples[i];
            if (replace)
                samples[i] = kept[(size_t)((at - lag) & mask)];
        }
    }

    if (numSamples > 0)
        writeIndex = (writeIndex + numSamples) & mask;
}
