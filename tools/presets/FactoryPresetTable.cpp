#include "FactoryPresetTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <stdexcept>

extern const char* const builtInFactoryPresetText; // generated from the table at build time

namespace
{
constexpr std::size_t textColumns = 3; // id, name, description; then one column per control

std::vector<std::string> splitTabs (const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (auto tab = line.find ('\t'); tab != std::string::npos; tab = line.find ('\t', start))
    {
        fields.push_back (line.substr (start, tab - start));
        start = tab + 1;
    }
    fields.push_back (line.substr (start));
    return fields;
}

std::string lowerCase (std::string_view text)
{
    std::string lower (text);
    std::transform (lower.begin(), lower.end(), lower.begin(),
                    [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return lower;
}

[[noreturn]] void fail (int lineNumber, const std::string& fault)
{
    throw std::invalid_argument ("factory preset table, line " + std::to_string (lineNumber) + ": " + fault);
}

bool isIdCharacter (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Text that goes into Turtle strings and terminal output unescaped, and for a name into
// file names too.
bool isPlainText (const std::string& text, std::string_view refused)
{
    return std::none_of (text.begin(), text.end(),
                         [refused] (unsigned char c) {
                             return c < 0x20 ||
                                    refused.find (static_cast<char> (c)) != std::string_view::npos;
                         });
}

float parseValue (const std::string& field, const ParameterInfo& parameter, int lineNumber)
{
    float value = 0.0f;
    const auto* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars (field.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite (value))
        fail (lineNumber, std::string (parameter.id) + " is \"" + field + "\", not a number");

    if (value < parameter.minimum || value > parameter.maximum)
        fail (lineNumber, std::string (parameter.id) + " " + field + " is outside its range");

    if (parameter.isBoolean && value != 0.0f && value != 1.0f)
        fail (lineNumber, std::string (parameter.id) + " is a switch: 0 or 1, not " + field);

    const auto steps = (value - parameter.minimum) / parameterStep;
    if (!parameter.isBoolean && std::abs (steps - std::round (steps)) > 1.0e-3f)
        fail (lineNumber, std::string (parameter.id) + " " + field + " is not on a 0.01 step");

    return value;
}

// Where each control's column is, from the header line.
std::array<std::size_t, parameterTable.size()> columnsOf (const std::vector<std::string>& header,
                                                          int lineNumber)
{
    if (header.size() != textColumns + parameterTable.size() || header[0] != "id" || header[1] != "name" ||
        header[2] != "description")
        fail (lineNumber, "the header must be id, name, description and the thirteen control ids");

    std::array<std::size_t, parameterTable.size()> columns{};
    for (std::size_t p = 0; p < parameterTable.size(); ++p)
    {
        const auto found = std::find (header.begin() + textColumns, header.end(), parameterTable[p].id);
        if (found == header.end())
            fail (lineNumber, std::string ("the header has no column for ") + parameterTable[p].id);
        columns[p] = static_cast<std::size_t> (found - header.begin());
    }
    return columns;
}
} // namespace

float FactoryPreset::valueOf (std::string_view parameterId) const
{
    for (std::size_t p = 0; p < parameterTable.size(); ++p)
        if (parameterId == parameterTable[p].id)
            return values[p];
    throw std::invalid_argument ("the pedal has no control " + std::string (parameterId));
}

std::map<std::string, float> FactoryPreset::settings() const
{
    std::map<std::string, float> byId;
    for (std::size_t p = 0; p < parameterTable.size(); ++p)
        byId[parameterTable[p].id] = values[p];
    return byId;
}

FactoryPresetTable FactoryPresetTable::parse (const std::string& text)
{
    FactoryPresetTable table;
    std::istringstream lines (text);
    std::string line;
    int lineNumber = 0;
    bool haveHeader = false;
    std::array<std::size_t, parameterTable.size()> columns{};

    while (std::getline (lines, line))
    {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;

        const auto fields = splitTabs (line);
        if (!haveHeader)
        {
            columns = columnsOf (fields, lineNumber);
            haveHeader = true;
            continue;
        }

        if (fields.size() != textColumns + parameterTable.size())
            fail (lineNumber, "has " + std::to_string (fields.size()) + " fields, not " +
                                  std::to_string (textColumns + parameterTable.size()));

        FactoryPreset preset{fields[0], fields[1], fields[2], {}};
        for (std::size_t p = 0; p < parameterTable.size(); ++p)
            preset.values[p] = parseValue (fields[columns[p]], parameterTable[p], lineNumber);
        table.add (std::move (preset), lineNumber);
    }

    if (table.rows.empty())
        fail (lineNumber, "the table holds no preset");
    return table;
}

void FactoryPresetTable::add (FactoryPreset preset, int lineNumber)
{
    if (preset.id.empty() || !std::all_of (preset.id.begin(), preset.id.end(), isIdCharacter))
        fail (lineNumber, "the id \"" + preset.id + "\" must be lower-case letters, digits and hyphens");

    if (preset.name.empty() || !isPlainText (preset.name, "\"\\/<>:*?|"))
        fail (lineNumber, "the name \"" + preset.name +
                              "\" must be plain text, without quotes, slashes or "
                              "the other characters a file name cannot hold");

    if (preset.description.empty() || !isPlainText (preset.description, "\"\\"))
        fail (lineNumber,
              "the description of \"" + preset.name + "\" must be plain text, without quotes or backslashes");

    if (find (preset.id) != nullptr || find (preset.name) != nullptr)
        fail (lineNumber, "the id or name of \"" + preset.name + "\" is already taken");

    rows.push_back (std::move (preset));
}

const FactoryPreset* FactoryPresetTable::find (std::string_view idOrName) const
{
    const auto wanted = lowerCase (idOrName);
    for (const auto& preset : rows)
        if (preset.id == wanted || lowerCase (preset.name) == wanted)
            return &preset;
    return nullptr;
}

const FactoryPresetTable& FactoryPresetTable::builtIn()
{
    static const auto table = parse (builtInFactoryPresetText);
    return table;
}
