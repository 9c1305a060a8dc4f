#include "AtomicAudioFileWriter.h"

namespace
{
// The block's frames as libsndfile takes them, the channels interleaved.
template <typename Sample, typename Convert>
const Sample* interleaved (const juce::AudioBuffer<float>& block, int start, int count,
                           std::vector<Sample>& out, Convert&& convert)
{
    const auto channels = block.getNumChannels();
    out.resize (static_cast<size_t> (count) * static_cast<size_t> (channels));
    auto sample = out.begin();
    for (int i = start; i < start + count; ++i)
        for (int ch = 0; ch < channels; ++ch)
            *sample++ = convert (block.getSample (ch, i));
    return out.data();
}
} // namespace

AtomicAudioFileWriter::AtomicAudioFileWriter (const juce::File& targetFile, const OutputFormat& format,
                                              double sampleRate, int numChannels, juce::int64 frames)
    : target (targetFile)
    , temporary (targetFile, juce::TemporaryFile::useHiddenFile)
{
    SF_INFO info{};
    info.samplerate = juce::roundToInt (sampleRate);
    info.channels = numChannels;
    info.format = format.libsndfileFormat (frames, numChannels);
    file = std::make_unique<SoundFile> (temporary.getFile(), SFM_WRITE, info);

    if (!file->isOpen())
        throw RenderError ("cannot write " + quoted (temporary.getFile()) + ": " +
                           file->error().toStdString());

    // The PEAK chunk libsndfile adds to a float file holds the time it was written: without it
    // the same render gives the same bytes.
    sf_command (file->get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    if (format.encoding() != OutputEncoding::float32)
        quantiser = std::make_unique<SampleQuantiser> (format.encoding());
}

void AtomicAudioFileWriter::write (const juce::AudioBuffer<float>& block, int startSample, int numSamples)
{
    const auto written =
        quantiser != nullptr
            ? sf_writef_int (file->get(),
                             interleaved (block, startSample, numSamples, integers,
                                          [this] (float sample) { return quantiser->quantise (sample); }),
                             numSamples)
            : sf_writef_float (
                  file->get(),
                  interleaved (block, startSample, numSamples, floats, [] (float sample) { return sample; }),
                  numSamples);

    if (written != numSamples)
        throw RenderError ("writing " + quoted (target) +
                           " failed (disk full?): " + file->error().toStdString());
}

void AtomicAudioFileWriter::commit()
{
    // Closing writes the header's final sizes (and a FLAC's last frame).
    if (!file->close())
        throw RenderError ("writing " + quoted (target) + " failed at its end (disk full?)");

    if (!temporary.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot move the finished render onto " + quoted (target));
}
