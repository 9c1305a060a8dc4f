#include "DemoLoudness.h"

#include "DemoPhrase.h"

#include <cmath>

namespace
{
double rmsDb (const std::vector<float>& signal)
{
    double sum = 0.0;
    for (const auto x : signal)
        sum += static_cast<double> (x) * x;
    return 10.0 * std::log10 (sum / static_cast<double> (signal.size()));
}
} // namespace

std::vector<float> DemoLoudness::demo()
{
    const auto phrase = DemoPhrase::synthesise (sampleRate);
    const auto* samples = phrase.getReadPointer (0);
    return {samples, samples + phrase.getNumSamples()};
}

PedalProbe::Settings DemoLoudness::settingsOf (const FactoryPreset& preset)
{
    PedalProbe::Settings settings;
    for (std::size_t p = 0; p < parameterTable.size(); ++p)
        settings[parameterTable[p].id] = preset.values[p];
    return settings;
}

double DemoLoudness::presetGainDb (const PedalProbe& probe, const std::vector<float>& dryDemo,
                                   const FactoryPreset& preset)
{
    return rmsDb (probe.process (settingsOf (preset), dryDemo)) - rmsDb (dryDemo);
}
