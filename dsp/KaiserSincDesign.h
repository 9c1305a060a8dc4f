// The oversampler's filter prototype: a Kaiser-windowed sinc for 96 dB of stop band, designed in
// double precision once per factor; Oversampler.cpp splits it into its polyphase filters.
#pragma once

#include <vector>

namespace ostrel
{
namespace kaiserSincDesign
{
// Kaiser's length estimate for 96 dB of stop band over a transition of 0.05 of the base rate,
// made odd so the filter has a centre tap.
int tapCountFor (int factor) noexcept;

// The prototype's taps for the factor, cut off at 0.48 of the base rate, summing to 1.
void designPrototype (int factor, std::vector<double>& h);
} // namespace kaiserSincDesign
} // namespace ostrel
