// ostrel_preset_levels: measures how much louder or quieter each factory preset leaves
// the built-in demo than the dry demo, and with --write sets each preset's Output in
// the table so that it comes out as loud as the dry demo.
//   ostrel_preset_levels [--write] [table.tsv]     (default: the project's table)
#include "DemoLoudness.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

namespace
{
std::string readText (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    if (!file)
        throw std::runtime_error ("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string twoDecimals (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", value);
    std::string s (text);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

// The table's text with the Output field of each named preset replaced; comments,
// order and every other field stay as they were.
std::string withOutputs (const std::string& text, const std::map<std::string, std::string>& outputs)
{
    std::istringstream lines (text);
    std::ostringstream result;
    std::string line;
    std::size_t outColumn = 0;

    while (std::getline (lines, line))
    {
        std::vector<std::string> fields;
        std::istringstream split (line);
        for (std::string field; std::getline (split, field, '\t');)
            fields.push_back (field);

        if (!line.empty() && line[0] != '#' && !fields.empty())
        {
            if (fields[0] == "id")
                outColumn = static_cast<std::size_t> (std::find (fields.begin(), fields.end(), "out") -
                                                      fields.begin());
            else if (const auto found = outputs.find (fields[0]);
                     found != outputs.end() && outColumn < fields.size())
            {
                fields[outColumn] = found->second;
                line.clear();
                for (std::size_t i = 0; i < fields.size(); ++i)
                    line += (i > 0 ? "\t" : "") + fields[i];
            }
        }
        result << line << "\n";
    }
    return result.str();
}

int run (bool write, const std::string& path)
{
    const auto text = readText (path);
    const auto table = FactoryPresetTable::parse (text);
    const PedalProbe probe (DemoLoudness::sampleRate);
    const auto dry = DemoLoudness::demo();

    std::map<std::string, std::string> outputs;
    std::printf ("%-20s %10s %10s %10s\n", "preset", "Output", "vs dry", "new Output");
    for (const auto& preset : table.presets())
    {
        const auto gain = DemoLoudness::presetGainDb (probe, dry, preset);
        const auto output = preset.valueOf ("out");
        // The Output control is the last gain in the chain: its decibels add straight on.
        const auto matched = std::clamp (std::round ((output - gain) * 100.0) / 100.0, -24.0, 24.0);
        outputs[preset.id] = twoDecimals (matched);
        std::printf ("%-20s %10.2f %+10.2f %10s\n", preset.name.c_str(), output, gain,
                     outputs[preset.id].c_str());
    }

    if (write)
    {
        std::ofstream (path, std::ios::binary) << withOutputs (text, outputs);
        std::cout << "wrote the new Output values into " << path << "\n";
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    bool write = false;
    std::string path = OSTREL_FACTORY_PRESET_TABLE;

    for (int i = 1; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--write")
            write = true;
        else
            path = argv[i];
    }

    try
    {
        return run (write, path);
    }
    catch (const std::exception& error)
    {
        std::cerr << "ostrel_preset_levels: error: " << error.what() << "\n";
        return 1;
    }
}
