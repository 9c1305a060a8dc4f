#include "Lv2PresetBundle.h"

#include <stdexcept>

namespace
{
const char* const prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";

void writeText (const juce::File& file, const juce::String& text)
{
    if (!file.replaceWithText (text, false, false, "\n"))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}
} // namespace

juce::String Lv2PresetBundle::presetUri (const juce::String& pluginUri, const FactoryPreset& preset)
{
    return pluginUri + "/presets#" + juce::String (preset.id);
}

void Lv2PresetBundle::write (const juce::File& bundle, const juce::String& pluginUri,
                             const std::vector<Entry>& entries)
{
    // The manifest only says which presets exist; hosts read their states from
    // presets.ttl when they load one. Names and descriptions are plain text (the table
    // refuses quotes and backslashes), so they go into Turtle strings as they are.
    juce::String manifest (prefixes), presets (prefixes);

    // The key of the state property the framework's LV2 client stores and restores.
    const auto stateKey = pluginUri + ":StateString";

    for (const auto& [preset, state] : entries)
    {
        const auto uri = presetUri (pluginUri, preset);
        manifest << "<" << uri << ">\n"
                 << "    a pset:Preset ;\n"
                 << "    lv2:appliesTo <" << pluginUri << "> ;\n"
                 << "    rdfs:seeAlso <presets.ttl> .\n\n";

        presets << "<" << uri << ">\n"
                << "    a pset:Preset ;\n"
                << "    lv2:appliesTo <" << pluginUri << "> ;\n"
                << "    rdfs:label \"" << juce::String::fromUTF8 (preset.name.c_str()) << "\" ;\n"
                << "    rdfs:comment \"" << juce::String::fromUTF8 (preset.description.c_str()) << "\" ;\n"
                << "    state:state [\n"
                << "        <" << stateKey << "> \"" << state.toBase64Encoding() << "\"\n"
                << "    ] .\n\n";
    }

    writeText (bundle.getChildFile ("manifest.ttl"), manifest);
    writeText (bundle.getChildFile ("presets.ttl"), presets);
}
