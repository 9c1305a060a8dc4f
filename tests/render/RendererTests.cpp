// The offline renderer as a user runs it: a child process given a short file and
// some settings, judged by the files it leaves behind, what it prints and its exit code.
#include "BundleUnderTest.h"
#include "FactoryPresetTable.h"
#include "ToneSpectrum.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <unistd.h>
#include <utility>

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace
{
constexpr double rate = 48000.0;

struct RunResult
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

RunResult runCommand (const juce::StringArray& command)
{
    juce::ChildProcess process;
    RunResult result;
    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    // On Windows the framework stops reading once it finds the pipe empty and the program
    // ended, which can be before the pipe has passed on the program's last lines: what is
    // left is read after the program has finished.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    output += process.readAllProcessOutput();
    // Lines as the tests write them, whatever the platform ends them with.
    result.output = output.replace ("\r\n", "\n");
    result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}

// A renderer built for another CPU starts through the emulator the build names (qemu for
// 64-bit ARM), which takes the program's path: it does not search PATH.
bool rendererIsEmulated()
{
    return juce::String (OSTREL_RENDER_EMULATOR).isNotEmpty();
}

juce::StringArray rendererCommand (const juce::String& program)
{
    auto command = juce::StringArray::fromTokens (OSTREL_RENDER_EMULATOR, " ", "");
    command.removeEmptyStrings();
    command.add (program);
    return command;
}

RunResult runRenderer (const juce::StringArray& arguments)
{
    auto command = rendererCommand (OSTREL_RENDER_EXE);
    command.addArray ({"--plugin", bundleUnderTest()});
    command.addArray (arguments);
    return runCommand (command);
}

void writeAudio (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                 int bits, double sampleRate = rate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// 32-bit float, as a DAW bounces.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate = rate)
{
    juce::WavAudioFormat wav;
    writeAudio (file, wav, audio, 32, sampleRate);
}

juce::MemoryBlock stateBlob (const char* root, const char* id, const char* value)
{
    juce::XmlElement params (root);
    auto* entry = params.createNewChildElement ("PARAM");
    entry->setAttribute ("id", id);
    entry->setAttribute ("value", value);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (params, blob);
    return blob;
}

struct WavContents
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
};

WavContents readWav (const juce::File& file)
{
    WavContents contents;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return contents;

    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    contents.floatingPoint = reader->usesFloatingPointData;
    contents.samples.setSize (static_cast<int> (reader->numChannels),
                              static_cast<int> (reader->lengthInSamples));
    reader->read (&contents.samples, 0, contents.samples.getNumSamples(), 0, true, true);
    return contents;
}

// A quarter second of guitar-like test signal: two partials and a pick-like click at
// 0.1 s, at a DI level, so the pedal has something to distort and align.
juce::AudioBuffer<float> testSignal (int channels, int length = 12000)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / rate;
            const auto tone = 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * t) +
                              0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * 587.0 * t + ch);
            const auto click = i == 4800 ? 0.5 : 0.0;
            audio.setSample (ch, i, static_cast<float> (tone + click));
        }
    return audio;
}

// Broadband noise, which lines up with its processed self at one lag only (a periodic
// signal would match at every period).
juce::AudioBuffer<float> noiseSignal (int channels, int length = 12000)
{
    juce::AudioBuffer<float> audio (channels, length);
    juce::Random random (1234);
    for (int i = 0; i < length; ++i)
    {
        const auto sample = 0.3f * (random.nextFloat() - 0.5f);
        for (int ch = 0; ch < channels; ++ch)
            audio.setSample (ch, i, sample);
    }
    return audio;
}

// The latency the renderer says it saw, from its "latency  N samples" line.
int printedLatency (const juce::String& output)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("latency"))
            return line.fromFirstOccurrenceOf ("latency", false, false).trim().getIntValue();
    return -1;
}

// The lag (in samples) at which the output best matches the input, either way up (a
// tube gain stage inverts the signal).
int bestLag (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int maxLag)
{
    int best = 0;
    double bestScore = -1.0e300;
    const auto n = std::min (input.getNumSamples(), output.getNumSamples());

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        for (int i = std::max (0, -lag); i < n - std::max (0, lag); ++i)
            score += static_cast<double> (input.getSample (0, i)) * output.getSample (0, i + lag);
        score = std::abs (score);
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

class Renderer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Named after this process: ctest runs the cases side by side, each in a process
        // of its own, and they must not share a folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("ostrel-render-test-" + juce::String ((int)getpid()) + "-" +
                                    juce::String (juce::Random().nextInt64()));
        ASSERT_TRUE (folder.createDirectory());
        input = folder.getChildFile ("in.wav");
        output = folder.getChildFile ("out.wav");
        writeWav (input, testSignal (2));
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder, input, output;
};
} // namespace

