#include "AudioFiles.h"

#include "AudioDataLength.h"
#include "SampleRateConverter.h"

namespace
{
// The longest audio the renderer holds, in samples per channel.
constexpr auto longestAudio = static_cast<std::size_t> (std::numeric_limits<int>::max() / 2);

juce::AudioBuffer<float> converted (const juce::AudioBuffer<float>& samples,
                                    const SampleRateConverter& converter)
{
    const auto length = static_cast<std::size_t> (samples.getNumSamples());
    const auto newLength = converter.outputLength (length);

    if (newLength > longestAudio)
        throw RenderError ("the input is too long to resample to that rate");

    juce::AudioBuffer<float> result (samples.getNumChannels(), static_cast<int> (newLength));
    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
    {
        const auto channel = converter.convert (samples.getReadPointer (ch), length);
        result.copyFrom (ch, 0, channel.data(), static_cast<int> (channel.size()));
    }
    return result;
}

juce::AudioFormat* formatNamed (juce::AudioFormatManager& formats, const juce::String& name)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (formats.getKnownFormat (i)->getFormatName() == name)
            return formats.getKnownFormat (i);
    return nullptr;
}
} // namespace

LoadedAudio AudioFiles::read (const juce::File& file)
{
    if (!file.exists())
        throw RenderError ("input file " + quoted (file) + " does not exist");

    if (file.isDirectory())
        throw RenderError ("input " + quoted (file) + " is a folder, not an audio file");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        throw RenderError ("input file " + quoted (file) + " is not a readable WAV, AIFF or FLAC file");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw RenderError ("input file " + quoted (file) + " has " + std::to_string (reader->numChannels) +
                           " channels; the renderer takes mono or stereo");

    if (reader->lengthInSamples <= 0)
        throw RenderError ("input file " + quoted (file) + " holds no audio");

    if (reader->lengthInSamples > static_cast<juce::int64> (longestAudio) || reader->sampleRate <= 0.0)
        throw RenderError ("input file " + quoted (file) + " is too long or has no sample rate");

    const auto promised = reader->lengthInSamples;
    auto* format = formatNamed (formats, reader->getFormatName());
    const auto present =
        format != nullptr ? AudioDataLength::samplesPresent (file, *format, promised) : promised;

    if (present <= 0)
        throw RenderError ("input file " + quoted (file) + " is cut short: its header promises " +
                           std::to_string (promised) + " samples and it holds none of them");

    LoadedAudio audio;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (present));
    if (present < promised)
        audio.promisedSamples = promised;

    if (!reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true))
        throw RenderError ("input file " + quoted (file) + " could not be read to its end");

    audio.description = file.getFullPathName() + " (" + reader->getFormatName() + ")";
    return audio;
}

LoadedAudio AudioFiles::resampled (const LoadedAudio& audio, double newRate)
{
    if (newRate == audio.sampleRate)
        return audio;

    LoadedAudio result;
    result.sampleRate = newRate;
    result.description = audio.description;
    result.resampledFrom = audio.sampleRate;
    result.promisedSamples = audio.promisedSamples;

    try
    {
        result.samples = converted (audio.samples, SampleRateConverter (audio.sampleRate, newRate));
    }
    catch (const std::exception& error) // the converter's refusals, told as the renderer's
    {
        throw RenderError (error.what());
    }

    return result;
}

void AudioFiles::checkWritable (const juce::File& file)
{
    if (file.isDirectory())
        throw RenderError ("output " + quoted (file) + " is a folder");

    const auto folder = file.getParentDirectory();

    if (!folder.isDirectory())
        throw RenderError ("output folder " + quoted (folder) + " does not exist");

    if (!folder.hasWriteAccess())
        throw RenderError ("output folder " + quoted (folder) + " is not writable");
}

AtomicWavWriter::AtomicWavWriter (const juce::File& targetFile, double sampleRate, int numChannels,
                                  OutputEncoding encoding)
    : target (targetFile)
    , temporary (targetFile, juce::TemporaryFile::useHiddenFile)
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (!stream->openedOk())
        throw RenderError ("cannot write " + quoted (temporary.getFile()) + ": " +
                           stream->getStatus().getErrorMessage().toStdString());

    // A 32-bit WAV from the framework is IEEE float; 24-bit is integer PCM.
    const auto bits = encoding == OutputEncoding::float32 ? 32 : 24;
    writer.reset (juce::WavAudioFormat().createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (numChannels), bits, {}, 0));

    if (writer == nullptr)
        throw RenderError ("cannot make a " + std::to_string (bits) + "-bit WAV writer for " +
                           quoted (target));

    stream.release(); // the writer owns it now
}

AtomicWavWriter::~AtomicWavWriter() = default;

void AtomicWavWriter::write (const juce::AudioBuffer<float>& block, int startSample, int numSamples)
{
    if (!writer->writeFromAudioSampleBuffer (block, startSample, numSamples))
        throw RenderError ("writing " + quoted (target) + " failed (disk full?)");
}

void AtomicWavWriter::commit()
{
    writer.reset(); // finishes the header and closes the file

    if (!temporary.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot move the finished render onto " + quoted (target));
}

void writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (!temporary.getFile().replaceWithData (data.getData(), data.getSize()) ||
        !temporary.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot write " + quoted (target));
}
