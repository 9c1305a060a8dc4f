// A DAW automating "Oversampling" on the built bundle: the latency it is told follows
// the switch, and the sound fades back in after each change.
#include "BundleUnderTest.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
class OversamplingAutomation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = host.instantiate (bundleUnderTest(), rate, block, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (rate, block);

        oversampling = parameterNamed (*plugin, "Oversampling");
        ASSERT_NE (oversampling, nullptr);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // Plays a 1 kHz sine for the given time and returns the loudest sample of each block.
    std::vector<float> play (double seconds)
    {
        std::vector<float> peaks;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        for (int done = 0; done < (int)(seconds * rate); done += block)
        {
            for (int i = 0; i < block; ++i, phase += juce::MathConstants<double>::twoPi * 1000.0 / rate)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, (float)(0.2 * std::sin (phase)));

            plugin->processBlock (buffer, midi);
            peaks.push_back (buffer.getMagnitude (0, block));
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return peaks;
    }

    static constexpr double rate = 44100.0;
    static constexpr int block = 441;
    Vst3Host host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioProcessorParameter* oversampling = nullptr;
    double phase = 0.0;
};
} // namespace

TEST_F (OversamplingAutomation, LatencyFollowsTheSwitchAndTheOutputFadesBackIn)
{
    const auto settledPeaks = play (0.5);
    const float settled = settledPeaks.back();
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    ASSERT_GT (settled, 0.05f);

    for (const float value : {1.0f, 0.0f})
    {
        oversampling->setValueNotifyingHost (value);
        const auto peaks = play (1.0);

        EXPECT_EQ (plugin->getLatencySamples(), value > 0.5f ? 123 : 0); // the filter pair's delay at x2
        // Muted right after the switch, back near full level by the end of the 0.2 s fade. The
        // plug-in's own message thread may hold processing for a moment while it checks the
        // switch, and this host sends its blocks as fast as it can, not at the pace of the sound:
        // the blocks it gets back silent meanwhile (all zeros, which the pedal's noise floor never
        // is) are not part of the fade.
        EXPECT_LT (peaks[0], 0.2f * settled);
        std::vector<float> processed;
        std::copy_if (peaks.begin(), peaks.end(), std::back_inserter (processed),
                      [] (float peak) { return peak > 0.0f; });
        ASSERT_GT (processed.size(), 30u)
            << "the pedal stayed silent for " << peaks.size() - processed.size() << " blocks";
        EXPECT_GT (processed[10], 0.3f * settled);
        EXPECT_NEAR (processed.back(), settled, 0.1f * settled);
    }
}