TEST_F (Renderer, OutputKeepsTheInputsLengthChannelsAndRateForAnyBlockSize)
{
    struct Case
    {
        int channels;
        const char* block;
        bool compensate;
        const char* format;
    };
    const Case cases[]{
        {1, "512", false, "float"}, {2, "512", true, "float"}, {2, "64", true, "24"},
        {1, "1000", true, "24"},    {2, "1", false, "float"},  {2, "65536", true, "float"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " ch, block " + c.block +
                      (c.compensate ? ", compensated" : "") + ", " + c.format);
        writeWav (input, testSignal (c.channels, 3001));
        juce::StringArray args{input.getFullPathName(),
                               "-o",
                               output.getFullPathName(),
                               "--block",
                               c.block,
                               "--format",
                               c.format};
        args.addArray (juce::StringArray{"--set", "osEnable=1"});
        if (c.compensate)
            args.add ("--compensate-latency");

        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto written = readWav (output);
        EXPECT_EQ (written.samples.getNumSamples(), 3001);
        EXPECT_EQ (written.samples.getNumChannels(), c.channels);
        EXPECT_EQ (written.sampleRate, rate);
        EXPECT_EQ (written.bitsPerSample, juce::String (c.format) == "float" ? 32 : 24);
        EXPECT_EQ (written.floatingPoint, juce::String (c.format) == "float");
    }
}

TEST_F (Renderer, ReadsAiffAndFlacAsWellAsWav)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<juce::AudioFormat> format;
        int bits;
    };
    Case cases[]{{"in.aif", std::make_unique<juce::AiffAudioFormat>(), 24},
                 {"in.flac", std::make_unique<juce::FlacAudioFormat>(), 24}};

    const auto signal = testSignal (2, 4000);
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        writeAudio (file, *c.format, signal, c.bits);

        const auto run = runRenderer ({file.getFullPathName(), "-o", output.getFullPathName()});
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto written = readWav (output);
        EXPECT_EQ (written.samples.getNumSamples(), 4000);
        EXPECT_EQ (written.samples.getNumChannels(), 2);
        EXPECT_GT (written.samples.getMagnitude (0, 4000), 0.01f);
    }
}

// The worst case users met: a 15 kHz sine recorded at 44.1 kHz, rendered at 48 kHz. What
// the pedal received (the dry output) holds the tone and nothing else within 120 dB, in a
// file as long as the recording, and the renderer says it resampled.
TEST_F (Renderer, ResamplesToTheRequestedRateCleanlyAndSaysSo)
{
    const auto dry = folder.getChildFile ("dry.wav");
    const auto toneHz = ToneSpectrum::onABin (15000.0, 48000.0);
    juce::AudioBuffer<float> tone (1, 3 * 44100 + 22050);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i,
                        static_cast<float> (
                            0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * i / 44100.0)));
    writeWav (input, tone, 44100.0);

    const auto run = runRenderer ({input.getFullPathName(), "-o", output.getFullPathName(), "--rate", "48000",
                                   "--dry-output", dry.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("\nresampled 44100 Hz to 48000 Hz (")) << run.output;

    const auto received = readWav (dry);
    EXPECT_EQ (received.sampleRate, 48000.0);
    ASSERT_EQ (received.samples.getNumSamples(), 3 * 48000 + 24000);
    EXPECT_EQ (readWav (output).samples.getNumSamples(), received.samples.getNumSamples());

    const auto* samples = received.samples.getReadPointer (0, 12000); // past the tone's onset
    const auto judged = ToneSpectrum::judge ({samples, samples + ToneSpectrum::fftSize}, toneHz, 48000.0);
    EXPECT_LT (judged.loudestOtherDb, -120.0) << "at " << judged.loudestOtherHz << " Hz";
}

