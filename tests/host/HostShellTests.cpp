// The built VST3 bundle as a DAW meets it: scanned, described, instantiated, its
// parameters listed, its state saved and restored, and a few blocks played.
#include "BundleUnderTest.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Checks the built bundle through a host rather than by calling the processor's code. The fixture
// makes sure the bundle is on disk, then each test either scans it for its description or gets a
// live instance from load and works on that. The tests share nothing but the host type: gtest
// builds a new fixture for each one, so parameter changes and saved state stay within the test
// that made them.
class HostedBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so a missing bundle is reported
        // once with its path instead of as a failed scan or load.
        ASSERT_TRUE (juce::File (bundleUnderTest()).isDirectory()) << "bundle: " << bundleUnderTest();
    }

    // Uses EXPECT because gtest's ASSERT macros return void and can't be used in a function that
    // returns a value. A failed load therefore returns null, and callers must assert on the
    // pointer before using it.
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = host.instantiate (bundleUnderTest(), rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    Vst3Host host;
};

} // namespace

TEST_F (HostedBundle, ScanShowsTheIdentityADawLists)
{
    const auto found = host.scan (bundleUnderTest());
    // Must be fatal: getFirst gives null on an empty array, and the next line dereferences it.
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found.getFirst();
    EXPECT_EQ (d.name, "KolvaneTube");
    EXPECT_EQ (d.manufacturerName, "Quillfen");
    EXPECT_EQ (d.category, "Fx|Distortion");
    EXPECT_EQ (d.version, OSTREL_PROJECT_VERSION);
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
}

TEST_F (HostedBundle, FourteenParametersInOrderWithTheirRanges)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    struct Expected
    {
        const char* name;
        const char* minText;
        const char* maxText;
        const char* defaultText;
    };
    // The host sees normalised values; the plug-in's own text shows the real range.
    const Expected expected[]{
        {"Gain", "0.00", "24.00", "6.00"},     {"HighPass", "20.00", "1200.00", "80.00"},
        {"Tone", "0.00", "1.00", "0.50"},      {"Drive", "0.00", "20.00", "3.00"},
        {"Output", "-24.00", "24.00", "0.00"}, {"Temperature", "15.00", "75.00", "35.00"},
        {"Voltage", "3.00", "18.00", "9.00"},  {"Power Volt", "Off", "On", "On"},
        {"Oversampling", "Off", "On", "Off"},  {"Inst/Line", "Off", "On", "Off"},
        {"Boost", "Off", "On", "Off"},         {"OS x4", "Off", "On", "Off"},
        {"Tube Type", "Off", "On", "On"},
    };

    const auto& params = plugin->getParameters();
    // Fatal because the indexing below relies on it: 0 to 12 match the table row by row, and 13 is
    // checked on its own.
    ASSERT_EQ (params.size(), 14);

    for (int i = 0; i < 13; ++i)
    {
        auto* p = params[i];
        const auto& e = expected[i];
        EXPECT_EQ (p->getName (100), e.name) << i;
        EXPECT_EQ (p->getText (0.0f, 100), e.minText) << e.name;
        EXPECT_EQ (p->getText (1.0f, 100), e.maxText) << e.name;
        // Checks a point inside the range, so a mapping that is right at both ends but bent
        // wrongly between them can still fail.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), e.defaultText) << e.name;
    }

    EXPECT_EQ (params[13]->getName (100), "Bypass");
}

TEST_F (HostedBundle, StateSavedThroughTheHostRestoresIntoASecondInstance)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Boost starts Off and Tone at 0.50, so a restore that did nothing would leave the second
    // instance different.
    parameterNamed (*first, "Drive")->setValueNotifyingHost (0.75f);
    parameterNamed (*first, "Boost")->setValueNotifyingHost (1.0f);
    parameterNamed (*first, "Tone")->setValueNotifyingHost (0.25f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (state.getData()), 4), "VC2!");

    second->setStateInformation (state.getData(), (int)state.getSize());

    // No block is played before this comparison, so the restored values must be visible without
    // any processing.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (second->getParameters()[i]->getValue(), first->getParameters()[i]->getValue())
            << first->getParameters()[i]->getName (100);
}

TEST_F (HostedBundle, ProcessesBlocksToFiniteOutput)
{
    auto plugin = load (44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 256);

    const float loudest = playSineThrough (*plugin, 44100.0, 256, 20);
    EXPECT_TRUE (std::isfinite (loudest));
    plugin->releaseResources();
}
