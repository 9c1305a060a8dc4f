// A .vstpreset: Steinberg's preset file, written and read with the preset-file code of
// the VST3 SDK that ships inside the framework. It names the plug-in's audio-module
// class and holds the component state a VST3 host hands to that class.
#pragma once

#include <juce_core/juce_core.h>

namespace Vst3PresetFile
{
// The file for this component state, for KolvaneTube's audio-module class.
juce::MemoryBlock write (const juce::MemoryBlock& componentState);
} // namespace Vst3PresetFile