// At the input's own rate, --rate changes nothing: the pedal gets the file's samples as they are.
TEST_F (Renderer, AtTheInputsOwnRateTheInputIsNotResampled)
{
    const auto dry = folder.getChildFile ("dry.wav");
    const auto run = runRenderer ({input.getFullPathName(), "-o", output.getFullPathName(), "--rate", "48000",
                                   "--dry-output", dry.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("resampled")) << run.output;

    const auto original = readWav (input).samples;
    const auto received = readWav (dry).samples;
    ASSERT_EQ (received.getNumSamples(), original.getNumSamples());
    for (int ch = 0; ch < original.getNumChannels(); ++ch)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_EQ (received.getSample (ch, i), original.getSample (ch, i))
                << "ch " << ch << " sample " << i;
}

TEST_F (Renderer, SameInputSettingsAndBlockSizeGiveBitIdenticalFiles)
{
    const auto second = folder.getChildFile ("again.wav");
    const juce::StringArray settings{"--set", "drive=12",   "--set",   "tubeType=0",
                                     "--set", "osEnable=1", "--block", "300"};

    auto first = settings;
    first.addArray (juce::StringArray{input.getFullPathName(), "-o", output.getFullPathName()});
    auto again = settings;
    again.addArray (juce::StringArray{input.getFullPathName(), "-o", second.getFullPathName()});

    ASSERT_EQ (runRenderer (first).exitCode, 0);
    ASSERT_EQ (runRenderer (again).exitCode, 0);

    juce::MemoryBlock a, b;
    ASSERT_TRUE (output.loadFileAsData (a));
    ASSERT_TRUE (second.loadFileAsData (b));
    EXPECT_GT (a.getSize(), 12000u * 2u * 4u);
    EXPECT_TRUE (a == b);
}

// A take as a 24-bit recorder stores it, from plain arithmetic (the same integers on every
// platform): a decaying sawtooth pluck on the left, a triangle sweep on the right.
std::vector<int> twentyFourBitTake (int length)
{
    std::vector<int> interleaved;
    for (int i = 0; i < length; ++i)
    {
        const auto sinceStrike = i % 6000;
        const auto pluck = (i % 245 - 122) * 20000 * (6000 - sinceStrike) / 6000;
        const auto period = 700 - (i / 50) % 400;
        const auto phase = i % period;
        const auto sweep = (phase < period / 2 ? phase : period - phase) * 6000000 / period - 1500000;
        interleaved.push_back (pluck * 256);
        interleaved.push_back (sweep * 256);
    }
    return interleaved; // left-justified in 32 bits, as libraries pass 24-bit samples
}

// FNV-1a of the float bits of every sample, channel by channel.
std::uint64_t sampleHash (const juce::AudioBuffer<float>& samples)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            const auto x = samples.getSample (ch, i);
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}

// The samples of a 24-bit take rendered in each encoding, pinned: how the renderer reads and
// writes files must not move a single bit of what the pedal gives.
TEST_F (Renderer, ATwentyFourBitTakeRendersToThePinnedSamples)
{
    constexpr int length = 12000;
    const auto take = twentyFourBitTake (length);
    {
        juce::WavAudioFormat wav;
        input.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (input);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        std::vector<int> left, right;
        for (int i = 0; i < length; ++i)
        {
            left.push_back (take[2 * (size_t)i]);
            right.push_back (take[2 * (size_t)i + 1]);
        }
        const int* channels[]{left.data(), right.data(), nullptr};
        ASSERT_TRUE (writer->write (channels, length));
    }

    struct Case
    {
        const char* format;
        std::uint64_t expectedHash;
    };
    const Case cases[]{{"float", 0xaa96c05a86989e64ull}, {"24", 0xab454f1caa8e98a1ull}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        const auto run =
            runRenderer ({input.getFullPathName(), "-o", output.getFullPathName(), "--format", c.format,
                          "--set", "drive=12", "--set", "osEnable=1", "--block", "300"});
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto written = readWav (output);
        ASSERT_EQ (written.samples.getNumSamples(), length);
        EXPECT_EQ (sampleHash (written.samples), c.expectedHash)
            << "0x" << std::hex << sampleHash (written.samples);
    }
}

