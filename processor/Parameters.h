// The pedal's thirteen controls as the host sees them: one list, used by the
// processor to build its parameter tree, by the editor to bind its controls and by
// the tests to check what a host is shown.
#pragma once

#include <array>

namespace ParamIDs
{
inline constexpr const char* gain = "gain";
inline constexpr const char* hp = "hp";
inline constexpr const char* tone = "tone";
inline constexpr const char* drive = "drive";
inline constexpr const char* out = "out";
inline constexpr const char* temp = "temp";
inline constexpr const char* volt = "volt";
inline constexpr const char* volt300 = "volt300";
inline constexpr const char* osEnable = "osEnable";
inline constexpr const char* instLine = "instLine";
inline constexpr const char* boost = "boost";
inline constexpr const char* osX4 = "osX4";
inline constexpr const char* tubeType = "tubeType";
} // namespace ParamIDs

struct ParameterInfo
{
    const char* id;
    const char* name;
    bool isBoolean;
    float minimum;
    float maximum;
    float defaultValue;
};

// In host order: index 0 is gain, index 12 is tubeType. Booleans run from 0 to 1.
inline constexpr std::array<ParameterInfo, 13> parameterTable{{
    {ParamIDs::gain, "Gain", false, 0.0f, 24.0f, 6.0f},
    {ParamIDs::hp, "HighPass", false, 20.0f, 1200.0f, 80.0f},
    {ParamIDs::tone, "Tone", false, 0.0f, 1.0f, 0.5f},
    {ParamIDs::drive, "Drive", false, 0.0f, 20.0f, 3.0f},
    {ParamIDs::out, "Output", false, -24.0f, 24.0f, 0.0f},
    {ParamIDs::temp, "Temperature", false, 15.0f, 75.0f, 35.0f},
    {ParamIDs::volt, "Voltage", false, 3.0f, 18.0f, 9.0f},
    {ParamIDs::volt300, "Power Volt", true, 0.0f, 1.0f, 1.0f},
    {ParamIDs::osEnable, "Oversampling", true, 0.0f, 1.0f, 0.0f},
    {ParamIDs::instLine, "Inst/Line", true, 0.0f, 1.0f, 0.0f},
    {ParamIDs::boost, "Boost", true, 0.0f, 1.0f, 0.0f},
    {ParamIDs::osX4, "OS x4", true, 0.0f, 1.0f, 0.0f},
    {ParamIDs::tubeType, "Tube Type", true, 0.0f, 1.0f, 1.0f},
}};

// Every float control moves in steps of 0.01 from its minimum.
inline constexpr float parameterStep = 0.01f;
