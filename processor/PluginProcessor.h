// The host-facing side of the pedal: its parameters, saved state, buses and the
// audio callback that runs the tube overdrive chain.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class OstrelBrevikAudioProcessor : public juce::AudioProcessor,
                                   public juce::AudioProcessorValueTreeState::Listener,
                                   private juce::AsyncUpdater
{
public:
    OstrelBrevikAudioProcessor();
    ~OstrelBrevikAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState apvts;

private:
    void handleAsyncUpdate() override;

    // Before a restored state replaces the tree, gives it an entry for every parameter
    // it does not mention, holding that parameter's current value, so the restore
    // leaves such parameters as they are instead of resetting them.
    void addMissingParameterEntries (juce::ValueTree& restored) const;

    std::atomic<float>* volt300Param = nullptr;
    std::atomic<float>* osEnableParam = nullptr;
    std::atomic<float>* instLineParam = nullptr;
    std::atomic<float>* osX4Param = nullptr;

    std::atomic<float>* gainParam = nullptr;
    std::atomic<float>* hpParam = nullptr;
    std::atomic<float>* toneParam = nullptr;
    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* outParam = nullptr;
    std::atomic<float>* tempParam = nullptr;
    std::atomic<float>* voltParam = nullptr;
    std::atomic<float>* boostParam = nullptr;

    double baseSampleRate = 44100.0;

    std::atomic<float>* tubeTypeParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelBrevikAudioProcessor)
};