TEST_F (Renderer, LatencyCompensationTakesTheReportedLatencyOffTheFront)
{
    const auto raw = folder.getChildFile ("raw.wav");
    writeWav (input, noiseSignal (2));
    // Tone fully open and the high-pass at its lowest keep the pedal's own filters from
    // adding delay of their own.
    const juce::StringArray settings{"--set", "osEnable=1", "--set", "tone=1", "--set", "hp=20"};

    auto rawArgs = settings;
    rawArgs.addArray (juce::StringArray{input.getFullPathName(), "-o", raw.getFullPathName()});
    auto alignedArgs = settings;
    alignedArgs.addArray (
        juce::StringArray{input.getFullPathName(), "-o", output.getFullPathName(), "--compensate-latency"});

    const auto rawRun = runRenderer (rawArgs);
    const auto alignedRun = runRenderer (alignedArgs);
    ASSERT_EQ (rawRun.exitCode, 0) << rawRun.output;
    ASSERT_EQ (alignedRun.exitCode, 0) << alignedRun.output;

    const auto latency = printedLatency (alignedRun.output);
    ASSERT_GE (latency, 0) << alignedRun.output;
    EXPECT_EQ (printedLatency (rawRun.output), latency);
    EXPECT_TRUE (alignedRun.output.contains ("(compensated)"));

    const auto rawAudio = readWav (raw).samples;
    const auto aligned = readWav (output).samples;
    ASSERT_EQ (aligned.getNumSamples(), 12000);
    ASSERT_EQ (rawAudio.getNumSamples(), 12000);

    // The same render, moved earlier by exactly the latency...
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i + latency < 12000; ++i)
            ASSERT_EQ (aligned.getSample (ch, i), rawAudio.getSample (ch, i + latency))
                << "ch " << ch << " sample " << i;

    // ...which lines the output up with the input, provided the plug-in reports the
    // delay its output really has. The pedal's own filters may leave a sample or
    // three (a tenth of a millisecond at most).
    const auto dry = noiseSignal (2);
    const auto rawLag = bestLag (dry, rawAudio, 300);
    EXPECT_LE (std::abs (bestLag (dry, aligned, 300)), 5)
        << "the plug-in reports " << latency << " samples of latency but its output lags the input by "
        << rawLag;
}

TEST_F (Renderer, ParametersAreFoundByIdOrNameAndStateRoundTrips)
{
    const auto byName = folder.getChildFile ("name.wav");
    const auto fromState = folder.getChildFile ("state.wav");
    const auto state = folder.getChildFile ("pedal.state");

    ASSERT_EQ (runRenderer ({input.getFullPathName(), "-o", output.getFullPathName(), "--set", "drive=12.5",
                             "--set", "boost=1", "--save-state", state.getFullPathName()})
                   .exitCode,
               0);
    ASSERT_EQ (runRenderer ({input.getFullPathName(), "-o", byName.getFullPathName(), "--set", "Drive=12.5",
                             "--set", "Boost=on"})
                   .exitCode,
               0);
    ASSERT_EQ (runRenderer ({input.getFullPathName(), "-o", fromState.getFullPathName(), "--load-state",
                             state.getFullPathName()})
                   .exitCode,
               0);

    juce::MemoryBlock a, b, c;
    output.loadFileAsData (a);
    byName.loadFileAsData (b);
    fromState.loadFileAsData (c);
    EXPECT_TRUE (a == b);
    EXPECT_TRUE (a == c);

    // The file is the pedal's own state, as a DAW project would keep it.
    juce::MemoryBlock saved;
    state.loadFileAsData (saved);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()), 4), "VC2!");
    EXPECT_GE (
        juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int)saved.getSize() - 8)
            .indexOf ("<PARAMS"),
        0);

    // The restored state carries the values, and --set still overrides it.
    const auto listing =
        runRenderer ({"--list-parameters", "--load-state", state.getFullPathName(), "--set", "tone=0.25"});
    ASSERT_EQ (listing.exitCode, 0) << listing.output;
    EXPECT_TRUE (listing.output.contains ("(now 12.50)")) << listing.output;
    EXPECT_TRUE (listing.output.contains ("(now 0.25)")) << listing.output;
    EXPECT_TRUE (listing.output.containsWholeWord ("tubeType")) << listing.output;
}

