// ostrel_preset_writer: makes every delivered form of the factory presets from the
// table built into it, into one folder:
//   vst3/<name>.vstpreset             for VST3 hosts' preset browsers
//   lv2/KolvaneTube-presets.lv2/      the LV2 preset bundle
//   states/<name>.state               the plain state, for the Standalone's "Load a saved state"
// Every earlier content of those three folders is replaced.
//   ostrel_preset_writer <folder>
#include "Lv2PresetBundle.h"
#include "PresetState.h"
#include "Vst3PresetFile.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
juce::File freshFolder (const juce::File& parent, const juce::String& name)
{
    const auto folder = parent.getChildFile (name);
    if (!folder.deleteRecursively() || !folder.createDirectory())
        throw std::runtime_error ("cannot make an empty folder " + folder.getFullPathName().toStdString());
    return folder;
}

void writeFile (const juce::File& file, const juce::MemoryBlock& data)
{
    if (!file.replaceWithData (data.getData(), data.getSize()))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

void writeAll (const juce::File& folder)
{
    const auto vst3 = freshFolder (folder, "vst3");
    const auto states = freshFolder (folder, "states");
    const auto lv2 = freshFolder (folder, "lv2");
    const auto lv2Bundle = freshFolder (lv2, Lv2PresetBundle::folderName);

    std::vector<Lv2PresetBundle::Entry> entries;
    for (const auto& preset : FactoryPresetTable::builtIn().presets())
    {
        const auto state = PresetState::of (preset);
        const auto fileName = juce::String::fromUTF8 (preset.name.c_str());
        writeFile (vst3.getChildFile (fileName + ".vstpreset"), Vst3PresetFile::write (state));
        writeFile (states.getChildFile (fileName + ".state"), state);
        entries.push_back ({preset, state});
    }
    Lv2PresetBundle::write (lv2Bundle, JucePlugin_LV2URI, entries);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    if (argc != 2)
    {
        std::cerr << "usage: ostrel_preset_writer <folder>\n";
        return 2;
    }

    try
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
        writeAll (folder);
        std::cout << "wrote " << FactoryPresetTable::builtIn().presets().size() << " factory presets into "
                  << folder.getFullPathName() << "\n";
        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << "ostrel_preset_writer: error: " << error.what() << "\n";
        return 1;
    }
}
