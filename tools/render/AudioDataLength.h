// How many samples an audio file really holds. A file cut short (a copy or download that
// stopped early, a recorder that died) keeps the header that promises the whole length, and
// the framework's readers would give silence where the data is missing.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace AudioDataLength
{
// The samples per channel the file holds in full, at most `promised` (its header's
// length). WAV and AIFF are measured by where their data ends, FLAC by decoding its
// frames; for a file it cannot measure, the promise is taken.
juce::int64 samplesPresent (const juce::File& file, juce::AudioFormat& format, juce::int64 promised);
} // namespace AudioDataLength
