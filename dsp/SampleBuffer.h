// The library's own multichannel sample buffer: one contiguous array per channel, so the
// circuit models can hold audio without depending on the plug-in framework.
#pragma once

#include <vector>

namespace ostrel
{
namespace compat
{

template <typename SampleType>
class AudioBuffer
{
public:
    AudioBuffer() = default;

    // Resizes to numChannels arrays of numSamples zeroed samples. A size of 0 samples (or fewer)
    // releases every array. Storage that is already large enough is reused, so shrinking and
    // growing back within the largest size seen does not allocate.
    void setSize (int newNumChannels, int newNumSamples);

    int getNumChannels() const noexcept { return numChannels; }
    int getNumSamples() const noexcept { return numSamples; }

    // Null when the channel does not exist; callers skip such a channel.
    SampleType* getWritePointer (int channel) noexcept;
    const SampleType* getReadPointer (int channel) const noexcept;

    void clear() noexcept;

    // Makes room for numChannels arrays of numSamples samples without changing the current size
    // or content, so a later setSize up to that size allocates nothing (for a reconfiguration on
    // the audio thread). Allocates.
    void reserve (int channelCapacity, int sampleCapacity);

private:
    // Arrays beyond numChannels are spare storage kept for reuse; they are never handed out.
    std::vector<std::vector<SampleType>> channels;
    int numChannels = 0;
    int numSamples = 0;
};

extern template class AudioBuffer<float>;

} // namespace compat
} // namespace ostrel
