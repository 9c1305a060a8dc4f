// Feeds arbitrary bytes to the processor's state restore, as a damaged, truncated or
// foreign project chunk would, and holds the restore to its contract after every input:
//  - no crash, leak or hang (the sanitizers and libFuzzer's own limits watch for those);
//  - bytes that are not a saved state leave every parameter exactly as it was;
//  - a saved state leaves every parameter finite and in its range (booleans 0 or 1), and
//    what it leaves is saved and restored again unchanged;
//  - the pedal still plays finite audio afterwards.
// A violation aborts, so libFuzzer keeps the input that shows it.
#include "MessageLoop.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "SavedStateText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 64;

using Values = std::array<float, parameterTable.size()>;

[[noreturn]] void fail (const char* what, const char* id = "", float value = 0.0f)
{
    std::fprintf (stderr, "state restore contract broken: %s %s %g\n", what, id, (double)value);
    std::abort();
}

Values valuesOf (OstrelBrevikAudioProcessor& p)
{
    Values v{};
    for (size_t i = 0; i < parameterTable.size(); ++i)
        v[i] = p.apvts.getRawParameterValue (parameterTable[i].id)->load();
    return v;
}

// Every parameter away from its default, so a restore that resets or drops values shows.
void moveAwayFromDefaults (OstrelBrevikAudioProcessor& p)
{
    for (const auto& info : parameterTable)
    {
        auto* param = p.apvts.getParameter (info.id);
        const auto defaultNormalised = param->convertTo0to1 (info.defaultValue);
        param->setValueNotifyingHost (defaultNormalised < 0.5f ? 0.73f : 0.21f);
    }
}

enum class Blob
{
    notAState,
    state
};

// What counts as a saved state: at least nine bytes, the magic "VC2!", a positive text
// length, and text (cut to the bytes supplied and at the first zero byte) in UTF-8's
// shortest forms that parses to an XML element.
Blob classify (const uint8_t* data, size_t size)
{
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356u)
        return Blob::notAState;

    const auto length = (int32_t)juce::ByteOrder::littleEndianInt (data + 4);
    if (length <= 0)
        return Blob::notAState;

    const auto* text = reinterpret_cast<const char*> (data + 8);
    const auto window = std::min ((size_t)length, size - 8);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, window));
    const auto textBytes = zero != nullptr ? (size_t)(zero - text) : window;

    // Text the framework's XML reader cannot take safely (it would read past its end, loop
    // for ever or keep what it cannot save) is refused by the restore, so it must change
    // nothing; it is never parsed here.
    if (!SavedStateText::isSafeForTheReader (text, (int)textBytes))
        return Blob::notAState;

    return juce::parseXML (juce::String::fromUTF8 (text, (int)textBytes)) != nullptr ? Blob::state
                                                                                     : Blob::notAState;
}

void requireInRange (const Values& values)
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& info = parameterTable[i];
        const auto v = values[i];

        if (!std::isfinite (v) || v < info.minimum || v > info.maximum)
            fail ("parameter outside its range:", info.id, v);
        if (info.isBoolean && v != 0.0f && v != 1.0f)
            fail ("switch neither off nor on:", info.id, v);
    }
}

void requireUnchanged (const Values& before, const Values& after)
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
        if (std::memcmp (&before[i], &after[i], sizeof (float)) != 0)
            fail ("bytes that are no saved state changed", parameterTable[i].id, after[i]);
}

struct Harness
{
    Harness()
    {
        processor.prepareToPlay (sampleRate, blockSize);
        echo.prepareToPlay (sampleRate, blockSize);
    }

    // A block of guitar-level sine through the restored pedal: whatever the restore
    // left must still give finite audio.
    void requireFiniteAudio()
    {
        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.3f * std::sin ((float)i * 0.0627f));

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite (buffer.getSample (ch, i)))
                    fail ("non-finite output after a restore");
    }

    // Lets the oversampling updates that restores posted run, as the host's message
    // loop would; not every input, to keep the executions fast. A repeatable run
    // (OSTREL_FUZZ_REPEATABLE=1, the test command's gate) leaves the queue alone: the
    // timers in it fire by the clock, so what they cover would differ from run to run.
    // The blocks after each restore apply a pending change themselves either way.
    void pumpMessagesNowAndThen()
    {
        if (repeatable || ++inputsSincePump < 256)
            return;
        inputsSincePump = 0;
        testutil::runMessagesFor (1);
    }

    const bool repeatable = juce::SystemStats::getEnvironmentVariable ("OSTREL_FUZZ_REPEATABLE", "0") == "1";

    juce::ScopedJuceInitialiser_GUI framework;
    OstrelBrevikAudioProcessor processor;
    OstrelBrevikAudioProcessor echo; // restores what the first one saves
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
    int inputsSincePump = 0;
};

Harness* harness = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = harness->processor;
    moveAwayFromDefaults (p);
    const auto before = valuesOf (p);

    p.setStateInformation (data, (int)std::min (size, (size_t)std::numeric_limits<int>::max()));
    const auto after = valuesOf (p);

    const auto kind = classify (data, size);

    if (kind == Blob::notAState)
        requireUnchanged (before, after);
    else
        requireInRange (after);

    if (kind == Blob::state)
    {
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        harness->echo.setStateInformation (saved.getData(), (int)saved.getSize());
        const auto echoed = valuesOf (harness->echo);
        for (size_t i = 0; i < parameterTable.size(); ++i)
            if (echoed[i] != after[i])
                fail ("saved state does not restore to the same value:", parameterTable[i].id, echoed[i]);
    }

    harness->requireFiniteAudio();
    harness->pumpMessagesNowAndThen();
    return 0;
}