TEST_F (Renderer, APresetSoundsExactlyLikeItsValuesSetOneByOneOrItsStateFile)
{
    const auto bySet = folder.getChildFile ("set.wav");
    const auto byState = folder.getChildFile ("state.wav");
    const auto render = [this] (const juce::File& to, const juce::StringArray& settings)
    {
        juce::StringArray args{input.getFullPathName(), "-o", to.getFullPathName(), "-q"};
        args.addArray (settings);
        const auto run = runRenderer (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        juce::MemoryBlock written;
        to.loadFileAsData (written);
        return written;
    };

    for (const auto& preset : FactoryPresetTable::builtIn().presets())
    {
        SCOPED_TRACE (preset.name);
        juce::StringArray sets;
        for (std::size_t p = 0; p < parameterTable.size(); ++p)
            sets.addArray (
                {"--set", juce::String (parameterTable[p].id) + "=" + juce::String (preset.values[p])});
        const auto stateFile = juce::File (OSTREL_PRESET_DIR)
                                   .getChildFile ("states")
                                   .getChildFile (juce::String::fromUTF8 (preset.name.c_str()) + ".state");

        const auto byPreset = render (output, {"--preset", juce::String::fromUTF8 (preset.name.c_str())});
        EXPECT_GT (byPreset.getSize(), 12000u * 4);
        EXPECT_TRUE (byPreset == render (bySet, sets)) << "--preset and --set of its values differ";
        EXPECT_TRUE (byPreset == render (byState, {"--load-state", stateFile.getFullPathName()}))
            << "--preset and its state file differ";
    }

    // Found by id as well, and a --set applies after the preset whichever comes first.
    const auto& first = FactoryPresetTable::builtIn().presets().front();
    const auto listing = runRenderer ({"--list-parameters", "--set", "drive=4.5", "--preset", first.id});
    ASSERT_EQ (listing.exitCode, 0) << listing.output;
    EXPECT_TRUE (listing.output.contains ("(now 4.50)")) << listing.output;
    EXPECT_TRUE (listing.output.contains ("(now " + juce::String (first.valueOf ("hp"), 2) + ")"))
        << listing.output;
}

TEST_F (Renderer, ListsTheFactoryPresetsAndRefusesAnUnknownOne)
{
    const auto listing = runRenderer ({"--list-presets"});
    ASSERT_EQ (listing.exitCode, 0) << listing.output;
    for (const auto& preset : FactoryPresetTable::builtIn().presets())
    {
        EXPECT_TRUE (listing.output.contains (juce::String (preset.id))) << preset.id;
        EXPECT_TRUE (listing.output.contains (juce::String::fromUTF8 (preset.name.c_str()))) << preset.name;
    }

    const auto refused =
        runRenderer ({input.getFullPathName(), "-o", output.getFullPathName(), "--preset", "No Such Tone"});
    EXPECT_NE (refused.exitCode, 0);
    EXPECT_TRUE (refused.output.contains ("no factory preset \"No Such Tone\"")) << refused.output;
    EXPECT_FALSE (output.exists());
}

// The pedal's state format ("VC2!", the text length, the XML, a terminating zero), as the
// pedal writes it and inside the framework host's wrapper, which some tools keep instead.
TEST_F (Renderer, LoadsAStateBlobWrittenByThePedalItselfOrWrappedByAHost)
{
    auto bare = stateBlob ("PARAMS", "drive", "7.5");
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (bare.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (wrapper, wrapped);

    for (const auto* blob : {&bare, &wrapped})
    {
        const auto state = folder.getChildFile ("pedal.state");
        ASSERT_TRUE (state.replaceWithData (blob->getData(), blob->getSize()));

        const auto listing = runRenderer ({"--list-parameters", "--load-state", state.getFullPathName()});
        ASSERT_EQ (listing.exitCode, 0) << listing.output;
        EXPECT_TRUE (listing.output.contains ("(now 7.50)")) << listing.output;
    }
}

TEST_F (Renderer, DemoIsAGuitarPhraseAtDiLevelTheSameEveryTime)
{
    const auto dry = folder.getChildFile ("dry.wav");
    const auto dryAgain = folder.getChildFile ("dry2.wav");
    const auto run = runRenderer ({"-o", output.getFullPathName(), "--dry-output", dry.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_EQ (
        runRenderer ({"-o", output.getFullPathName(), "--dry-output", dryAgain.getFullPathName()}).exitCode,
        0);

    const auto phrase = readWav (dry);
    ASSERT_EQ (phrase.samples.getNumChannels(), 1);
    EXPECT_EQ (phrase.sampleRate, 48000.0);
    EXPECT_GE (phrase.samples.getNumSamples(), 8 * 48000);
    EXPECT_EQ (readWav (output).samples.getNumSamples(), phrase.samples.getNumSamples());

    // A DI guitar peaks somewhere between -20 and -6 dBFS and is never silent for long.
    const auto peakDb =
        juce::Decibels::gainToDecibels (phrase.samples.getMagnitude (0, 0, phrase.samples.getNumSamples()));
    EXPECT_GT (peakDb, -20.0f);
    EXPECT_LT (peakDb, -6.0f);
    for (int second = 0; second < 10; ++second)
        EXPECT_GT (phrase.samples.getRMSLevel (0, second * 48000, 48000), 0.003f) << "second " << second;

    juce::MemoryBlock a, b;
    dry.loadFileAsData (a);
    dryAgain.loadFileAsData (b);
    EXPECT_TRUE (a == b);
}

TEST_F (Renderer, RefusesBadInputWithAReasonAndWritesNothing)
{
    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("these are not samples");
    const auto threeChannels = folder.getChildFile ("surround.wav");
    writeWav (threeChannels, testSignal (3, 100));
    const auto notABundle = folder.getChildFile ("Fake.vst3");
    notABundle.createDirectory();
    const auto phoneLine = folder.getChildFile ("phone.wav");
    writeWav (phoneLine, testSignal (1, 100), 4000.0);

    struct Case
    {
        juce::StringArray args;
        const char* reason;
    };
    const auto in = input.getFullPathName();
    const auto out = output.getFullPathName();
    const Case cases[]{
        {{folder.getChildFile ("missing.wav").getFullPathName(), "-o", out}, "does not exist"},
        {{text.getFullPathName(), "-o", out}, "is not audio in any format the renderer reads"},
        {{folder.getFullPathName(), "-o", out}, "is a folder"},
        {{threeChannels.getFullPathName(), "-o", out}, "mono or stereo"},
        {{in, "-o", out, "--set", "warmth=3"}, "unknown parameter \"warmth\""},
        {{in, "-o", out, "--set", "drive=20.5"}, "outside its range"},
        {{in, "-o", out, "--set", "out=-25"}, "outside its range"},
        {{in, "-o", out, "--set", "drive=loud"}, "not a number"},
        {{in, "-o", out, "--set", "tubeType=2"}, "must be 0 or 1"},
        {{in, "-o", out, "--set", "drive"}, "needs id=value"},
        {{in, "-o", out, "--plugin", text.getFullPathName()}, "not a loadable VST3"},
        {{in, "-o", out, "--plugin", notABundle.getFullPathName()}, "not a loadable VST3"},
        {{in, "-o", out, "--plugin", folder.getChildFile ("Gone.vst3").getFullPathName()}, "does not exist"},
        {{in, "-o", out, "--load-state", folder.getChildFile ("none.state").getFullPathName()}, "state file"},
        {{in, "-o", out, "--block", "0"}, "--block"},
        {{in, "-o", out, "--rate", "fast"}, "--rate"},
        {{in, "-o", out, "--wet"}, "unknown option"},
        {{in, "-o", folder.getChildFile ("no/such/folder/out.wav").getFullPathName()}, "does not exist"},
        {{in}, "no output file"},
        {{in, "-o", out, "--dry-output", out}, "named for two outputs"},
        {{phoneLine.getFullPathName(), "-o", out}, "use --rate"},
    };

    const auto before =
        folder
            .findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no)
            .size();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runRenderer (c.args);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains ("error")) << run.output;
        EXPECT_TRUE (run.output.contains (c.reason)) << run.output;
        EXPECT_FALSE (output.exists());
        EXPECT_EQ (folder
                       .findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                        juce::File::FollowSymlinks::no)
                       .size(),
                   before)
            << "a refused render left a file behind";
    }
}

