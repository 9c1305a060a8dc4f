// The factory preset table is refused, with the line named, for anything the pedal would
// not take as it is: a value out of range or off its step, a switch that is not 0 or 1,
// a missing control, a clashing name, or a name that cannot be a file name.
#include "FactoryPresetTable.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
const std::string header =
    "id\tname\tdescription\tgain\thp\ttone\tdrive\tout\ttemp\tvolt\tvolt300\tosEnable\t"
    "instLine\tboost\tosX4\ttubeType\n";
const std::string goodRow = "crunch\tCrunch\tSome hair\t12\t100\t0.5\t10\t-21.9\t40\t9\t1\t0\t0\t0\t0\t0\n";

std::string refusal (const std::string& text)
{
    try
    {
        FactoryPresetTable::parse (text);
    }
    catch (const std::invalid_argument& error)
    {
        return error.what();
    }
    return {};
}
} // namespace

TEST (FactoryPresetTable, ReadsRowsByTheHeadersColumnsAndFindsThemByIdOrName)
{
    // The controls' columns may come in any order; comments and blank lines are skipped.
    const auto table = FactoryPresetTable::parse (
        "# a comment\n\n"
        "id\tname\tdescription\ttubeType\tosX4\tboost\tinstLine\tosEnable\tvolt300\tvolt\ttemp\tout\tdrive\t"
        "tone\thp\tgain\n"
        "lead\tBig Lead\tLoud\t0\t1\t1\t0\t1\t1\t9\t45\t-23.29\t17\t0.45\t160\t18\r\n");

    ASSERT_EQ (table.presets().size(), 1u);
    const auto& lead = table.presets()[0];
    EXPECT_EQ (lead.name, "Big Lead");
    EXPECT_EQ (lead.description, "Loud");
    EXPECT_FLOAT_EQ (lead.valueOf ("gain"), 18.0f);
    EXPECT_FLOAT_EQ (lead.valueOf ("out"), -23.29f);
    EXPECT_FLOAT_EQ (lead.valueOf ("tubeType"), 0.0f);
    EXPECT_FLOAT_EQ (lead.valueOf ("osX4"), 1.0f);
    EXPECT_EQ (table.find ("lead"), &lead);
    EXPECT_EQ (table.find ("big lead"), &lead);
    EXPECT_EQ (table.find ("Lead"), &lead);
    EXPECT_EQ (table.find ("crunch"), nullptr);
}

TEST (FactoryPresetTable, RefusesWhatThePedalWouldNotTakeAsItIs)
{
    ASSERT_EQ (refusal (header + goodRow), "");

    const auto withField = [] (int column, const std::string& value)
    {
        auto fields = goodRow;
        std::size_t start = 0;
        for (int i = 0; i < column; ++i)
            start = fields.find ('\t', start) + 1;
        const auto end = fields.find_first_of ("\t\n", start);
        return header + fields.replace (start, end - start, value);
    };

    struct Case
    {
        std::string text;
        const char* expected;
    };
    const Case cases[]{
        {withField (3, "25"), "line 2: gain 25 is outside its range"},
        {withField (5, "0.505"), "line 2: tone 0.505 is not on a 0.01 step"},
        {withField (4, "fast"), "line 2: hp is \"fast\", not a number"},
        {withField (4, "nan"), "line 2: hp is \"nan\", not a number"},
        {withField (10, "0.5"), "line 2: volt300 is a switch"},
        {withField (0, "Crunch"), "line 2: the id \"Crunch\""},
        {withField (1, "Crunch/Clean"), "line 2: the name \"Crunch/Clean\""},
        {withField (2, "say \"hi\""), "line 2: the description of \"Crunch\""},
        {header + goodRow + goodRow, "line 3: the id or name of \"Crunch\" is already taken"},
        {header + "crunch\tCrunch\tSome hair\t12\n", "line 2: has 4 fields, not 16"},
        {"id\tname\tdescription\tgain\n" + goodRow, "line 1: the header"},
        {header, "the table holds no preset"},
    };

    for (const auto& c : cases)
        EXPECT_NE (refusal (c.text).find (c.expected), std::string::npos)
            << "expected \"" << c.expected << "\", got \"" << refusal (c.text) << "\"";
}
