#include "PresetState.h"

#include "PluginProcessor.h"

#include <stdexcept>

juce::MemoryBlock PresetState::of (const FactoryPreset& preset)
{
    OstrelBrevikAudioProcessor pedal;

    for (std::size_t p = 0; p < parameterTable.size(); ++p)
    {
        auto* parameter = pedal.apvts.getParameter (parameterTable[p].id);
        if (parameter == nullptr)
            throw std::logic_error (std::string ("the pedal has no control ") + parameterTable[p].id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[p]));
    }

    juce::MemoryBlock state;
    pedal.getStateInformation (state);
    return state;
}
