// The factory presets measured: for each, its transfer curve and the harmonics it adds
// to the demo note, and a README table of what each is for with its distortion there.
// The demo note is A3 (220 Hz), a note of the built-in demo's single-note line, played
// as a steady sine at the demo's peak level (-9.9 dBFS, a firm pick into a DI).
#pragma once

#include "FactoryPresetTable.h"
#include "PedalProbe.h"

#include <juce_graphics/juce_graphics.h>

namespace PresetPlots
{
inline constexpr double demoNoteHz = 220.0;

juce::Image overview (const PedalProbe& probe, const FactoryPresetTable& table);

// Total harmonic distortion of the demo note (harmonics 2 to 10), in per cent.
double demoNoteThdPercent (const PedalProbe& probe, const FactoryPreset& preset);

// A Markdown table: name, what it is for, THD on the demo note.
juce::String readmeTable (const PedalProbe& probe, const FactoryPresetTable& table);
} // namespace PresetPlots
