// The parameters of a hosted plug-in, found by the names a user types. A plug-in built
// with the framework shows a VST3 host numeric ids derived from its string ids, so a
// user's "drive" is matched through that derivation as well as by display name.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

class HostedParameters
{
public:
    explicit HostedParameters (juce::AudioPluginInstance& plugin);

    // The parameter a user means by this identifier or name; throws RenderError if none.
    juce::AudioProcessorParameter& find (const juce::String& idOrName) const;

    // True when the plug-in has a parameter of this identifier (not a display name).
    bool hasId (const juce::String& id) const { return findById (id) != nullptr; }

    // The normalised value for a value given in the parameter's own units, or "on" /
    // "off" for a switch; throws RenderError if it is not a number or lies outside the
    // range the plug-in shows for the parameter.
    static float normalisedValueFor (juce::AudioProcessorParameter& parameter, const juce::String& text);

    // One line per parameter: identifier, name, range and current value.
    juce::String describe() const;

private:
    static juce::String derivedVst3Id (const juce::String& stringId, bool clearTopBit);
    juce::AudioProcessorParameter* findById (const juce::String& id) const;

    // The string ids a framework-built plug-in keeps in its saved state, keyed by the
    // numeric ids the host sees; empty for other plug-ins.
    void learnStringIds();
    juce::String displayIdOf (juce::AudioProcessorParameter& parameter) const;
    static juce::String squeezed (const juce::String& name);

    juce::AudioPluginInstance& plugin;
    std::map<juce::String, juce::String> stringIdForHostId;
};
