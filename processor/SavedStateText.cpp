#include "SavedStateText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!"

// The framework writes every character outside printable ASCII as a decimal reference,
// control characters included, so any code a string can hold must read back; 0 and codes
// beyond Unicode are no character its strings can hold.
bool isStorableCharacter (std::uint32_t c) noexcept
{
    return c >= 1 && c <= 0x10ffff;
}

// The length of the reference at the start of the text (which begins with '&'), or 0 when
// it is not a complete one. The framework's reader steps past the end of the text on an
// unfinished "&#x", and puts any code it reads into its string, even one that is no
// character; digit counts stay within what that reader reads.
size_t referenceLength (std::string_view text) noexcept
{
    constexpr std::array<std::string_view, 5> namedEntities{"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};

    for (const auto name : namedEntities)
        if (text.substr (0, name.size()) == name)
            return name.size();

    if (text.substr (0, 2) != "&#")
        return 0;

    const bool hexadecimal = text.size() > 2 && text[2] == 'x';
    const size_t digitsStart = hexadecimal ? 3 : 2;
    const auto semicolon = text.find (';', digitsStart);

    if (semicolon == std::string_view::npos)
        return 0;

    const auto digits = text.substr (digitsStart, semicolon - digitsStart);
    if (digits.empty() || digits.size() > (hexadecimal ? 8u : 12u))
        return 0;

    std::uint32_t code = 0;
    const auto [end, error] =
        std::from_chars (digits.data(), digits.data() + digits.size(), code, hexadecimal ? 16 : 10);

    if (error != std::errc() || end != digits.data() + digits.size() || !isStorableCharacter (code))
        return 0;

    return semicolon + 1;
}
} // namespace

namespace SavedStateText
{
bool referencesAreComplete (std::string_view text)
{
    for (auto ampersand = text.find ('&'); ampersand != std::string_view::npos;
         ampersand = text.find ('&', ampersand + 1))
    {
        if (referenceLength (text.substr (ampersand)) == 0)
            return false;
    }
    return true;
}

namespace
{
// The text as the framework's string, when its XML reader can take it safely.
std::optional<juce::String> screenedText (const char* text, int numBytes)
{
    // The reader steps past the end of a string that stops inside a multi-byte sequence.
    if (!juce::CharPointer_UTF8::isValidString (text, numBytes))
        return {};

    // An over-long form (two bytes for an ASCII letter, say) is kept by the framework's
    // string but measured and written in its shortest form, so the next save would cut
    // its own text short and never load again.
    auto xmlText = juce::String::fromUTF8 (text, numBytes);
    if (xmlText.getNumBytesAsUTF8() != (size_t)numBytes)
        return {};

    // The reader can loop for ever on a processing instruction after the declaration,
    // freezing the host.
    const auto bodyStart = xmlText.startsWith ("<?xml") ? xmlText.indexOf ("?>") : 0;
    if (bodyStart < 0 || xmlText.indexOf (bodyStart, "<?") >= 0)
        return {};

    if (!referencesAreComplete (std::string_view (text, (size_t)numBytes)))
        return {};

    return xmlText;
}
} // namespace

bool isSafeForTheReader (const char* text, int numBytes)
{
    return screenedText (text, numBytes).has_value();
}

std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return {};

    const auto length = (int)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto* end = text + std::min (sizeInBytes - 8, length);
    const auto textBytes = (int)(std::find (text, end, '\0') - text);

    const auto xmlText = screenedText (text, textBytes);
    if (!xmlText.has_value())
        return {};

    return juce::parseXML (*xmlText);
}

std::optional<double> readNumber (const juce::var& stored)
{
    if (stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isBool())
        return (double)stored;

    if (!stored.isString())
        return {};

    // The framework's own number reader gathers a long exponent's digits in an int, which
    // overflows; the standard reader is exact, locale-free and defined for any length.
    const auto text = stored.toString().trim().toStdString();
    std::string_view number (text);
    if (number.size() > 1 && number[0] == '+' && number[1] != '-')
        number.remove_prefix (1);

    double value = 0.0;
    const auto [end, error] = std::from_chars (number.data(), number.data() + number.size(), value);

    if (error != std::errc() || end != number.data() + number.size())
        return {};

    return value;
}
} // namespace SavedStateText
