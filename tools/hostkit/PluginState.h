// The plug-in's own state as a file: the bytes the plug-in itself writes when a DAW
// saves a project (its VST3 component state), not the framework host's wrapper around
// them, so a state saved here loads in a DAW's project and the other way round.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace PluginState
{
// The framework's VST3 host keeps the plug-in's component state base64-encoded in an XML
// element of this name inside its own state.
inline constexpr const char* hostWrapperTag = "VST3PluginState";
inline constexpr const char* componentTag = "IComponent";

// The state the hosted plug-in reports now; empty if its host wrapper cannot be read.
juce::MemoryBlock save (juce::AudioPluginInstance& plugin);

// Hands a state to the plug-in: its own bytes as save() writes them, or the framework
// host's wrapper, which some tools write instead.
void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state);
} // namespace PluginState
