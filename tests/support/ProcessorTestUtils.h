// Small helpers shared by the tests that drive the real processor.
#pragma once

#include "Parameters.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <string>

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
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// A state blob laid out as the processor writes it, around any text, with the length
// field free to lie about the text's size.
inline juce::MemoryBlock makeStateBlob (const juce::String& text, int lengthField, juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (lengthField);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock makeStateBlob (const juce::String& text)
{
    return makeStateBlob (text, (int) text.getNumBytesAsUTF8());
}

} // namespace testutil