// Every file in a folder, by name, with its bytes.
std::map<juce::String, juce::MemoryBlock> filesIn (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& file :
         folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        file.loadFileAsData (files[file.getFileName()]);
    return files;
}

// The file with its last bytes gone, as a copy or download that stopped early leaves it.
void cutShort (const juce::File& from, const juce::File& to, juce::int64 bytesLost)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (from.loadFileAsData (bytes));
    ASSERT_TRUE (to.replaceWithData (bytes.getData(), bytes.getSize() - (size_t)bytesLost));
}

// What a new user tried: an output named as an input, a state file that is not one, an input
// cut short. An output never replaces a file the renderer reads, by whatever path or link; a
// state that cannot be loaded is an error; a cut input is rendered for what it holds and said
// to be cut. Whatever happens, every file already there keeps its bytes.
TEST_F (Renderer, NeverWritesOverWhatItReadsAndSaysWhatItCouldNotUse)
{
    namespace fs = std::filesystem;
    const auto at = [this] (const char* name) { return folder.getChildFile (name); };
    const auto path = [&] (const char* name) { return at (name).getFullPathName(); };
    const auto fsPath = [&] (const char* name) { return fs::u8path (path (name).toStdString()); };

    writeWav (at ("take.wav"), testSignal (2, 12000));
    fs::create_hard_link (fsPath ("take.wav"), fsPath ("hard.wav"));
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    writeAudio (at ("take.aif"), aiff, testSignal (2, 12000), 24);
    writeAudio (at ("take.flac"), flac, testSignal (2, 12000), 24);
    // Stereo frames of 8 bytes (float WAV) and 6 (24-bit AIFF): 1003 bytes lost is 125 and
    // 167 whole frames and part of one more.
    cutShort (at ("take.wav"), at ("cut.wav"), 1003);
    cutShort (at ("take.aif"), at ("cut.aif"), 1003);
    cutShort (at ("take.flac"), at ("cut.flac"), at ("take.flac").getSize() / 2);
    cutShort (at ("take.wav"), at ("no-data.wav"), 12000 * 8);

    const auto good = stateBlob ("PARAMS", "drive", "7.5");
    ASSERT_TRUE (at ("pedal.state").replaceWithData (good.getData(), good.getSize()));
    ASSERT_TRUE (at ("cut.state").replaceWithData (good.getData(), good.getSize() / 2));
    const auto others = stateBlob ("Parameters", "cutoff", "3");
    ASSERT_TRUE (at ("other.state").replaceWithData (others.getData(), others.getSize()));
    juce::MemoryBlock junk (300);
    juce::Random (24).fillBitsRandomly (junk.getData(), junk.getSize());
    ASSERT_TRUE (at ("junk.state").replaceWithData (junk.getData(), junk.getSize()));
    ASSERT_TRUE (at ("empty.state").create());

    struct Case
    {
        juce::StringArray args;
        const char* message;
        int outputSamples; // 0: refused
    };
    const auto out = path ("out.wav");
    std::vector<Case> cases{
        {{"-i", path ("take.wav"), "-o", path ("take.wav")}, "is the input file", 0},
        {{"-i", path ("take.wav"), "-o", folder.getFullPathName() + "/./take.wav"}, "is the input file", 0},
        {{"-i", path ("take.wav"), "-o", path ("hard.wav")}, "is the input file", 0},
        {{"-i", path ("take.wav"), "-o", out, "--dry-output", path ("hard.wav")}, "is the input file", 0},
        {{"-i", path ("take.wav"), "-o", out, "--save-state", path ("take.wav")}, "is the input file", 0},
        {{"-o", path ("pedal.state"), "--load-state", path ("pedal.state")}, "is the --load-state file", 0},
        {{"-o", out, "--load-state", path ("pedal.state"), "--save-state", path ("pedal.state")},
         "is the --load-state file",
         0},
        {{"-i", path ("take.wav"), "-o", out, "--dry-output", out}, "named for two outputs", 0},
        {{"-o", out, "--load-state", path ("junk.state")}, "is not a saved plug-in state", 0},
        {{"-o", out, "--load-state", path ("empty.state")}, "is empty", 0},
        {{"-o", out, "--load-state", path ("cut.state")}, "is damaged", 0},
        {{"-o", out, "--load-state", path ("other.state")}, "it sets none of its parameters", 0},
        {{"-o", out, "--load-state", path ("missing.state")}, "does not exist", 0},
        {{"-o", out, "--load-state", folder.getFullPathName()}, "is a folder", 0},
        {{"-i", path ("no-data.wav"), "-o", out}, "promises 12000 samples and it holds none", 0},
        {{"-i", path ("cut.wav"), "-o", out}, "promises 12000 samples and it holds 11874;", 11874},
        {{"-i", path ("cut.aif"), "-o", out, "-q"}, "promises 12000 samples and it holds 11832;", 11832},
        {{"-i", path ("cut.flac"), "-o", out}, "promises 12000 samples and it holds ", -1},
    };
#if !JUCE_WINDOWS // a Windows user needs a privilege to make symbolic links at all
    fs::create_symlink (fsPath ("take.wav"), fsPath ("link.wav"));
    cases.push_back ({{"-i", path ("take.wav"), "-o", path ("link.wav")}, "is the input file", 0});
    cases.push_back ({{"-i", path ("link.wav"), "-o", path ("take.wav")}, "is the input file", 0});
#endif

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        output.deleteFile();
        const auto before = filesIn (folder);
        const auto run = runRenderer (c.args);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;

        auto after = filesIn (folder);
        if (c.outputSamples == 0)
        {
            EXPECT_NE (run.exitCode, 0);
            EXPECT_TRUE (run.output.contains ("error: ")) << run.output;
        }
        else
        {
            EXPECT_EQ (run.exitCode, 0) << run.output;
            EXPECT_TRUE (run.output.contains ("warning: ")) << run.output;
            const auto written = readWav (output).samples.getNumSamples();
            if (c.outputSamples > 0)
            {
                EXPECT_EQ (written, c.outputSamples);
            }
            else
            {
                EXPECT_TRUE (written > 0 && written < 12000) << written << " samples";
            }
            after.erase (output.getFileName());
        }
        EXPECT_TRUE (after == before) << "a file was written, changed or removed";
    }
}

