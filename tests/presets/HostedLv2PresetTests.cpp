// The factory LV2 presets as an LV2 host meets them: the preset bundle read by the host's
// LV2 world (lilv) beside the plug-in's bundle, each preset listed under its name and,
// applied, giving the table's values.
#include "BundleUnderTest.h"
#include "FactoryPresetTable.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

namespace
{
// An LV2 host hands the plug-in's parameter changes back to its controls as it runs.
void playABlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
}

int programNamed (juce::AudioPluginInstance& plugin, const std::string& name)
{
    int found = -1;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i).toStdString() == name)
        {
            EXPECT_EQ (found, -1) << name << " is listed twice";
            found = i;
        }
    return found;
}
} // namespace

TEST (FactoryLv2Presets, EachIsListedByNameAndGivesTheTablesValues)
{
    Lv2Host host;
    juce::String error;
    auto plugin = host.instantiate (OSTREL_BUILT_LV2_BUNDLE, OSTREL_LV2_URI, 48000.0, 64, error,
                                    {juce::File (OSTREL_PRESET_DIR).getChildFile ("lv2").getFullPathName()});
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 64);

    // Applied in turn, so each one changes what the one before left.
    for (const auto& preset : FactoryPresetTable::builtIn().presets())
    {
        SCOPED_TRACE (preset.name);
        const auto program = programNamed (*plugin, preset.name);
        ASSERT_GE (program, 0) << "not among the host's presets";
        plugin->setCurrentProgram (program);
        playABlock (*plugin);

        for (std::size_t p = 0; p < parameterTable.size(); ++p)
        {
            const auto& info = parameterTable[p];
            auto* parameter = parameterNamed (*plugin, info.name);
            ASSERT_NE (parameter, nullptr) << info.name;
            const auto value = info.minimum + parameter->getValue() * (info.maximum - info.minimum);
            // Far closer than the 0.01 step the controls move in.
            EXPECT_NEAR (value, preset.values[p], 1.0e-3f) << info.id;
        }
    }
    plugin->releaseResources();
}
