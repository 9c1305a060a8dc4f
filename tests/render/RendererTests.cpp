// The offline renderer as a user runs it: a child process given a short file and
// some settings, judged by the files it leaves behind, what it prints and its exit code;
// and its file writer on its own, for the lengths a render in a test cannot reach.
#include "AtomicAudioFileWriter.h"
#include "BundleUnderTest.h"
#include "FactoryPresetTable.h"
#include "OutputFormat.h"
#include "SoundFile.h"
#include "ToneSpectrum.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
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

// An audio file written through libsndfile, as another program would write it: the samples
// interleaved, as floats or (for exact integer samples) as libsndfile's integers, full scale
// at the top of 32 bits.
template <typename Sample>
void writeInterleaved (const juce::File& file, int format, double sampleRate, int channels,
                       const std::vector<Sample>& samples)
{
    file.deleteFile();
    SF_INFO info{};
    info.samplerate = static_cast<int> (sampleRate);
    info.channels = channels;
    info.format = format;
    SoundFile out (file, SFM_WRITE, info);
    ASSERT_TRUE (out.isOpen()) << out.error();
    const auto frames = static_cast<sf_count_t> (samples.size()) / channels;
    if constexpr (std::is_same_v<Sample, float>)
        ASSERT_EQ (sf_writef_float (out.get(), samples.data(), frames), frames);
    else
        ASSERT_EQ (sf_writef_int (out.get(), samples.data(), frames), frames);
    ASSERT_TRUE (out.close());
}

void writeAudio (const juce::File& file, int format, const juce::AudioBuffer<float>& audio,
                 double sampleRate = rate)
{
    std::vector<float> interleaved;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            interleaved.push_back (audio.getSample (ch, i));
    writeInterleaved (file, format, sampleRate, audio.getNumChannels(), interleaved);
}

// 32-bit float, as a DAW bounces.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate = rate)
{
    writeAudio (file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, audio, sampleRate);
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

struct AudioContents
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int format = 0; // libsndfile's major format and subtype
};

AudioContents readAudio (const juce::File& file)
{
    AudioContents contents;
    SoundFile in (file, SFM_READ);
    if (!in.isOpen())
        return contents;

    const auto channels = in.info().channels;
    contents.sampleRate = in.info().samplerate;
    contents.format = in.info().format;
    std::vector<float> interleaved (static_cast<size_t> (in.info().frames * channels));
    const auto frames = sf_readf_float (in.get(), interleaved.data(), in.info().frames);
    contents.samples.setSize (channels, static_cast<int> (frames));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < static_cast<int> (frames); ++i)
            contents.samples.setSample (ch, i, interleaved[static_cast<size_t> (i * channels + ch)]);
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

        const auto written = readAudio (output);
        EXPECT_EQ (written.samples.getNumSamples(), 3001);
        EXPECT_EQ (written.samples.getNumChannels(), c.channels);
        EXPECT_EQ (written.sampleRate, rate);
        EXPECT_EQ (written.format & SF_FORMAT_SUBMASK,
                   juce::String (c.format) == "float" ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
    }
}

// The largest difference between two signals of the same layout, and the level of one against
// the other in decibels.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}

double levelDifferenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const auto rms = [] (const juce::AudioBuffer<float>& x)
    {
        double sum = 0.0;
        for (int ch = 0; ch < x.getNumChannels(); ++ch)
            sum += std::pow (x.getRMSLevel (ch, 0, x.getNumSamples()), 2.0);
        return std::sqrt (sum);
    };
    return 20.0 * std::log10 (rms (a) / rms (b));
}

// The file with its last bytes gone, as a copy or download that stopped early leaves it.
void cutShort (const juce::File& from, const juce::File& to, juce::int64 bytesLost)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (from.loadFileAsData (bytes));
    ASSERT_TRUE (to.replaceWithData (bytes.getData(), bytes.getSize() - (size_t)bytesLost));
}

