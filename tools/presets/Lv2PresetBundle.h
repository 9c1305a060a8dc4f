// The LV2 preset bundle: a folder of its own, installed beside the plug-in's bundle,
// whose manifest lists every factory preset as a pset:Preset of the plug-in. Each
// preset's state holds the plug-in's state blob in the one property the framework's
// LV2 client restores from (its "StateString", the blob in the framework's base-64).
#pragma once

#include "FactoryPresetTable.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Lv2PresetBundle
{
inline constexpr const char* folderName = "KolvaneTube-presets.lv2";

struct Entry
{
    const FactoryPreset& preset;
    juce::MemoryBlock state;
};

// Writes manifest.ttl and presets.ttl into the (existing, empty) bundle folder.
void write (const juce::File& bundle, const juce::String& pluginUri, const std::vector<Entry>& entries);

// The preset's own URI, under the plug-in's.
juce::String presetUri (const juce::String& pluginUri, const FactoryPreset& preset);
} // namespace Lv2PresetBundle
