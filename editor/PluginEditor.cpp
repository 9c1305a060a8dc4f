#include "PluginEditor.h"

#include "PluginProcessor.h"

OstrelBrevikAudioProcessorEditor::OstrelBrevikAudioProcessorEditor (OstrelBrevikAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
{
    setSize (720, 400);
}

OstrelBrevikAudioProcessorEditor::~OstrelBrevikAudioProcessorEditor() = default;

void OstrelBrevikAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffc8452a));
}

void OstrelBrevikAudioProcessorEditor::resized() {}
