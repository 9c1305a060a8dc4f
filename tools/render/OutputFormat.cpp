/*
 * Turns a file's extension and the requested sample encoding into a libsndfile format code and a
 * readable name for it. The choice between WAV and FLAC, and the refusals, happen in forFile,
 * before any frame count is needed. The exact WAV variant depends on length and channels, so it is
 * worked out on each call, and describe asks libsndfileFormat so that the name matches the code.
 */
#include "OutputFormat.h"

#include "SoundFile.h"

namespace
{
// The most audio a WAV's 32-bit sizes can count, with room for the chunks before it.
constexpr juce::int64 largestWavAudioBytes = 0xffffffffll - 1024;

int libsndfileSubtype (OutputEncoding encoding)
{
    switch (encoding)
    {
        case OutputEncoding::float32:
            return SF_FORMAT_FLOAT;
        case OutputEncoding::pcm24:
            return SF_FORMAT_PCM_24;
        // Both 16-bit encodings share one subtype, so dither cannot be read back from the format
        // code; describe looks at samples for it.
        case OutputEncoding::pcm16:
        case OutputEncoding::pcm16Dithered:
            return SF_FORMAT_PCM_16;
    }
    return SF_FORMAT_FLOAT;
}

// channels must be at least 1, as it is part of the divisor. With 2 channels of 4 bytes the limit
// is 4294966271 / 8, rounded down to 536870783 frames; one frame more gives RF64.
bool isRf64 (int subtype, juce::int64 frames, int channels)
{
    return frames >
           largestWavAudioBytes / (static_cast<juce::int64> (channels) * SoundFile::bytesPerSample (subtype));
}
} // namespace

OutputFormat::OutputFormat (bool isFlac, OutputEncoding encoding)
    : flac (isFlac)
    , samples (encoding)
{
}

OutputFormat OutputFormat::forFile (const juce::File& file, std::optional<OutputEncoding> requested,
                                    const std::string& option)
{
    const auto extension = file.getFileExtension().toLowerCase();
    const auto named = option + " " + quoted (file);

    if (extension == ".wav")
        return {false, requested.value_or (OutputEncoding::float32)};

    if (extension != ".flac")
        throw RenderError (named + ": the renderer writes WAV (.wav) and FLAC (.flac) files, " +
                           (extension.isEmpty() ? std::string ("and this name has no extension")
                                                : "not " + extension.toStdString()));

    // An empty optional compares unequal to float32, so a FLAC without --format passes here and
    // gets 24-bit below.
    if (requested == OutputEncoding::float32)
        throw RenderError (named +
                           ": FLAC holds integer samples, not float (use --format 24, 16 or 16-dither)");

    return {true, requested.value_or (OutputEncoding::pcm24)};
}

int OutputFormat::libsndfileFormat (juce::int64 frames, int channels) const
{
    const auto subtype = libsndfileSubtype (samples);
    if (flac)
        return SF_FORMAT_FLAC | subtype;
    if (isRf64 (subtype, frames, channels))
        return SF_FORMAT_RF64 | subtype;
    const auto plainPcm = subtype == SF_FORMAT_PCM_16 && channels <= 2;
    return (plainPcm ? SF_FORMAT_WAV : SF_FORMAT_WAVEX) | subtype;
}

juce::String OutputFormat::describe (juce::int64 frames, int channels) const
{
    const auto format = libsndfileFormat (frames, channels);
    const juce::String container = flac                                              ? "FLAC"
                                   : (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 ? "RF64 WAV"
                                                                                     : "WAV";
    return SoundFile::encodingName (format) + " " + container +
           (samples == OutputEncoding::pcm16Dithered ? " with TPDF dither" : "");
}
