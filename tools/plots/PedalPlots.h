// The pictures a player asks of a drive pedal, measured on the real processor:
// how it bends a signal, which harmonics it adds, what the tone and high-pass controls
// do to the frequency response, and how much aliasing each oversampling setting leaves.
#pragma once

#include "PedalProbe.h"

#include <juce_graphics/juce_graphics.h>

namespace PedalPlots
{
juce::Image transferCurves (const PedalProbe& probe);
juce::Image harmonicSpectrum (const PedalProbe& probe);
juce::Image frequencyResponses (const PedalProbe& probe);
juce::Image aliasing (const PedalProbe& probe);
} // namespace PedalPlots