// Takes as DAWs, recorders and converters write them, each rendered for all of its samples at
// its level, or refused with what the file is and what is wrong with it. What the pedal
// received (the dry output) is the file's audio: exactly, within its format's step, for the
// lossless formats; at the level of the original for the lossy codecs.
TEST_F (Renderer, ReadsEveryFormatAndWidthAndSaysWhatAFileItCannotReadIs)
{
    constexpr auto lossy = -1.0f;
    struct Case
    {
        const char* name;
        int format; // libsndfile's format to write the file with; 0: made by hand below
        int channels;
        double sampleRate;
        bool renders;
        const char* says;        // in the "input" line, or in the error
        float largestDifference; // of a decoded sample; lossy: only the level is judged
    };
    const Case cases[]{
        {"in8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, rate, true, "(an 8-bit WAV)", 1.0f / 128},
        {"in16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, true, "(a 16-bit WAV)", 1.0f / 32768},
        {"in24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, rate, true, "(a 24-bit WAV)", 1.0f / 8388608},
        {"in32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, rate, true, "(a 32-bit WAV)", 1.0e-7f},
        {"in-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, true, "(a 32-bit float WAV)", 0.0f},
        {"in-double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, rate, true, "(a 64-bit float WAV)", 0.0f},
        {"in-extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, rate, true, "(a 24-bit WAV)",
         1.0f / 8388608},
        {"in-ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, rate, true, "(a mu-law WAV)", 1.0f / 32},
        {"in-alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, rate, true, "(an A-law WAV)", 1.0f / 32},
        {"in8k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000.0, true, "(a 16-bit WAV), 1 ch, 8000 Hz",
         1.0f / 32768},
        {"in192k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 192000.0, true, "(a 24-bit WAV), 2 ch, 192000 Hz",
         1.0f / 8388608},
        {"in.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 2, rate, true, "(a 32-bit float RF64 WAV)", 0.0f},
        {"in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 2, rate, true, "(a 24-bit Wave64)", 1.0f / 8388608},
        {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 2, rate, true, "(a 24-bit CAF)", 1.0f / 8388608},
        {"in-alac.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 2, rate, true, "(a 16-bit ALAC CAF)",
         1.0f / 32768},
        {"in.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, rate, true, "(a 16-bit AIFF)", 1.0f / 32768},
        {"in.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, rate, true, "(a 32-bit float AIFF-C)", 0.0f},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, rate, true, "(a 24-bit FLAC)", 1.0f / 8388608},
        {"in.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, rate, true, "(a 16-bit AU)", 1.0f / 32768},
        {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, rate, true, "(an Ogg Vorbis)", lossy},
        {"in.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, rate, true, "(an Ogg Opus)", lossy},
        {"in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, rate, true, "(an MP3)", lossy},
        // Refused, as what they are:
        {"surround.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, rate, false,
         "is a 16-bit WAV with 3 channels; the renderer takes mono or stereo", 0.0f},
        {"notes.wav", 0, 0, rate, false, "is not audio in any format the renderer reads", 0.0f},
        {"empty.wav", 0, 0, rate, false, "is empty", 0.0f},
        {"cut-in-fmt.wav", 0, 0, rate, false, "is a WAV cut short inside its header", 0.0f},
        {"cut-in-metadata.flac", 0, 0, rate, false, "is a FLAC cut short inside its header", 0.0f},
        {"song.m4a", 0, 0, rate, false, "is an M4A, which this build cannot read", 0.0f},
    };

    ASSERT_TRUE (folder.getChildFile ("notes.wav").replaceWithText ("these are not samples"));
    ASSERT_TRUE (folder.getChildFile ("empty.wav").create());
    // The WAV's header stops ten bytes into the 16 of its fmt chunk's body, the FLAC's inside
    // its stream information.
    const auto whole = folder.getChildFile ("whole");
    writeAudio (whole, SF_FORMAT_WAV | SF_FORMAT_PCM_16, testSignal (1, 100));
    cutShort (whole, folder.getChildFile ("cut-in-fmt.wav"), whole.getSize() - 30);
    writeAudio (whole, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, testSignal (1, 100));
    cutShort (whole, folder.getChildFile ("cut-in-metadata.flac"), whole.getSize() - 30);
    const char m4a[] = "\0\0\0\x18"
                       "ftypM4A \0\0\0\0M4A isom";
    ASSERT_TRUE (folder.getChildFile ("song.m4a").replaceWithData (m4a, sizeof m4a));

    const auto dry = folder.getChildFile ("dry.wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        const auto length = static_cast<int> (c.sampleRate / 4);
        const auto signal = testSignal (std::max (c.channels, 1), length);
        if (c.format != 0)
            writeAudio (file, c.format, signal, c.sampleRate);
        output.deleteFile();

        const auto run = runRenderer (
            {file.getFullPathName(), "-o", output.getFullPathName(), "--dry-output", dry.getFullPathName()});
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        if (!c.renders)
        {
            EXPECT_NE (run.exitCode, 0);
            EXPECT_TRUE (run.output.contains ("error: input file \"" + file.getFullPathName() + "\" "))
                << run.output;
            EXPECT_FALSE (output.exists());
            continue;
        }

        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto received = readAudio (dry);
        ASSERT_EQ (received.samples.getNumSamples(), length);
        ASSERT_EQ (received.samples.getNumChannels(), c.channels);
        EXPECT_EQ (received.sampleRate, c.sampleRate);
        EXPECT_EQ (readAudio (output).samples.getNumSamples(), length);
        if (c.largestDifference == lossy)
        {
            EXPECT_NEAR (levelDifferenceDb (received.samples, signal), 0.0, 0.5);
        }
        else
        {
            EXPECT_LE (largestDifference (received.samples, signal), c.largestDifference);
        }
    }
}

// A WAV file's chunks by their ids (the first of each), as a reader of RIFF finds them.
std::map<juce::String, juce::MemoryBlock> riffChunks (const juce::File& file)
{
    std::map<juce::String, juce::MemoryBlock> chunks;
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t at = 12; at + 8 <= bytes.getSize();)
    {
        const auto size = static_cast<size_t> (juce::ByteOrder::littleEndianInt (data + at + 4));
        const juce::String id (data + at, 4);
        if (chunks.count (id) == 0)
            chunks[id] = juce::MemoryBlock (data + at + 8, std::min (size, bytes.getSize() - at - 8));
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// What SoX, a reader of its own, makes of an audio file: the encoding it says the file holds,
// the samples as it reads them (through its own 32-bit integers) and what it warned about.
struct SoxReading
{
    juce::String encoding;
    juce::AudioBuffer<float> samples;
    juce::StringArray warnings;
};

SoxReading readWithSox (const juce::File& file)
{
    SoxReading reading;
    int channels = 0;
    for (const auto& line :
         juce::StringArray::fromLines (runCommand ({"sox", "--i", file.getFullPathName()}).output))
    {
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
        if (line.startsWith ("Channels"))
            channels = value.getIntValue();
        else if (line.startsWith ("Sample Encoding"))
            reading.encoding = value;
    }

    const auto raw = file.getSiblingFile (file.getFileName() + ".f32");
    const auto run = runCommand ({"sox", "-D", file.getFullPathName(), "-t", "raw", "-e", "floating-point",
                                  "-b", "32", "-L", raw.getFullPathName()});
    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.contains ("WARN") || line.contains ("FAIL"))
            reading.warnings.add (line);

    juce::MemoryBlock bytes;
    if (channels < 1 || !raw.loadFileAsData (bytes))
        return reading;
    const auto frames = static_cast<int> (bytes.getSize() / 4 / static_cast<size_t> (channels));
    reading.samples.setSize (channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) +
                                                                4 * static_cast<size_t> (i * channels + ch));
            float sample;
            std::memcpy (&sample, &bits, sizeof sample);
            reading.samples.setSample (ch, i, sample);
        }
    return reading;
}

// Every format the renderer writes, read back by libsndfile and by SoX. Each has the header its
// format's documents ask for, and the samples of the float render quantised: 24-bit within a
// step, 16-bit to the nearest step, or with TPDF dither within a step and a half, the error
// then a centred noise of half a step RMS (the rounding alone would leave 0.29).
TEST_F (Renderer, WritesEachFormatWithItsHeaderAndSamplesThatTwoReadersAgreeOn)
{
    struct Case
    {
        const char* name;
        const char* format; // --format; none: the file's default
        int libsndfileFormat;
        const char* described; // in the "wrote" line
        const char* soxEncoding;
        int fmtBytes;     // a WAV's fmt chunk: 40 extensible, 16 plain PCM
        int sampleFormat; // 3 float, 1 integer PCM (a float WAV must have a fact chunk)
        double step;      // of the integer samples; 0: float
        bool dithered;
    };
    constexpr auto step24 = 1.0 / 8388608, step16 = 1.0 / 32768;
    const Case cases[]{
        {"out.wav", nullptr, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, "32-bit float WAV",
         "32-bit Floating Point PCM", 40, 3, 0.0, false},
        {"out24.wav", "24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "24-bit WAV", "24-bit Signed Integer PCM", 40,
         1, step24, false},
        {"out16.wav", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "16-bit WAV", "16-bit Signed Integer PCM", 16,
         1, step16, false},
        {"out16d.wav", "16-dither", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "16-bit WAV with TPDF dither",
         "16-bit Signed Integer PCM", 16, 1, step16, true},
        {"out.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "24-bit FLAC", "24-bit FLAC", 0, 0, step24,
         false},
        {"out16.flac", "16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "16-bit FLAC", "16-bit FLAC", 0, 0, step16,
         false},
        {"out16d.flac", "16-dither", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "16-bit FLAC with TPDF dither",
         "16-bit FLAC", 0, 0, step16, true},
    };

    const auto reference = folder.getChildFile ("reference.wav");
    ASSERT_EQ (runRenderer ({input.getFullPathName(), "-o", reference.getFullPathName()}).exitCode, 0);
    const auto x = readAudio (reference).samples;
    ASSERT_EQ (x.getNumSamples(), 12000);
    ASSERT_LT (x.getMagnitude (0, x.getNumSamples()), 1.0f); // nothing clips

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        juce::StringArray args{input.getFullPathName(), "-o", file.getFullPathName()};
        if (c.format != nullptr)
            args.addArray ({"--format", c.format});
        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("(2 ch, 12000 samples, " + juce::String (c.described) + ")\n"))
            << run.output;

        const auto written = readAudio (file);
        EXPECT_EQ (written.format, c.libsndfileFormat);
        EXPECT_EQ (written.sampleRate, rate);
        const auto& y = written.samples;
        ASSERT_EQ (y.getNumSamples(), 12000);
        ASSERT_EQ (y.getNumChannels(), 2);

        double sum = 0.0, sumOfSquares = 0.0, largest = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 12000; ++i)
            {
                const auto error = static_cast<double> (y.getSample (ch, i)) - x.getSample (ch, i);
                if (c.step > 0.0)
                {
                    ASSERT_EQ (std::fmod (y.getSample (ch, i) / c.step, 1.0), 0.0) << "off the grid at " << i;
                }
                sum += error;
                sumOfSquares += error * error;
                largest = std::max (largest, std::abs (error));
            }
        const auto steps = c.step > 0.0 ? c.step : 1.0;
        if (c.dithered)
        {
            EXPECT_LE (largest / steps, 1.5);
            EXPECT_NEAR (std::sqrt (sumOfSquares / 24000) / steps, 0.5, 0.1);
            EXPECT_LT (std::abs (sum / 24000) / steps, 0.05);
        }
        else
        {
            EXPECT_LE (largest / steps, c.step == step16 ? 0.5 : c.step > 0.0 ? 1.0 : 0.0);
        }

        if (c.fmtBytes != 0)
        {
            auto chunks = riffChunks (file);
            const auto& fmt = chunks["fmt "];
            ASSERT_EQ (static_cast<int> (fmt.getSize()), c.fmtBytes);
            const auto* bytes = static_cast<const char*> (fmt.getData());
            const auto tag = juce::ByteOrder::littleEndianShort (bytes);
            if (c.fmtBytes == 40)
            {
                EXPECT_EQ (tag, 0xfffe);
                EXPECT_EQ (juce::ByteOrder::littleEndianShort (bytes + 16), 22); // the extension's size
                EXPECT_EQ (juce::ByteOrder::littleEndianShort (bytes + 24), c.sampleFormat);
            }
            else
            {
                EXPECT_EQ (tag, c.sampleFormat);
            }
            if (c.sampleFormat == 3)
            {
                ASSERT_EQ (chunks["fact"].getSize(), 4u);
                EXPECT_EQ (juce::ByteOrder::littleEndianInt (chunks["fact"].getData()), 12000u);
            }
        }

#if !JUCE_WINDOWS // SoX is the build machine's program, which a Windows test cannot start
        const auto sox = readWithSox (file);
        EXPECT_EQ (sox.encoding, c.soxEncoding);
        ASSERT_EQ (sox.samples.getNumSamples(), 12000);
        // SoX carries float samples at 25 bits: within half its step of them.
        EXPECT_LE (largestDifference (sox.samples, y), c.step > 0.0 ? 0.0f : 0x1p-25f);
        // SoX 14.4.2 wants a second extension size after the extension of every extensible fmt
        // chunk that is not of integer PCM, and says so; nothing else.
        for (const auto& warning : sox.warnings)
            EXPECT_TRUE (c.sampleFormat == 3 &&
                         warning.contains ("wave header missing extended part of fmt chunk"))
                << warning;
#endif
    }
}

// What a render cannot reach in a test, through the renderer's own writer: a WAV whose audio
// passes the 4 GB its sizes can count is an RF64 (3.4 hours of 44.1 kHz stereo float is past it,
// 3.3 are not); FLAC counts far more. The writer is told the length before it writes, and a file
// declared that long is an RF64 both readers take.
TEST (AudioFileWriter, AWavPastFourGigabytesIsWrittenAsRf64)
{
    struct Case
    {
        const char* file;
        std::optional<OutputEncoding> encoding;
        int channels;
        double hours;
        int expected; // the major format
    };
    const Case cases[]{
        {"long.wav", OutputEncoding::float32, 2, 3.3, SF_FORMAT_WAVEX},
        {"long.wav", OutputEncoding::float32, 2, 3.4, SF_FORMAT_RF64},
        {"long.wav", OutputEncoding::pcm24, 2, 4.5, SF_FORMAT_WAVEX},
        {"long.wav", OutputEncoding::pcm24, 2, 4.6, SF_FORMAT_RF64},
        {"long.wav", OutputEncoding::pcm16, 1, 13.5, SF_FORMAT_WAV},
        {"long.wav", OutputEncoding::pcm16, 1, 13.6, SF_FORMAT_RF64},
        {"long.flac", std::nullopt, 2, 13.6, SF_FORMAT_FLAC},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hours) + " h");
        const auto format = OutputFormat::forFile (
            juce::File::getCurrentWorkingDirectory().getChildFile (c.file), c.encoding, "-o");
        const auto frames = static_cast<juce::int64> (c.hours * 3600.0 * 44100.0);
        EXPECT_EQ (format.libsndfileFormat (frames, c.channels) & SF_FORMAT_TYPEMASK, c.expected);
    }

    const auto folder = juce::File::createTempFile ("rf64");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("long.wav");
    const auto signal = testSignal (2, 1000);
    {
        AtomicAudioFileWriter writer (file, OutputFormat::forFile (file, std::nullopt, "-o"), 44100.0, 2,
                                      static_cast<juce::int64> (3.4 * 3600 * 44100));
        writer.write (signal, 0, 1000);
        writer.commit();
    }
    const auto written = readAudio (file);
    EXPECT_EQ (written.format, SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ (largestDifference (written.samples, signal), 0.0f);
#if !JUCE_WINDOWS
    const auto sox = readWithSox (file);
    EXPECT_EQ (sox.encoding, "32-bit Floating Point PCM");
    EXPECT_EQ (sox.samples.getNumSamples(), 1000);
#endif
    folder.deleteRecursively();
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

    const auto received = readAudio (dry);
    EXPECT_EQ (received.sampleRate, 48000.0);
    ASSERT_EQ (received.samples.getNumSamples(), 3 * 48000 + 24000);
    EXPECT_EQ (readAudio (output).samples.getNumSamples(), received.samples.getNumSamples());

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

    const auto original = readAudio (input).samples;
    const auto received = readAudio (dry).samples;
    ASSERT_EQ (received.getNumSamples(), original.getNumSamples());
    for (int ch = 0; ch < original.getNumChannels(); ++ch)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_EQ (received.getSample (ch, i), original.getSample (ch, i))
                << "ch " << ch << " sample " << i;
}

// In every format, the dithered ones included: the dither's noise is the same on every run.
TEST_F (Renderer, SameInputSettingsAndBlockSizeGiveBitIdenticalFiles)
{
    const juce::StringArray settings{"--set", "drive=12",   "--set",   "tubeType=0",
                                     "--set", "osEnable=1", "--block", "300"};
    for (const auto* format : {"float", "24", "16-dither"})
        for (const auto* extension : {".wav", ".flac"})
        {
            if (juce::String (format) == "float" && juce::String (extension) == ".flac")
                continue;
            SCOPED_TRACE (juce::String (format) + extension);
            const auto first = folder.getChildFile (juce::String ("first") + extension);
            const auto second = folder.getChildFile (juce::String ("again") + extension);
            for (const auto& file : {first, second})
            {
                auto args = settings;
                args.addArray (juce::StringArray{input.getFullPathName(), "-o", file.getFullPathName(),
                                                 "--format", format});
                ASSERT_EQ (runRenderer (args).exitCode, 0);
            }

            juce::MemoryBlock a, b;
            ASSERT_TRUE (first.loadFileAsData (a));
            ASSERT_TRUE (second.loadFileAsData (b));
            EXPECT_GT (a.getSize(), 12000u);
            EXPECT_TRUE (a == b);
        }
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
    writeInterleaved (input, SF_FORMAT_WAV | SF_FORMAT_PCM_24, rate, 2, twentyFourBitTake (length));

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
        const auto written = readAudio (output);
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

    const auto rawAudio = readAudio (raw).samples;
    const auto aligned = readAudio (output).samples;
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

    const auto phrase = readAudio (dry);
    ASSERT_EQ (phrase.samples.getNumChannels(), 1);
    EXPECT_EQ (phrase.sampleRate, 48000.0);
    EXPECT_GE (phrase.samples.getNumSamples(), 8 * 48000);
    EXPECT_EQ (readAudio (output).samples.getNumSamples(), phrase.samples.getNumSamples());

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
        std::string reason;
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
        {{in, "-o", folder.getChildFile ("out.mp3").getFullPathName()},
         "the renderer writes WAV (.wav) and FLAC (.flac) files, not .mp3"},
        {{in, "-o", folder.getChildFile ("out").getFullPathName()}, "and this name has no extension"},
        {{in, "-o", out, "--dry-output", folder.getChildFile ("dry.aif").getFullPathName()},
         "--dry-output \"" + folder.getChildFile ("dry.aif").getFullPathName().toStdString() +
             "\": the renderer writes"},
        {{in, "-o", folder.getChildFile ("out.flac").getFullPathName(), "--format", "float"},
         "FLAC holds integer samples, not float"},
        {{in, "-o", out, "--format", "8"}, "--format is float, 24, 16 or 16-dither, not \"8\""},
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
        EXPECT_TRUE (run.output.contains (juce::String (c.reason))) << run.output;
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

// What a new user tried: an output named as an input, a state file that is not one, an input
// cut short. An output never replaces a file the renderer reads, by whatever path or link; a
// state that cannot be loaded is an error; a cut input is rendered for what it holds and said
// to be cut. Whatever happens, every file already there keeps its bytes.
TEST_F (Renderer, NeverWritesOverWhatItReadsAndSaysWhatItCouldNotUse)
{
    namespace fs = std::filesystem;
    const auto at = [this] (const juce::String& name) { return folder.getChildFile (name); };
    const auto path = [&] (const char* name) { return at (name).getFullPathName(); };
    const auto fsPath = [&] (const char* name) { return fs::u8path (path (name).toStdString()); };

    writeWav (at ("take.wav"), testSignal (2, 12000));
    fs::create_hard_link (fsPath ("take.wav"), fsPath ("hard.wav"));
    writeAudio (at ("take.aif"), SF_FORMAT_AIFF | SF_FORMAT_PCM_24, testSignal (2, 12000));
    writeAudio (at ("take.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, testSignal (2, 12000));
    writeAudio (at ("take.rf64"), SF_FORMAT_RF64 | SF_FORMAT_FLOAT, testSignal (2, 12000));
    writeAudio (at ("take.w64"), SF_FORMAT_W64 | SF_FORMAT_PCM_24, testSignal (2, 12000));
    writeAudio (at ("take.caf"), SF_FORMAT_CAF | SF_FORMAT_PCM_24, testSignal (2, 12000));
    // Stereo frames of 8 bytes (float WAV, RF64) and 6 (24-bit AIFF, Wave64, CAF): 1003 bytes
    // lost is 125 and 167 whole frames and part of one more.
    for (const auto* name : {"wav", "aif", "rf64", "w64", "caf"})
        cutShort (at ("take." + juce::String (name)), at ("cut." + juce::String (name)), 1003);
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
        {{"-i", path ("cut.rf64"), "-o", out}, "promises 12000 samples and it holds 11874;", 11874},
        {{"-i", path ("cut.w64"), "-o", out}, "promises 12000 samples and it holds 11832;", 11832},
        // (libsndfile counts a cut CAF's data eight bytes short, a frame or two.)
        {{"-i", path ("cut.caf"), "-o", out}, "promises 12000 samples and it holds 1183", -1},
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
            const auto written = readAudio (output).samples.getNumSamples();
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
    // The variable's value, or none when it is not set (an empty value is a value).
    static std::optional<juce::String> get (const juce::String& name)
    {
#if JUCE_WINDOWS
        // The length it needs, its terminator included: 0 only when the variable is unset.
        const auto length = GetEnvironmentVariableW (name.toWideCharPointer(), nullptr, 0);
        if (length == 0)
            return std::nullopt;
        std::wstring value (length, L'\0');
        GetEnvironmentVariableW (name.toWideCharPointer(), value.data(), length);
        return juce::String (value.c_str());
#else
        if (const char* value = std::getenv (name.toRawUTF8()))
            return juce::String::fromUTF8 (value);
        return std::nullopt;
#endif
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
