// How loud a factory preset leaves the renderer's built-in demo (the synthesised guitar
// DI phrase at 48 kHz): the RMS of the whole processed phrase against the RMS of the
// dry phrase, in decibels. Presets are level-matched on it, so switching between them
// compares tone, not volume.
#pragma once

#include "FactoryPresetTable.h"
#include "PedalProbe.h"

namespace DemoLoudness
{
inline constexpr double sampleRate = 48000.0;

// The demo as the renderer makes it, one channel.
std::vector<float> demo();

// Processed over dry RMS in dB, for the demo through a fresh pedal set to the preset.
double presetGainDb (const PedalProbe& probe, const std::vector<float>& dryDemo, const FactoryPreset& preset);
} // namespace DemoLoudness