TEST_F (Renderer, ARefusedRenderLeavesAnEarlierOutputAsItWas)
{
    output.replaceWithText ("an earlier render");
    const auto run =
        runRenderer ({input.getFullPathName(), "-o", output.getFullPathName(), "--set", "drive=99"});
    EXPECT_NE (run.exitCode, 0);
    EXPECT_EQ (output.loadFileAsString(), "an earlier render");
}

// Sets an environment variable for this process and the programs it starts, and puts the
// old value back when it goes.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const juce::String& variableName, const juce::String& value)
        : name (variableName)
        , previous (get (variableName))
    {
        set (value);
    }
    ~ScopedEnvironmentVariable() { set (previous); }

private:
    static std::optional<juce::String> get (const juce::String& name)
    {
        // An unset variable gives the default whatever it is; a set one gives its value.
        const auto value = juce::SystemStats::getEnvironmentVariable (name, "a");
        if (value == "a" && juce::SystemStats::getEnvironmentVariable (name, "b") == "b")
            return std::nullopt;
        return value;
    }

    void set (const std::optional<juce::String>& value) const
    {
#if JUCE_WINDOWS
        SetEnvironmentVariableW (name.toWideCharPointer(), value ? value->toWideCharPointer() : nullptr);
#else
        if (value)
            setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
        else
            unsetenv (name.toRawUTF8());
#endif
    }

    juce::String name;
    std::optional<juce::String> previous;
};

