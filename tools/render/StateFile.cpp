#include "StateFile.h"

#include "PluginState.h"
#include "RenderOptions.h"
#include "SavedStateText.h"

#include <cmath>
#include <cstring>

namespace
{
[[noreturn]] void refuse (const juce::File& file, const juce::String& reason)
{
    throw RenderError ("state file " + quoted (file) + " " + reason.toStdString());
}

// The state's XML through the plug-in's own screen, so a crafted file cannot stall or
// crash the renderer any more than it could the plug-in.
std::unique_ptr<juce::XmlElement> parsed (const juce::MemoryBlock& blob)
{
    return SavedStateText::parse (blob.getData(), static_cast<int> (blob.getSize()));
}

bool startsLikeAState (const juce::MemoryBlock& blob)
{
    return blob.getSize() >= 4 && std::memcmp (blob.getData(), "VC2!", 4) == 0;
}

juce::StringArray idsWithUsableValues (const juce::XmlElement& params)
{
    juce::StringArray ids;
    for (const auto* entry : params.getChildWithTagNameIterator ("PARAM"))
    {
        const auto value = SavedStateText::readNumber (entry->getStringAttribute ("value"));
        if (entry->hasAttribute ("id") && value.has_value() && std::isfinite (*value))
            ids.addIfNotAlreadyThere (entry->getStringAttribute ("id"));
    }
    return ids;
}
} // namespace

StateFile StateFile::read (const juce::File& file)
{
    if (!file.exists())
        refuse (file, "does not exist");
    if (file.isDirectory())
        refuse (file, "is a folder, not a state file");

    StateFile state;
    state.source = file;
    if (!file.loadFileAsData (state.contents))
        refuse (file, "cannot be read");
    if (state.contents.isEmpty())
        refuse (file, "is empty");
    if (!startsLikeAState (state.contents))
        refuse (file, "is not a saved plug-in state (it does not start with \"VC2!\")");

    auto xml = parsed (state.contents);
    if (xml != nullptr && xml->hasTagName (PluginState::hostWrapperTag))
    {
        juce::MemoryBlock component;
        const auto* element = xml->getChildByName (PluginState::componentTag);
        xml = element != nullptr && component.fromBase64Encoding (element->getAllSubText().trim())
                  ? parsed (component)
                  : nullptr;
    }

    if (xml == nullptr)
        refuse (file, "is damaged: its text cannot be read as a saved state");

    state.ids = idsWithUsableValues (*xml);
    return state;
}
