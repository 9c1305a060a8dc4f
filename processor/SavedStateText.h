// Reading the text of a saved state. A host hands the plug-in whatever its project file
// holds, damaged, cut short or crafted, and the framework's XML and number readers take
// some texts unsafely; this is where a restore screens the text before they see it.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string_view>

namespace SavedStateText
{
// The XML of a saved state laid out as the framework writes it (magic "VC2!", text length,
// text, zero byte), with the text cut to the bytes supplied and at its first zero byte;
// null when the bytes are no state, or the text is one the framework's reader cannot
// take safely.
std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

// True when the framework's XML reader can take the text safely: valid UTF-8 in its
// shortest forms, no processing instruction after the declaration, and every '&' the
// start of a complete reference.
bool isSafeForTheReader (const char* text, int numBytes);

// True when every '&' starts one of XML's five named entities or a terminated decimal
// or hexadecimal reference to a character the framework's strings can hold.
bool referencesAreComplete (std::string_view text);

// A stored "value" read as a decimal number, the way the plug-in writes it; nothing when
// it is not one (text, binary data, a number too long for its type).
std::optional<double> readNumber (const juce::var& stored);
} // namespace SavedStateText
