// Writes the fuzzer's seed corpus: states saved by the real processor in the settings
// a user's projects hold (defaults, the extremes, each oversampling mode, both tube
// types, line input, boost), one file each, into the directory given.
#include "Parameters.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <map>
#include <string>

namespace
{
using Settings = std::map<std::string, float>;

void write (const juce::File& dir, const char* name, const Settings& settings)
{
    OstrelBrevikAudioProcessor p;
    for (const auto& [id, value] : settings)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    juce::MemoryBlock state;
    p.getStateInformation (state);
    dir.getChildFile (juce::String (name) + ".state").replaceWithData (state.getData(), state.getSize());
}

Settings everyParameterAt (bool maximum)
{
    Settings s;
    for (const auto& info : parameterTable)
        s[info.id] = maximum ? info.maximum : info.minimum;
    return s;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: ostrel_state_seeds <corpus directory>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    dir.createDirectory();

    write (dir, "defaults", {});
    write (dir, "all-minimum", everyParameterAt (false));
    write (dir, "all-maximum", everyParameterAt (true));
    write (dir, "oversampling-x2", {{ParamIDs::osEnable, 1.0f}});
    write (dir, "oversampling-x4", {{ParamIDs::osEnable, 1.0f}, {ParamIDs::osX4, 1.0f}});
    write (dir, "x4-without-oversampling", {{ParamIDs::osX4, 1.0f}});
    write (dir, "other-tube-hot",
           {{ParamIDs::tubeType, 0.0f}, {ParamIDs::drive, 14.37f}, {ParamIDs::temp, 68.5f}});
    write (dir, "line-boost-low-supply",
           {{ParamIDs::instLine, 1.0f},
            {ParamIDs::boost, 1.0f},
            {ParamIDs::volt300, 0.0f},
            {ParamIDs::volt, 4.2f}});
    write (dir, "bright-thin",
           {{ParamIDs::hp, 1033.33f},
            {ParamIDs::tone, 0.97f},
            {ParamIDs::gain, 21.5f},
            {ParamIDs::out, -17.25f}});
    return 0;
}
