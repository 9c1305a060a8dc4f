// ostrel_plots: measures the real pedal processor and draws the README's pictures.
//   ostrel_plots <folder>     writes the five PNGs into the folder (docs/ by default) and
//                             prints the README's table of the factory presets
#include "PedalPlots.h"
#include "PlotCanvas.h"
#include "PresetPlots.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "docs");
    if (!folder.createDirectory())
    {
        std::cerr << "ostrel_plots: error: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const PedalProbe probe (48000.0);
    const std::pair<const char*, juce::Image (*) (const PedalProbe&)> pictures[]{
        {"transfer-curves.png", PedalPlots::transferCurves},
        {"harmonics-220hz.png", PedalPlots::harmonicSpectrum},
        {"frequency-response.png", PedalPlots::frequencyResponses},
        {"aliasing-5khz.png", PedalPlots::aliasing},
        {"presets.png",
         [] (const PedalProbe& p) { return PresetPlots::overview (p, FactoryPresetTable::builtIn()); }},
    };

    for (const auto& [name, draw] : pictures)
    {
        const auto file = folder.getChildFile (name);
        if (!savePng (draw (probe), file))
        {
            std::cerr << "ostrel_plots: error: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "wrote " << file.getFullPathName() << "\n";
    }

    std::cout << "\nThe factory presets, for the README:\n\n"
              << PresetPlots::readmeTable (probe, FactoryPresetTable::builtIn());
    return 0;
}
