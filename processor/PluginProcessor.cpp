#include "PluginProcessor.h"

#include "Parameters.h"
#include "PluginEditor.h"

namespace
{
const juce::Identifier paramEntryType { "PARAM" };
const juce::Identifier idProperty { "id" };
} // namespace

OstrelBrevikAudioProcessor::OstrelBrevikAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "PARAMS", createParameterLayout())
{
    volt300Param = apvts.getRawParameterValue (ParamIDs::volt300);
    osEnableParam = apvts.getRawParameterValue (ParamIDs::osEnable);
    instLineParam = apvts.getRawParameterValue (ParamIDs::instLine);
    osX4Param = apvts.getRawParameterValue (ParamIDs::osX4);
    gainParam = apvts.getRawParameterValue (ParamIDs::gain);
    hpParam = apvts.getRawParameterValue (ParamIDs::hp);
    toneParam = apvts.getRawParameterValue (ParamIDs::tone);
    driveParam = apvts.getRawParameterValue (ParamIDs::drive);
    outParam = apvts.getRawParameterValue (ParamIDs::out);
    tempParam = apvts.getRawParameterValue (ParamIDs::temp);
    voltParam = apvts.getRawParameterValue (ParamIDs::volt);
    boostParam = apvts.getRawParameterValue (ParamIDs::boost);
    tubeTypeParam = apvts.getRawParameterValue (ParamIDs::tubeType);

    apvts.addParameterListener (ParamIDs::osEnable, this);
    apvts.addParameterListener (ParamIDs::osX4, this);
}

OstrelBrevikAudioProcessor::~OstrelBrevikAudioProcessor()
{
    apvts.removeParameterListener (ParamIDs::osEnable, this);
    apvts.removeParameterListener (ParamIDs::osX4, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout OstrelBrevikAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : parameterTable)
    {
        const juce::ParameterID id { p.id, 0 };

        if (p.isBoolean)
            layout.add (std::make_unique<juce::AudioParameterBool> (id, p.name, p.defaultValue > 0.5f));
        else
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, p.name, juce::NormalisableRange<float> (p.minimum, p.maximum, parameterStep), p.defaultValue));
    }

    return layout;
}

const juce::String OstrelBrevikAudioProcessor::getName() const
{
    return "OstrelOD";
}

void OstrelBrevikAudioProcessor::prepareToPlay (double sampleRate, int)
{
    baseSampleRate = sampleRate;
}

void OstrelBrevikAudioProcessor::releaseResources() {}

void OstrelBrevikAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
}

double OstrelBrevikAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool OstrelBrevikAudioProcessor::acceptsMidi() const
{
    return false;
}

bool OstrelBrevikAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* OstrelBrevikAudioProcessor::createEditor()
{
    return new OstrelBrevikAudioProcessorEditor (*this);
}

bool OstrelBrevikAudioProcessor::hasEditor() const
{
    return true;
}

int OstrelBrevikAudioProcessor::getNumPrograms()
{
    return 1;
}

int OstrelBrevikAudioProcessor::getCurrentProgram()
{
    return 0;
}

void OstrelBrevikAudioProcessor::setCurrentProgram (int) {}

const juce::String OstrelBrevikAudioProcessor::getProgramName (int)
{
    return {};
}

void OstrelBrevikAudioProcessor::changeProgramName (int, const juce::String&) {}

void OstrelBrevikAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void OstrelBrevikAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto restored = juce::ValueTree::fromXml (*xml);

    if (! restored.isValid())
        return;

    addMissingParameterEntries (restored);
    apvts.replaceState (restored);
}

void OstrelBrevikAudioProcessor::addMissingParameterEntries (juce::ValueTree& restored) const
{
    for (const auto& p : parameterTable)
    {
        if (restored.getChildWithProperty (idProperty, juce::String (p.id)).isValid())
            continue;

        juce::ValueTree entry (paramEntryType);
        entry.setProperty (idProperty, juce::String (p.id), nullptr);
        entry.setProperty ("value", apvts.getRawParameterValue (p.id)->load(), nullptr);
        restored.appendChild (entry, nullptr);
    }
}

bool OstrelBrevikAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // The chain has per-channel state for two channels; wider inputs are refused
    // rather than half processed.
    return layouts.getMainInputChannels() <= 2;
}

void OstrelBrevikAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == ParamIDs::osEnable || parameterID == ParamIDs::osX4)
        triggerAsyncUpdate();
}

void OstrelBrevikAudioProcessor::handleAsyncUpdate() {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OstrelBrevikAudioProcessor();
}
