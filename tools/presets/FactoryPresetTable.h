// The factory presets as the table in resources/factory-presets.tsv holds them: an id,
// a display name, a one-line description and a value for each of the pedal's thirteen
// controls. The table is checked as it is read, so a preset can never carry a value
// the pedal would not take as it is.
#pragma once

#include "Parameters.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct FactoryPreset
{
    std::string id;          // lower case, digits and hyphens: for URIs and the command line
    std::string name;        // what a host's preset browser shows; also the file name
    std::string description; // one line: what it is for
    std::array<float, parameterTable.size()> values{}; // in the order of parameterTable

    float valueOf (std::string_view parameterId) const;
    std::map<std::string, float> settings() const; // control id -> value
};

class FactoryPresetTable
{
public:
    // Reads the tab-separated text; throws std::invalid_argument naming the line and the fault.
    static FactoryPresetTable parse (const std::string& text);

    // The table as it was when this program was built.
    static const FactoryPresetTable& builtIn();

    const std::vector<FactoryPreset>& presets() const { return rows; }

    // The preset with this id or display name (either ignoring case); null if none.
    const FactoryPreset* find (std::string_view idOrName) const;

private:
    void add (FactoryPreset preset, int lineNumber);

    std::vector<FactoryPreset> rows;
};
