// The processor under the three threads a host runs at once: an audio thread playing
// blocks (and now and then re-preparing, as a host re-activating the plug-in from its
// own thread does), a thread automating every control and restoring and saving states,
// and the message thread running the oversampling updates. Built with ThreadSanitizer
// in CI, where any data race between them fails the run.
#include "MessageLoop.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

using namespace testutil;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 256;
constexpr auto runFor = std::chrono::milliseconds (3000);

// What a host's audio callback does around the processor: the framework's client holds
// the callback lock for the whole block and plays silence while processing is suspended.
// Returns the latency the block left, read under the same lock (the message thread
// changes it only while processing is suspended), or -1 for a suspended block.
int playOneBlock (OstrelBrevikAudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock lock (p.getCallbackLock());

    if (p.isSuspended())
    {
        buffer.clear();
        return -1;
    }

    p.processBlock (buffer, midi);
    return p.getLatencySamples();
}

std::vector<juce::MemoryBlock> savedStatesInVariousSettings()
{
    std::vector<juce::MemoryBlock> states;
    juce::Random random (7);

    for (int i = 0; i < 8; ++i)
    {
        OstrelBrevikAudioProcessor source;
        for (auto* param : source.getParameters())
            param->setValueNotifyingHost (param->getNumSteps() == 2 ? (float)random.nextInt (2)
                                                                    : random.nextFloat());
        // Half of them switch oversampling on, in both factors.
        setParameter (source, ParamIDs::osEnable, (float)(i % 2));
        setParameter (source, ParamIDs::osX4, (float)((i / 2) % 2));
        states.push_back (saveState (source));
    }
    return states;
}

struct Counts
{
    std::atomic<int64_t> blocks{0}, preparations{0}, changes{0}, restores{0}, saves{0};
    std::atomic<int64_t> nonFiniteSamples{0}, badLatencies{0};
};
} // namespace

TEST (Concurrency, AudioAutomationAndMessageThreadsTogether)
{
    OstrelBrevikAudioProcessor p;
    p.setRateAndBufferSizeDetails (sampleRate, maxBlock);
    p.prepareToPlay (sampleRate, maxBlock);

    const auto states = savedStatesInVariousSettings();
    std::atomic<bool> stop{false};
    Counts counts;

    std::thread audio (
        [&]
        {
            juce::Random random (1);
            juce::AudioBuffer<float> buffer (2, maxBlock);
            juce::MidiBuffer midi;
            int64_t frame = 0;

            while (!stop.load())
            {
                const int n = random.nextInt (maxBlock + 1);
                buffer.setSize (2, n, false, false, true);
                for (int i = 0; i < n; ++i, ++frame)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.4f * (float)std::sin (0.0287 * (double)frame + ch));

                const auto latency = playOneBlock (p, buffer, midi);
                ++counts.blocks;
                if (latency != -1 && latency != 0 && latency != 122 && latency != 123)
                    ++counts.badLatencies;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        if (!std::isfinite (buffer.getSample (ch, i)))
                            ++counts.nonFiniteSamples;

                // A host re-activating the plug-in from its audio or worker thread, between blocks.
                if (random.nextInt (200) == 0)
                {
                    p.releaseResources();
                    p.prepareToPlay (random.nextBool() ? 44100.0 : sampleRate, maxBlock);
                    ++counts.preparations;
                }
            }
        });

    std::thread automation (
        [&]
        {
            juce::Random random (2);
            const auto& params = p.getParameters();

            while (!stop.load())
            {
                // Fast oversampling toggles on every pass, and one other control at random.
                auto& os = parameter (p, random.nextBool() ? ParamIDs::osEnable : ParamIDs::osX4);
                os.setValueNotifyingHost (os.getValue() < 0.5f ? 1.0f : 0.0f);

                auto* any = params[random.nextInt (params.size())];
                any->setValueNotifyingHost (any->getNumSteps() == 2 ? (float)random.nextInt (2)
                                                                    : random.nextFloat());
                counts.changes += 2;

                const auto roll = random.nextInt (20);
                if (roll == 0)
                {
                    loadState (p, states[(size_t)random.nextInt ((int)states.size())]);
                    ++counts.restores;
                }
                else if (roll == 1)
                {
                    saveState (p);
                    ++counts.saves;
                }

                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    const auto end = std::chrono::steady_clock::now() + runFor;
    while (std::chrono::steady_clock::now() < end)
        runMessagesFor (5);

    stop = true;
    audio.join();
    automation.join();
    runMessagesFor (50);

    EXPECT_EQ (counts.nonFiniteSamples.load(), 0);
    EXPECT_EQ (counts.badLatencies.load(), 0);
    EXPECT_GT (counts.blocks.load(), 100);
    EXPECT_GT (counts.restores.load(), 10);
    std::cout << "concurrency: " << counts.blocks << " blocks, " << counts.preparations << " preparations, "
              << counts.changes << " parameter changes, " << counts.restores << " restores, " << counts.saves
              << " saves\n";

    // Once the threads are quiet, the processor still follows the controls: after all
    // those racing updates, switching oversampling on reports its latency.
    setParameter (p, ParamIDs::osEnable, 1.0f);
    runMessagesFor (20);
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    buffer.clear();
    const int expected = parameterValue (p, ParamIDs::osX4) > 0.5f ? 122 : 123;
    EXPECT_EQ (playOneBlock (p, buffer, midi), expected);
}

// A host removing the plug-in on its own thread right after switching oversampling, while the
// message thread runs: the switch the message thread is making then never works on a plug-in
// that is being taken apart (ASan and ThreadSanitizer in CI see any such access).
TEST (Concurrency, PluginDeletedOnTheHostsThreadDuringAnOversamplingSwitch)
{
    std::atomic<bool> done{false};
    std::thread host (
        [&]
        {
            for (int round = 0; round < 60; ++round)
            {
                auto p = std::make_unique<OstrelBrevikAudioProcessor>();
                p->setRateAndBufferSizeDetails (sampleRate, maxBlock);
                p->prepareToPlay (sampleRate, maxBlock);
                setParameter (*p, ParamIDs::osX4, (float)(round % 2));
                setParameter (*p, ParamIDs::osEnable, 1.0f);
                // Let the switch begin on the message thread now and then, before deleting.
                std::this_thread::sleep_for (std::chrono::microseconds (50 * (round % 8)));
                p.reset();
            }
            done = true;
        });

    while (!done.load())
        runMessagesFor (1);

    host.join();
    runMessagesFor (20);
}
