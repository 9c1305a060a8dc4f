#include "AudioFileHeader.h"

#include <sndfile.h>

#include <array>

namespace
{
using Bytes = std::array<unsigned char, 40>;

// A format as users call it, and what libsndfile must read to read it.
struct Kind
{
    const char* name;
    int libsndfileFormat;
};

void identify (AudioFileHeader::Facts& facts, const Kind& kind)
{
    facts.format = kind.name;
    facts.libsndfileFormat = kind.libsndfileFormat;
}

bool startsWith (const Bytes& bytes, size_t offset, const char* text)
{
    return std::memcmp (bytes.data() + offset, text, std::strlen (text)) == 0;
}

// A header of chunks, each an id, a size and a body: the audio is the body of the data chunk.
struct ChunkLayout
{
    juce::int64 firstChunk;
    int idBytes;           // 16 for Wave64's GUIDs, whose first four bytes name them
    int sizeBytes;         // 4 or 8
    bool bigEndian;        // AIFF and CAF
    bool sizeCountsHeader; // Wave64 counts a chunk's id and size in its size
    int alignment;         // chunks start on even bytes (RIFF, IFF) or on multiples of 8 (Wave64)
    const char* dataId;
    // Bytes before the samples in the data chunk: AIFF's offset and block size, CAF's edit count.
    // AIFF's offset counts yet more bytes before the samples.
    int dataPrefix;
    bool paddedByTheFirst;
};

constexpr ChunkLayout riff{12, 4, 4, false, false, 2, "data", 0, false};
constexpr ChunkLayout wave64{40, 16, 8, false, true, 8, "data", 0, false};
constexpr ChunkLayout iff{12, 4, 4, true, false, 2, "SSND", 8, true};
constexpr ChunkLayout caf{8, 4, 8, true, false, 1, "data", 4, false};

juce::int64 sizeField (const unsigned char* bytes, const ChunkLayout& layout)
{
    if (layout.sizeBytes == 8)
        return static_cast<juce::int64> (layout.bigEndian ? juce::ByteOrder::bigEndianInt64 (bytes)
                                                          : juce::ByteOrder::littleEndianInt64 (bytes));
    return static_cast<juce::int64> (layout.bigEndian ? juce::ByteOrder::bigEndianInt (bytes)
                                                      : juce::ByteOrder::littleEndianInt (bytes));
}

// Walks the chunks up to the data chunk. A length of all ones (RF64's, whose real one is in its
// ds64 chunk, or an unfinished recording's) or below zero (CAF's "to the end of the file") is
// none.
void walkChunks (juce::FileInputStream& stream, const ChunkLayout& layout, AudioFileHeader::Facts& facts)
{
    const auto fileSize = stream.getTotalLength();
    const auto headerBytes = layout.idBytes + layout.sizeBytes;
    std::optional<juce::int64> ds64DataBytes;

    for (auto position = layout.firstChunk; position < fileSize;)
    {
        std::array<unsigned char, 24> header{};
        if (position + headerBytes > fileSize || !stream.setPosition (position) ||
            stream.read (header.data(), headerBytes) != headerBytes)
            break;

        const auto size = sizeField (header.data() + layout.idBytes, layout);
        const auto body = position + headerBytes;
        const auto bodySize = layout.sizeCountsHeader ? size - headerBytes : size;

        if (std::memcmp (header.data(), layout.dataId, 4) == 0)
        {
            const auto declared = layout.sizeBytes == 4 && size == 0xffffffff ? ds64DataBytes : bodySize;
            unsigned char padding[4]{};
            if (layout.paddedByTheFirst && !(stream.setPosition (body) && stream.read (padding, 4) == 4))
                return;
            const auto before =
                layout.dataPrefix + static_cast<juce::int64> (juce::ByteOrder::bigEndianInt (padding));
            if (declared && *declared >= before)
                facts.dataBytes = *declared - before;
            return;
        }

        if (bodySize < 0)
            return; // damaged: libsndfile tells how
        if (std::memcmp (header.data(), "ds64", 4) == 0 && bodySize >= 16)
        {
            unsigned char dataSize[8];
            if (stream.setPosition (body + 8) && stream.read (dataSize, 8) == 8)
                ds64DataBytes = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (dataSize));
        }
        position = body + bodySize;
        position += (layout.alignment - position % layout.alignment) % layout.alignment;
    }
    facts.endsInsideHeader = true;
}

