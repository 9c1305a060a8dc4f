// Small helpers shared by the tests that drive the real processor.
#pragma once

#include "MessageLoop.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace testutil
{

inline juce::RangedAudioParameter& parameter (OstrelBrevikAudioProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    jassert (param != nullptr);
    return *param;
}

// Sets a parameter in its own units, as host automation or the editor would.
inline void setParameter (OstrelBrevikAudioProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

inline float parameterValue (OstrelBrevikAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

inline std::map<std::string, float> allValues (OstrelBrevikAudioProcessor& p)
{
    std::map<std::string, float> values;
    for (const auto& info : parameterTable)
        values[info.id] = parameterValue (p, info.id);
    return values;
}

inline juce::MemoryBlock saveState (OstrelBrevikAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void loadState (OstrelBrevikAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int)block.getSize());
}

// A state blob laid out as the processor writes it, around any text, with the length
// field free to lie about the text's size.
inline juce::MemoryBlock makeStateBlob (const juce::String& text, int lengthField,
                                        juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int)magic);
    out.writeInt (lengthField);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock makeStateBlob (const juce::String& text)
{
    return makeStateBlob (text, (int)text.getNumBytesAsUTF8());
}

} // namespace testutil

namespace testutil
{

// Prepares the processor the way a host's plug-in client does: the framework learns the
// rate and block size first, then the processor is prepared.
inline void prepare (OstrelBrevikAudioProcessor& p, double sampleRate, int blockSize)
{
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

// Runs one block as the framework's plug-in client does: under the callback lock, and
// silence instead of processing while the processor is suspended.
inline void processAsHost (OstrelBrevikAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock lock (p.getCallbackLock());

    if (p.isSuspended())
        buffer.clear();
    else
        p.processBlock (buffer, midi);
}

// A steady sine, continuous across calls.
class SineSource
{
public:
    SineSource (double frequency, double sampleRate, float amplitude)
        : increment (juce::MathConstants<double>::twoPi * frequency / sampleRate)
        , level (amplitude)
    {
    }

    void fill (juce::AudioBuffer<float>& buffer, int numChannels)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto value = (float)(level * std::sin (phase));
            phase += increment;
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, i, value);
        }
    }

private:
    double phase = 0.0, increment;
    float level;
};

// Feeds a sine through the processor in host-sized blocks and returns channel 0 of the
// output, all blocks joined.
inline std::vector<float> render (OstrelBrevikAudioProcessor& p, SineSource& source, int totalSamples,
                                  int blockSize, int numChannels = 2)
{
    std::vector<float> out;
    out.reserve ((size_t)totalSamples);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (int done = 0; done < totalSamples; done += blockSize)
    {
        const int n = std::min (blockSize, totalSamples - done);
        buffer.setSize (numChannels, n, false, false, true);
        source.fill (buffer, numChannels);
        processAsHost (p, buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}

inline float peak (const std::vector<float>& samples, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < std::min (to, samples.size()); ++i)
        m = std::max (m, std::abs (samples[i]));
    return m;
}

} // namespace testutil