// With no --plugin, as a user runs the installed renderer: the first bundle found of the one
// installed beside it and the copies in the folders the platform's hosts search, else the
// build's. On Linux it is run by its name, found through PATH: <prefix>/bin finds
// <prefix>/lib/vst3, then the user's ~/.vst3. On Windows the zip keeps the bundle beside the
// renderer, and a user may copy it into %LOCALAPPDATA%\Programs\Common\VST3. (The installer's
// place between the two, %CommonProgramFiles%\VST3, is one Windows sets for every program
// itself: the package check renders through the plug-in installed there.)
TEST_F (Renderer, WithoutAPluginOptionTakesTheInstalledBundleThenTheHostFoldersThenTheBuilds)
{
#if JUCE_WINDOWS
    const auto renderer = folder.getChildFile ("Quillfen/KolvaneTube/kolvanetube-render.exe");
    const ScopedEnvironmentVariable local ("LOCALAPPDATA", folder.getChildFile ("local").getFullPathName());
    const juce::File places[]{renderer.getSiblingFile ("KolvaneTube.vst3"),
                              folder.getChildFile ("local/Programs/Common/VST3/KolvaneTube.vst3")};
    const auto program = renderer.getFullPathName();
#else
    const auto renderer = folder.getChildFile ("usr/bin/kolvanetube-render");
    const ScopedEnvironmentVariable home ("HOME", folder.getChildFile ("home").getFullPathName());
    const ScopedEnvironmentVariable path ("PATH", renderer.getParentDirectory().getFullPathName());
    const juce::File places[]{folder.getChildFile ("usr/lib/vst3/KolvaneTube.vst3"),
                              folder.getChildFile ("home/.vst3/KolvaneTube.vst3")};
    // An emulator does not search PATH: it is given the whole path.
    const auto program = rendererIsEmulated() ? renderer.getFullPathName() : renderer.getFileName();
#endif
    const juce::File built (OSTREL_BUILT_VST3_BUNDLE);
    ASSERT_TRUE (renderer.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (OSTREL_RENDER_EXE).copyFileTo (renderer));
#if !JUCE_WINDOWS
    ASSERT_TRUE (renderer.setExecutePermission (true));
#endif

    // Every place holds a copy at first; one after the other they are emptied, earliest first.
    for (const auto& place : places)
        ASSERT_TRUE (built.copyDirectoryTo (place));

    for (size_t first = 0; first <= std::size (places); ++first)
    {
        if (first > 0)
        {
            ASSERT_TRUE (places[first - 1].deleteRecursively());
        }
        const auto expected = first < std::size (places) ? places[first] : built;

        auto command = rendererCommand (program);
        command.addArray ({input.getFullPathName(), "-o", output.getFullPathName()});
        const auto run = runCommand (command);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("), " + expected.getFullPathName() + "\n")) << run.output;
    }
}
