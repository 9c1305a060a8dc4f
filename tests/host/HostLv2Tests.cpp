// The built LV2 bundle as a Linux DAW meets it: found by its URI in the bundle's
// manifest, with the same identity, parameters, saved state and sound as the VST3.
#include "BundleUnderTest.h"
#include "Lv2Host.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
class HostedLv2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (lv2BundleUnderTest()).isDirectory()) << "bundle: " << lv2BundleUnderTest();
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = host.instantiate (lv2BundleUnderTest(), OSTREL_LV2_URI, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    Lv2Host host;
};

} // namespace

TEST_F (HostedLv2, ManifestDeclaresThePedalUnderItsUri)
{
    const auto found = host.find (lv2BundleUnderTest(), OSTREL_LV2_URI);
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->name, "KolvaneTube");
    EXPECT_EQ (found->manufacturerName, "Quillfen");
    EXPECT_EQ (found->pluginFormatName, "LV2");
    EXPECT_EQ (found->fileOrIdentifier, OSTREL_LV2_URI);
    EXPECT_EQ (found->category, "Distortion Plugin");
    EXPECT_FALSE (found->isInstrument);
    EXPECT_EQ (found->numInputChannels, 2);
    EXPECT_EQ (found->numOutputChannels, 2);

    EXPECT_EQ (host.find (lv2BundleUnderTest(), "https://quillfen.example/plugins/Other"), nullptr);
}

// A copy installed where hosts look (here the user's ~/.lv2; the package's /usr/lib/lv2 alike)
// declares the same plug-in: the host must still take the bundle it was given.
TEST_F (HostedLv2, TakesTheBundleAskedForNotAnInstalledCopy)
{
    const juce::TemporaryFile home;
    const auto installed = home.getFile().getChildFile (".lv2/KolvaneTube.lv2");
    ASSERT_TRUE (installed.createDirectory());
    ASSERT_TRUE (juce::File (lv2BundleUnderTest()).copyDirectoryTo (installed));
    const auto description = installed.getChildFile ("dsp.ttl");
    ASSERT_TRUE (description.replaceWithText (description.loadFileAsString().replace (
        "doap:name \"KolvaneTube\"", "doap:name \"Installed Copy\"")));

    const auto ownHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    Lv2Host freshHost;
    const auto found = freshHost.find (lv2BundleUnderTest(), OSTREL_LV2_URI);
    setenv ("HOME", ownHome.toRawUTF8(), 1);

    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->name, "KolvaneTube");
}

TEST_F (HostedLv2, ShowsTheThirteenControlsWithTheirRanges)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    struct Expected
    {
        const char* name;
        float minimum;
        float maximum;
        float defaultValue;
    };
    const Expected expected[]{
        {"Gain", 0.0f, 24.0f, 6.0f},        {"HighPass", 20.0f, 1200.0f, 80.0f},
        {"Tone", 0.0f, 1.0f, 0.5f},         {"Drive", 0.0f, 20.0f, 3.0f},
        {"Output", -24.0f, 24.0f, 0.0f},    {"Temperature", 15.0f, 75.0f, 35.0f},
        {"Voltage", 3.0f, 18.0f, 9.0f},     {"Power Volt", 0.0f, 1.0f, 1.0f},
        {"Oversampling", 0.0f, 1.0f, 0.0f}, {"Inst/Line", 0.0f, 1.0f, 0.0f},
        {"Boost", 0.0f, 1.0f, 0.0f},        {"OS x4", 0.0f, 1.0f, 0.0f},
        {"Tube Type", 0.0f, 1.0f, 1.0f},
    };

    for (const auto& e : expected)
    {
        auto* p = parameterNamed (*plugin, e.name);
        ASSERT_NE (p, nullptr) << e.name;
        // An LV2 host shows values in the plug-in's own units through its text.
        const auto valueAt = [p] (float normalised) { return p->getText (normalised, 100).getFloatValue(); };
        if (e.maximum > 1.0f || e.minimum < 0.0f)
        {
            EXPECT_NEAR (valueAt (0.0f), e.minimum, 1.0e-3f) << e.name;
            EXPECT_NEAR (valueAt (1.0f), e.maximum, 1.0e-3f) << e.name;
            EXPECT_NEAR (valueAt (p->getDefaultValue()), e.defaultValue, 1.0e-2f) << e.name;
        }
        else
            EXPECT_NEAR (p->getDefaultValue(), (e.defaultValue - e.minimum) / (e.maximum - e.minimum),
                         1.0e-3f)
                << e.name;
    }
}

