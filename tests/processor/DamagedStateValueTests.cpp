// Saved states whose entries are well formed but whose numbers are not: a project file
// edited by hand, written by a broken tool, or crafted. Whatever a stored value says,
// every parameter must come out finite and in its range, because the audio code and
// the host take the parameters' values as they are. (The parameter tree alone would take
// a NaN through its range's snapping and clamping unchanged.)
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testutil;

TEST (DamagedStateValues, EveryParameterStaysFiniteAndInRange)
{
    const char* const storedValues[]{"nan",  "-nan",  "NaN",      "inf", "-inf",
                                     "1e39", "-1e39", "0x1p-149", "",    "knob"};

    for (const auto* stored : storedValues)
    {
        juce::String entries;
        for (const auto& info : parameterTable)
            entries << "<PARAM id=\"" << info.id << "\" value=\"" << stored << "\"/>";

        OstrelBrevikAudioProcessor p;
        loadState (
            p, makeStateBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS>" + entries + "</PARAMS>"));

        for (const auto& info : parameterTable)
        {
            const auto v = parameterValue (p, info.id);
            EXPECT_TRUE (std::isfinite (v)) << info.id << " from \"" << stored << "\"";
            EXPECT_GE (v, info.minimum) << info.id << " from \"" << stored << "\"";
            EXPECT_LE (v, info.maximum) << info.id << " from \"" << stored << "\"";
            if (info.isBoolean)
                EXPECT_TRUE (v == 0.0f || v == 1.0f) << info.id << " from \"" << stored << "\"";
        }

        // What such a restore leaves is saved as numbers that read back the same.
        OstrelBrevikAudioProcessor again;
        loadState (again, saveState (p));
        EXPECT_EQ (allValues (again), allValues (p)) << "from \"" << stored << "\"";
    }
}

TEST (DamagedStateValues, DuplicatedAttributesAreSavedAsTheValuesInEffect)
{
    // The framework's tree keeps both attributes; the parameters follow the first ones
    // and the next save writes the last, so the project would reopen with another sound.
    const char* const entries[]{
        "<PARAM id=\"volt\" value=\"9.5\" value=\"4.0\"/>",
        "<PARAM id=\"osEnable\" value=\"1\" id=\"temp\" value=\"35.0\"/>",
    };

    for (const auto* entry : entries)
    {
        OstrelBrevikAudioProcessor p;
        loadState (p, makeStateBlob (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS>") +
                                     entry + "</PARAMS>"));

        OstrelBrevikAudioProcessor reopened;
        loadState (reopened, saveState (p));
        EXPECT_EQ (allValues (reopened), allValues (p)) << entry;
    }
}

TEST (DamagedStateValues, ValueThatIsNoDecimalNumberLeavesItsParameterAsItIs)
{
    // A long exponent overflows the framework's own number reader, so values are read as
    // decimal numbers before the parameters see them; anything else keeps the current value.
    const char* const refused[]{
        "1033.3291e39956054688", "1e400", "knob", "", "0x1p-149", "1,5", "6 dB", "nan", "1e39"};

    for (const auto* stored : refused)
    {
        OstrelBrevikAudioProcessor p;
        setParameter (p, ParamIDs::hp, 333.33f);
        const auto before = allValues (p);

        loadState (
            p, makeStateBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS><PARAM id=\"hp\" value=\"" +
                              juce::String (stored) + "\"/></PARAMS>"));

        EXPECT_EQ (allValues (p), before) << "from \"" << stored << "\"";
    }
}

TEST (DamagedStateValues, DecimalNumbersInEveryWrittenFormAreRead)
{
    const std::pair<const char*, float> accepted[]{{"250", 250.0f},      {"250.0", 250.0f},
                                                   {" 1.25e2 ", 125.0f}, {"+300.5", 300.5f},
                                                   {"2E2", 200.0f},      {"1e-300", 20.0f}};

    for (const auto& [stored, expected] : accepted)
    {
        OstrelBrevikAudioProcessor p;
        loadState (
            p, makeStateBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS><PARAM id=\"hp\" value=\"" +
                              juce::String (stored) + "\"/></PARAMS>"));

        EXPECT_FLOAT_EQ (parameterValue (p, ParamIDs::hp), expected) << "from \"" << stored << "\"";
    }
}
