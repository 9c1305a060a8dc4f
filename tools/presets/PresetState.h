// A factory preset as the pedal itself saves it: the state blob of a real processor
// whose controls stand at the preset's values. Every preset file carries these bytes.
#pragma once

#include "FactoryPresetTable.h"

#include <juce_core/juce_core.h>

namespace PresetState
{
juce::MemoryBlock of (const FactoryPreset& preset);
}