TEST_F (HostedLv2, StateSavedThroughTheHostRestoresIntoASecondInstance)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // An LV2 host hands parameter changes to the plug-in with the next block it runs.
    const auto playABlock = [] (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> silence (2, 64);
        silence.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (silence, midi);
    };
    first->prepareToPlay (48000.0, 64);
    second->prepareToPlay (48000.0, 64);

    parameterNamed (*first, "Drive")->setValueNotifyingHost (0.75f);
    parameterNamed (*first, "Boost")->setValueNotifyingHost (1.0f);
    parameterNamed (*first, "Tone")->setValueNotifyingHost (0.25f);
    playABlock (*first);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    second->setStateInformation (state.getData(), (int)state.getSize());
    playABlock (*second);

    for (const auto* name : {"Drive", "Boost", "Tone", "Gain"})
        EXPECT_NEAR (parameterNamed (*second, name)->getValue(), parameterNamed (*first, name)->getValue(),
                     1.0e-4f)
            << name;
    EXPECT_NEAR (parameterNamed (*second, "Drive")->getValue(), 0.75f, 1.0e-4f);
}

TEST_F (HostedLv2, ProcessesBlocksToFiniteOutput)
{
    auto plugin = load (44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 256);

    const float loudest = playSineThrough (*plugin, 44100.0, 256, 20);
    EXPECT_TRUE (std::isfinite (loudest));
    EXPECT_GT (loudest, 0.01f) << "the pedal passed nothing through";
    plugin->releaseResources();
}

// The two formats are one pedal: from a fresh start, the same input and the same settings
// must come out of the LV2 exactly as out of the VST3, start-up fade and parameter ramps
// included, at every block. Oversampling stays as it was prepared: a switch is taken on by
// whichever of the audio and message threads comes first (the message thread mutes the
// block it waits for), and the VST3's own message thread sometimes wins, so two instances
// need not agree on the block a switch starts in. Both formats' sound with oversampling
// on is compared inside a DAW instead.
TEST_F (HostedLv2, PlaysTheSameBitsAsTheVst3)
{
    struct Setting
    {
        const char* name;
        float normalised;
    };
    const std::vector<std::vector<Setting>> cases{
        {},
        {{"Drive", 0.9f}, {"Voltage", 0.2f}, {"Power Volt", 0.0f}},
        {{"Tube Type", 0.0f}},
        {{"Gain", 0.5f},
         {"Output", 0.375f},
         {"Boost", 1.0f},
         {"Inst/Line", 1.0f},
         {"Temperature", 2.0f / 3.0f}},
    };
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int blocks = 40;

    Vst3Host vst3Host;
    for (size_t c = 0; c < cases.size(); ++c)
    {
        juce::String error;
        auto vst3 = vst3Host.instantiate (bundleUnderTest(), rate, block, error);
        ASSERT_NE (vst3, nullptr) << error;
        auto lv2 = load (rate, block);
        ASSERT_NE (lv2, nullptr);

        juce::AudioBuffer<float> fromVst3 (2, block), fromLv2 (2, block);
        juce::MidiBuffer midi;
        for (auto* plugin : {vst3.get(), lv2.get()})
        {
            plugin->prepareToPlay (rate, block);
            for (const auto& s : cases[c])
                parameterNamed (*plugin, s.name)->setValueNotifyingHost (s.normalised);
        }

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                const double t = (b * block + i) / rate;
                fromVst3.setSample (0, i,
                                    (float)(0.4 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)));
                fromVst3.setSample (1, i,
                                    (float)(0.2 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t)));
            }
            fromLv2.makeCopyOf (fromVst3);
            vst3->processBlock (fromVst3, midi);
            lv2->processBlock (fromLv2, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ (fromLv2.getSample (ch, i), fromVst3.getSample (ch, i))
                        << "case " << c << ", channel " << ch << ", sample " << b * block + i;
        }
    }
}
