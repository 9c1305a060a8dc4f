// Every factory preset leaves the built-in demo within 1 dB of the dry demo's RMS, so a
// player switching presets hears the tone change, not the volume.
#include "DemoLoudness.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (FactoryPresetLoudness, EachPresetIsAsLoudAsTheDryDemoWithinOneDecibel)
{
    const PedalProbe probe (DemoLoudness::sampleRate);
    const auto dry = DemoLoudness::demo();

    for (const auto& preset : FactoryPresetTable::builtIn().presets())
    {
        const auto gainDb = DemoLoudness::presetGainDb (probe, dry, preset);
        EXPECT_TRUE (std::isfinite (gainDb)) << preset.name;
        EXPECT_LT (std::abs (gainDb), 1.0) << preset.name << " is " << gainDb << " dB off the dry demo";
    }
}