// FLAC's metadata blocks: a flag for the last one, a type and a 24-bit length each.
void walkFlacMetadata (juce::FileInputStream& stream, AudioFileHeader::Facts& facts)
{
    for (juce::int64 position = 4;;)
    {
        unsigned char header[4];
        if (!stream.setPosition (position) || stream.read (header, 4) != 4)
            break;
        position += 4 + ((header[1] << 16) | (header[2] << 8) | header[3]);
        if (position > stream.getTotalLength())
            break;
        if ((header[0] & 0x80) != 0)
            return;
    }
    facts.endsInsideHeader = true;
}

// An Ogg stream's first packet, right after the first page's header and its segment table,
// names the codec.
void nameOggCodec (const Bytes& bytes, AudioFileHeader::Facts& facts)
{
    const auto packet = static_cast<size_t> (27 + bytes[26]);
    const auto at = [&] (const char* text)
    { return packet + 8 <= bytes.size() && startsWith (bytes, packet, text); };
    if (at ("OpusHead"))
        identify (facts, {"Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS});
    else if (at ("\x01vorbis"))
        identify (facts, {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS});
    else if (at ("\177FLAC"))
        identify (facts, {"Ogg FLAC", SF_FORMAT_OGG | SF_FORMAT_PCM_16});
    else
        identify (facts, {"Ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS});
}

// An MPEG audio frame starts with eleven set bits, then the version and the layer.
void nameMpegLayer (const Bytes& bytes, AudioFileHeader::Facts& facts)
{
    switch ((bytes[1] >> 1) & 3)
    {
        case 1:
            identify (facts, {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III});
            break;
        case 2:
            identify (facts, {"MP2", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_II});
            break;
        case 3:
            identify (facts, {"MP1", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_I});
            break;
        default:
            break;
    }
}
} // namespace

AudioFileHeader::Facts AudioFileHeader::read (const juce::File& file)
{
    struct Signature
    {
        size_t at;
        const char* magic;
        const char* formType; // at byte 8, for RIFF and IFF files
        Kind kind;
        const ChunkLayout* chunks;
    };
    // libsndfile's codec for a container that holds many is one it reads in every build.
    static const Signature signatures[]{
        {0, "RIFF", "WAVE", {"WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16}, &riff},
        {0, "RF64", "WAVE", {"RF64 WAV", SF_FORMAT_RF64 | SF_FORMAT_PCM_16}, &riff},
        {0, "BW64", "WAVE", {"RF64 WAV", SF_FORMAT_RF64 | SF_FORMAT_PCM_16}, &riff},
        {0,
         "riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1",
         nullptr,
         {"Wave64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
         &wave64},
        {0, "FORM", "AIFF", {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}, &iff},
        {0, "FORM", "AIFC", {"AIFF-C", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}, &iff},
        {0, "caff", nullptr, {"CAF", SF_FORMAT_CAF | SF_FORMAT_PCM_16}, &caf},
        {0, "fLaC", nullptr, {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, nullptr},
        {0, "ID3", nullptr, {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}, nullptr},
        // MPEG-4 audio (AAC or ALAC), which libsndfile does not read.
        {4, "ftyp", nullptr, {"M4A", 0}, nullptr},
    };

    Facts facts;
    juce::FileInputStream stream (file);
    Bytes bytes{};
    if (!stream.openedOk() || stream.read (bytes.data(), static_cast<int> (bytes.size())) < 4)
        return facts;

    for (const auto& signature : signatures)
        if (startsWith (bytes, signature.at, signature.magic) &&
            (signature.formType == nullptr || startsWith (bytes, 8, signature.formType)))
        {
            identify (facts, signature.kind);
            if (signature.chunks != nullptr)
                walkChunks (stream, *signature.chunks, facts);
            else if (facts.format == "FLAC")
                walkFlacMetadata (stream, facts);
            return facts;
        }

    if (startsWith (bytes, 0, "OggS"))
        nameOggCodec (bytes, facts);
    else if (bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0)
        nameMpegLayer (bytes, facts);
    return facts;
}
