/*
 * Converts between a hosted plug-in's bare component bytes and the XML wrapper its host works
 * with. save() decodes the component element out of the wrapper, and restore() builds a wrapper
 * round bare bytes before handing them over. Both use hostWrapperIn() to recognise the wrapped
 * form.
 */
#include "PluginState.h"

namespace
{
std::unique_ptr<juce::XmlElement> hostWrapperIn (const juce::MemoryBlock& data)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), static_cast<int> (data.getSize()));
    // XML with another root tag also gives null, so restore() treats it as bare component bytes.
    return xml != nullptr && xml->hasTagName (PluginState::hostWrapperTag) ? std::move (xml) : nullptr;
}
} // namespace

juce::MemoryBlock PluginState::save (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    juce::MemoryBlock component;
    if (const auto wrapper = hostWrapperIn (hostState))
        if (const auto* element = wrapper->getChildByName (PluginState::componentTag))
            component.fromBase64Encoding (element->getAllSubText().trim());

    return component;
}

void PluginState::restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    // Data already in the wrapper passes unchanged; wrapping it twice would give the plug-in XML
    // as its component state.
    if (hostWrapperIn (state) != nullptr)
    {
        plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        return;
    }

    juce::XmlElement wrapper (PluginState::hostWrapperTag);
    wrapper.createNewChildElement (PluginState::componentTag)->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (wrapper, wrapped);
    plugin.setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
}
