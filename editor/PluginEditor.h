// The pedal's window.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class OstrelBrevikAudioProcessor;

class OstrelBrevikAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit OstrelBrevikAudioProcessorEditor (OstrelBrevikAudioProcessor&);
    ~OstrelBrevikAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    OstrelBrevikAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelBrevikAudioProcessorEditor)
};
