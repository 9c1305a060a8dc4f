#include "AudioFiles.h"

#include "AudioFileHeader.h"
#include "SampleRateConverter.h"
#include "SoundFile.h"

#include <algorithm>
#include <vector>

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

// "a 24-bit WAV", "an MP3".
juce::String withArticle (const juce::String& name)
{
    const auto an = juce::String ("AEIOUaeiou8").containsChar (name[0]) || name.startsWith ("MP") ||
                    name.startsWith ("M4A") || name.startsWith ("RF");
    return (an ? "an " : "a ") + name;
}

// What a file libsndfile opened is, by its samples and its format.
juce::String whatIs (const AudioFileHeader::Facts& header, int format)
{
    const auto container = header.format.isNotEmpty() ? header.format : SoundFile::containerName (format);
    const auto encoding = SoundFile::encodingName (format);
    return withArticle (encoding.isNotEmpty() ? encoding + " " + container : container);
}

// Why libsndfile could not open the file, in the file's own terms.
std::string whyUnreadable (const juce::File& file, const AudioFileHeader::Facts& header,
                           const SoundFile& sound)
{
    const auto named = "input file " + quoted (file);
    if (file.getSize() == 0)
        return named + " is empty";
    if (header.format.isEmpty())
        return named + " is not audio in any format the renderer reads (--help lists them)";

    const auto what = withArticle (header.format).toStdString();
    if (header.libsndfileFormat == 0 || !SoundFile::handles (header.libsndfileFormat))
        return named + " is " + what + ", which this build cannot read";
    if (header.endsInsideHeader)
        return named + " is " + what + " cut short inside its header: the file ends before its audio begins";
    return named + " is " + what + " that cannot be read: " + sound.error().toStdString();
}

// The samples per channel the file's header promises, where it counts them: a FLAC's stream
// information, or a chunked header's length of audio in samples of a fixed size.
std::optional<juce::int64> promisedFrames (const AudioFileHeader::Facts& header, const SF_INFO& info)
{
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        return info.frames > 0 && info.frames < SF_COUNT_MAX ? std::optional<juce::int64> (info.frames)
                                                             : std::nullopt;

    const auto frameBytes = SoundFile::bytesPerSample (info.format) * info.channels;
    if (!header.dataBytes || frameBytes <= 0)
        return std::nullopt;
    return *header.dataBytes / frameBytes;
}

// Every frame libsndfile gives, into a buffer that grows when a file holds more than it said.
juce::int64 readAll (const juce::File& file, SoundFile& sound, juce::AudioBuffer<float>& samples)
{
    const auto channels = sound.info().channels;
    const auto said = sound.info().frames;
    samples.setSize (
        channels,
        static_cast<int> (said > 0 && said <= static_cast<sf_count_t> (longestAudio) ? said : 1 << 20));

    constexpr int blockFrames = 65536;
    std::vector<float> block (static_cast<size_t> (blockFrames * channels));
    juce::int64 present = 0;
    for (sf_count_t got; (got = sf_readf_float (sound.get(), block.data(), blockFrames)) > 0; present += got)
    {
        if (present + got > samples.getNumSamples())
        {
            if (present + got > static_cast<juce::int64> (longestAudio))
                throw RenderError ("input file " + quoted (file) + " is too long");
            const auto grown =
                std::min<juce::int64> (2 * (present + got), static_cast<juce::int64> (longestAudio));
            samples.setSize (channels, static_cast<int> (grown), true);
        }
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* channel = samples.getWritePointer (ch, static_cast<int> (present));
            for (sf_count_t i = 0; i < got; ++i)
                channel[i] = block[static_cast<size_t> (i * channels + ch)];
        }
    }
    samples.setSize (channels, static_cast<int> (present), true, false, true);
    return present;
}
} // namespace

LoadedAudio AudioFiles::read (const juce::File& file)
{
    if (!file.exists())
        throw RenderError ("input file " + quoted (file) + " does not exist");

    if (file.isDirectory())
        throw RenderError ("input " + quoted (file) + " is a folder, not an audio file");

    const auto header = AudioFileHeader::read (file);
    SoundFile sound (file, SFM_READ);
    if (!sound.isOpen())
        throw RenderError (whyUnreadable (file, header, sound));

    const auto& info = sound.info();
    const auto what = whatIs (header, info.format);
    const auto named = "input file " + quoted (file);

    if (info.channels < 1 || info.channels > 2)
        throw RenderError (named + " is " + what.toStdString() + " with " + std::to_string (info.channels) +
                           " channels; the renderer takes mono or stereo");

    if (info.samplerate <= 0 ||
        (info.frames > static_cast<sf_count_t> (longestAudio) && info.frames < SF_COUNT_MAX))
        throw RenderError (named + " is too long or has no sample rate");

    LoadedAudio audio;
    audio.sampleRate = info.samplerate;
    audio.description = file.getFullPathName() + " (" + what + ")";
    const auto present = readAll (file, sound, audio.samples);
    const auto promised = std::max (present, promisedFrames (header, info).value_or (present));

    if (present == 0)
        throw RenderError (promised > 0 ? named + " is cut short: its header promises " +
                                              std::to_string (promised) + " samples and it holds none of them"
                                        : named + " holds no audio");
    if (present < promised)
        audio.promisedSamples = promised;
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

void writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (!temporary.getFile().replaceWithData (data.getData(), data.getSize()) ||
        !temporary.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot write " + quoted (target));
}
