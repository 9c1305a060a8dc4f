#include "HostedParameters.h"

#include "PluginState.h"
#include "RenderOptions.h"

#include <cmath>

namespace
{
bool isNumber (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || !t.containsOnly ("0123456789.-+eE") || !t.containsAnyOf ("0123456789"))
        return false;

    const auto value = t.getDoubleValue();
    return std::isfinite (value);
}

juce::String idOf (juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        return withId->getParameterID();
    return juce::String (parameter.getParameterIndex());
}

// The ends of a parameter's range as its own text shows them, when that text is a number.
bool numericRange (juce::AudioProcessorParameter& parameter, double& lowest, double& highest)
{
    const auto low = parameter.getText (0.0f, 64);
    const auto high = parameter.getText (1.0f, 64);

    if (!isNumber (low.upToFirstOccurrenceOf (" ", false, false)) ||
        !isNumber (high.upToFirstOccurrenceOf (" ", false, false)))
        return false;

    lowest = low.getDoubleValue();
    highest = high.getDoubleValue();
    if (lowest > highest)
        std::swap (lowest, highest);
    return true;
}

bool isSwitch (juce::AudioProcessorParameter& parameter)
{
    return parameter.isBoolean() || parameter.getNumSteps() == 2;
}
} // namespace

HostedParameters::HostedParameters (juce::AudioPluginInstance& p)
    : plugin (p)
{
    learnStringIds();
}

void HostedParameters::learnStringIds()
{
    // A framework-built plug-in's own state is XML naming each parameter by its id.
    const auto componentState = PluginState::save (plugin);

    // The state starts with binary fields (a magic number, a length) and may carry the
    // framework's private data after the text: take the text alone, up to its end byte.
    const std::string bytes (static_cast<const char*> (componentState.getData()), componentState.getSize());
    const auto xmlStart = bytes.find ("<?xml");
    if (xmlStart == std::string::npos)
        return;
    const auto xmlEnd = std::min (bytes.find ('\0', xmlStart), bytes.size());

    const auto ownXml =
        juce::parseXML (juce::String::fromUTF8 (bytes.data() + xmlStart, (int)(xmlEnd - xmlStart)));
    if (ownXml == nullptr)
        return;

    for (auto* element : ownXml->getChildIterator())
    {
        const auto id = element->getStringAttribute ("id");
        if (id.isNotEmpty())
        {
            stringIdForHostId[derivedVst3Id (id, true)] = id;
            stringIdForHostId[derivedVst3Id (id, false)] = id;
        }
    }
}

juce::String HostedParameters::displayIdOf (juce::AudioProcessorParameter& parameter) const
{
    const auto hostId = idOf (parameter);
    const auto known = stringIdForHostId.find (hostId);
    return known != stringIdForHostId.end() ? known->second : hostId;
}

juce::String HostedParameters::derivedVst3Id (const juce::String& stringId, bool clearTopBit)
{
    // The framework's VST3 client numbers a parameter by the hash of its string id,
    // with the top bit cleared for hosts that dislike negative ids.
    auto hash = static_cast<juce::uint32> (stringId.hashCode());
    if (clearTopBit)
        hash &= 0x7fffffffu;
    return juce::String (hash);
}

juce::String HostedParameters::squeezed (const juce::String& name)
{
    return name.removeCharacters (" _-/").toLowerCase();
}

juce::AudioProcessorParameter* HostedParameters::findById (const juce::String& wanted) const
{
    // Exactly as given, or as the framework's client derives the host's id from it.
    for (auto* p : plugin.getParameters())
    {
        const auto id = idOf (*p);
        if (id == wanted || id == derivedVst3Id (wanted, true) || id == derivedVst3Id (wanted, false))
            return p;
    }
    return nullptr;
}

juce::AudioProcessorParameter& HostedParameters::find (const juce::String& idOrName) const
{
    // Identifiers first...
    if (auto* byId = findById (idOrName))
        return *byId;

    // ...then display names, ignoring case, spaces and punctuation.
    for (auto* p : plugin.getParameters())
        if (squeezed (p->getName (256)) == squeezed (idOrName))
            return *p;

    throw RenderError ("unknown parameter \"" + idOrName.toStdString() + "\" (--list-parameters shows them)");
}

float HostedParameters::normalisedValueFor (juce::AudioProcessorParameter& parameter,
                                            const juce::String& text)
{
    const auto name = parameter.getName (256).toStdString();
    const auto word = text.trim().toLowerCase();

    if (isSwitch (parameter))
    {
        if (word == "on" || word == "true" || word == "1")
            return 1.0f;
        if (word == "off" || word == "false" || word == "0")
            return 0.0f;
        throw RenderError ("value \"" + text.toStdString() + "\" for the switch " + name +
                           " must be 0 or 1 (off or on)");
    }

    if (!isNumber (text))
        throw RenderError ("value \"" + text.toStdString() + "\" for " + name + " is not a number");

    const auto value = text.getDoubleValue();
    double lowest = 0.0, highest = 1.0;
    const auto hasRange = numericRange (parameter, lowest, highest);
    const auto tolerance = 1.0e-9 * std::max (1.0, std::abs (highest - lowest));

    if (hasRange && (value < lowest - tolerance || value > highest + tolerance))
        throw RenderError ("value " + text.toStdString() + " for " + name + " is outside its range " +
                           juce::String (lowest).toStdString() + " to " +
                           juce::String (highest).toStdString());

    if (!hasRange)
    {
        // Without a numeric text the value can only be taken as already normalised.
        if (value < 0.0 || value > 1.0)
            throw RenderError ("value " + text.toStdString() + " for " + name +
                               " is outside its range 0 to 1");
        return static_cast<float> (value);
    }

    return juce::jlimit (0.0f, 1.0f, parameter.getValueForText (text.trim()));
}

juce::String HostedParameters::describe() const
{
    juce::String lines;

    for (auto* p : plugin.getParameters())
    {
        lines << displayIdOf (*p).paddedRight (' ', 12) << "  " << p->getName (64).paddedRight (' ', 14)
              << "  ";

        if (isSwitch (*p))
            lines << "switch 0/1";
        else
            lines << p->getText (0.0f, 64) << " to " << p->getText (1.0f, 64);

        lines << "  (now " << p->getCurrentValueAsText() << ")\n";
    }

    return lines;
}
