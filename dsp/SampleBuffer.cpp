#include "SampleBuffer.h"

#include <algorithm>

namespace ostrel
{
namespace compat
{

template <typename SampleType>
void AudioBuffer<SampleType>::setSize (int newNumChannels, int newNumSamples)
{
    if (newNumSamples <= 0 || newNumChannels <= 0)
    {
        channels.clear();
        channels.shrink_to_fit();
        numChannels = 0;
        numSamples = 0;
        return;
    }

    if (channels.size() < static_cast<size_t> (newNumChannels))
        channels.resize (static_cast<size_t> (newNumChannels));

    for (int ch = 0; ch < newNumChannels; ++ch)
    {
        auto& channel = channels[static_cast<size_t> (ch)];
        channel.resize (static_cast<size_t> (newNumSamples));
        std::fill (channel.begin(), channel.end(), SampleType (0));
    }

    numChannels = newNumChannels;
    numSamples = newNumSamples;
}

template <typename SampleType>
SampleType* AudioBuffer<SampleType>::getWritePointer (int channel) noexcept
{
    if (channel < 0 || channel >= numChannels)
        return nullptr;

    return channels[static_cast<size_t> (channel)].data();
}

template <typename SampleType>
const SampleType* AudioBuffer<SampleType>::getReadPointer (int channel) const noexcept
{
    if (channel < 0 || channel >= numChannels)
        return nullptr;

    return channels[static_cast<size_t> (channel)].data();
}

template <typename SampleType>
void AudioBuffer<SampleType>::clear() noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& channel = channels[static_cast<size_t> (ch)];
        std::fill (channel.begin(), channel.end(), SampleType (0));
    }
}

template <typename SampleType>
void AudioBuffer<SampleType>::reserve (int channelCapacity, int sampleCapacity)
{
    if (channelCapacity <= 0 || sampleCapacity <= 0)
        return;

    if (channels.size() < static_cast<size_t> (channelCapacity))
        channels.resize (static_cast<size_t> (channelCapacity));

    for (auto& channel : channels)
        channel.reserve (static_cast<size_t> (sampleCapacity));
}

template class AudioBuffer<float>;

} // namespace compat
} // namespace ostrel
