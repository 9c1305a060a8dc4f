#include "AudioDataLength.h"

#include <FLAC/stream_decoder.h>

#include <memory>

namespace
{
// WAV and AIFF keep their samples in one block of whole frames. Mapping the file shows
// how many of those frames lie inside it.
std::optional<juce::int64> mappedSamples (const juce::File& file, juce::AudioFormat& format)
{
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
    if (mapped == nullptr)
        return std::nullopt;

    if (mapped->mapEntireFile())
        return mapped->getMappedSection().getEnd();

    // Nothing of the data could be mapped: either the file ends before its data starts,
    // or this file system cannot map files at all, which the whole file shows.
    const juce::MemoryMappedFile whole (file, juce::MemoryMappedFile::readOnly);
    return whole.getData() != nullptr ? std::optional<juce::int64> (0) : std::nullopt;
}

// Decodes every FLAC frame the file holds in full and counts its samples; a frame cut off
// at the end of the file does not decode.
struct FlacFrameCounter
{
    explicit FlacFrameCounter (const juce::File& file)
        : stream (file)
    {
    }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                               void* self)
    {
        auto& stream = static_cast<FlacFrameCounter*> (self)->stream;
        const auto got = stream.read (buffer, static_cast<int> (std::min<size_t> (*bytes, 1 << 20)));
        *bytes = got > 0 ? static_cast<size_t> (got) : 0;
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                       : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const[], void* self)
    {
        static_cast<FlacFrameCounter*> (self)->samples += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    std::optional<juce::int64> count()
    {
        if (!stream.openedOk())
            return std::nullopt;

        const std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (
            FLAC__stream_decoder_new(), FLAC__stream_decoder_delete);
        if (decoder == nullptr ||
            FLAC__stream_decoder_init_stream (decoder.get(), read, nullptr, nullptr, nullptr, nullptr, write,
                                              nullptr, error, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return std::nullopt;

        FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
        return samples;
    }

    juce::FileInputStream stream;
    juce::int64 samples = 0;
};
} // namespace

juce::int64 AudioDataLength::samplesPresent (const juce::File& file, juce::AudioFormat& format,
                                             juce::int64 promised)
{
    const auto present = dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr
                             ? FlacFrameCounter (file).count()
                             : mappedSamples (file, format);
    return std::min (promised, present.value_or (promised));
}
