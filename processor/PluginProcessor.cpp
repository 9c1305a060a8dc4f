#include "PluginProcessor.h"

#include "HighTubePostShaper.h"
#include "Parameters.h"
#include "PluginEditor.h"
#include "SavedStateText.h"
#include "TubeMath.h"

namespace
{
constexpr double rampSeconds = 0.02;
constexpr double preparationFadeSeconds = 0.06;
constexpr double tubeTypeFadeSeconds = 0.06;
constexpr double oversamplingFadeSeconds = 0.2;
constexpr int warmUpSamples = 4096;
constexpr float lineMakeUpGain = 5.0118723f; // +14 dB back after the line pad

// The knobs' laws for the tube stage and the switches' values.
constexpr float driveKnobTop = 20.0f;                            // the drive knob's top, full drive
constexpr float supplyKnobBottom = 3.0f, supplyKnobSpan = 15.0f; // volts, mapped onto 0..1
constexpr float levelWithoutDrive = 0.7f, levelLostPerDrive = 0.25f, lowestLevel = 0.45f;
// Tube Type on is the low-gain tube (printed LOW), off the high-gain one (HIGH).
constexpr float lowTubeLowestLevel = 0.6f;
constexpr float highTubeDriveGain = 2.0f, highTubeLevelShare = 0.7f, highTubeLowestLevel = 0.2f;
constexpr float highTubeStarve = 0.1f;
constexpr float boostGain = 10.0f;
constexpr double highSupplyVolts = 18.0, standardSupplyVolts = 9.0;

// The tube stage's settings from the drive knob, the supply volts and the tube's temperature:
// grid-current blocking on, no starving and no hum, which the pedal leaves fixed.
TubePreamp::Params tubeSettingsFor (float driveKnob, float supplyVolts, float temperatureC) noexcept
{
    TubePreamp::Params p{};
    p.gridCurrent = true;
    p.starve = 0.0f;
    p.hum = 0.0f;
    p.temperatureC = temperatureC;
    p.drive = juce::jlimit (0.0f, 1.0f, driveKnob / driveKnobTop);
    p.supply = juce::jlimit (0.0f, 1.0f, (supplyVolts - supplyKnobBottom) / supplyKnobSpan);
    p.outputLevel =
        juce::jlimit (lowestLevel, levelWithoutDrive, levelWithoutDrive - levelLostPerDrive * p.drive);
    return p;
}

bool isOn (const std::atomic<float>& parameter) noexcept
{
    return parameter.load (std::memory_order_relaxed) > 0.5f;
}

ostrel::OversamplingFactor toOversamplingFactor (int factor) noexcept
{
    return factor == 4 ? ostrel::OversamplingFactor::x4 : ostrel::OversamplingFactor::x2;
}

// Leaves a single copy of a property that a damaged document may carry more than once.
void keepFirstOnly (juce::ValueTree& entry, const juce::Identifier& name)
{
    if (!entry.hasProperty (name))
        return;

    const auto first = entry.getProperty (name);
    while (entry.hasProperty (name))
        entry.removeProperty (name, nullptr);
    entry.setProperty (name, first, nullptr);
}

// A ramp read once per block: its value one sample in, then moved on to the block's end.
float blockValue (juce::SmoothedValue<float>& ramp, int numSamples) noexcept
{
    const float value = ramp.getNextValue();
    ramp.skip (numSamples - 1);
    return value;
}

const juce::Identifier paramEntryType{"PARAM"};
const juce::Identifier idProperty{"id"};
const juce::Identifier valueProperty{"value"};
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

    // The sample rate is still 0 here; the sag model raises it to 1 until the host prepares.
    supplySag.prepare (getSampleRate(), getTotalNumOutputChannels());

    apvts.addParameterListener (ParamIDs::osEnable, this);
    apvts.addParameterListener (ParamIDs::osX4, this);
}

OstrelBrevikAudioProcessor::~OstrelBrevikAudioProcessor()
{
    apvts.removeParameterListener (ParamIDs::osEnable, this);
    apvts.removeParameterListener (ParamIDs::osX4, this);
    // Before any member goes: a switch the message thread is making is waited for.
    DetachableAsyncUpdater::detach (std::move (oversamplingSwitch));
}

juce::AudioProcessorValueTreeState::ParameterLayout OstrelBrevikAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : parameterTable)
    {
        const juce::ParameterID id{p.id, 0};

        if (p.isBoolean)
            layout.add (std::make_unique<juce::AudioParameterBool> (id, p.name, p.defaultValue > 0.5f));
        else
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, p.name, juce::NormalisableRange<float> (p.minimum, p.maximum, parameterStep),
                p.defaultValue));
    }

    return layout;
}

const juce::String OstrelBrevikAudioProcessor::getName() const
{
    return "OstrelOD";
}

void OstrelBrevikAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const std::lock_guard<std::mutex> preparing (reconfigurationMutex);

    baseSampleRate = sampleRate;
    const int maxBlock = std::max (samplesPerBlock, 1);
    preparedBlockSize = maxBlock;

    const bool osOn = isOn (*osEnableParam);
    const int factor = isOn (*osX4Param) ? 4 : 2;

    // Storage for the largest design first, so a later switch between the factors on the
    // audio thread only reuses it.
    oversampler.reserveFor (2, maxBlock);
    oversampler.prepare (2, maxBlock, osOn ? toOversamplingFactor (factor) : ostrel::OversamplingFactor::x1,
                         ostrel::FilterQuality::standard);
    oversampler.reset();

    workBuffer.setSize (2, maxBlock);
    gainScratch.assign ((size_t)maxBlock, 0.0f);
    boostScratch.assign ((size_t)(2 * maxBlock), 0.0f);
    factorScratch.assign ((size_t)(2 * maxBlock), 0.0f); // both channels' sag factors
    toneScratch.assign ((size_t)maxBlock, 0.0f);
    bypassDelay.prepare (2);
    setLatencySamples (osOn ? oversampler.getRoundTripLatencySamples() : 0);

    inputBuffer.prepare (sampleRate, getTotalNumInputChannels());
    for (auto& section : highPass)
        section.prepare (sampleRate);
    supplySag.prepare (sampleRate, 2);
    toneFilter.prepare (sampleRate);

    currentOsFactor.store (osOn ? factor : 1, std::memory_order_relaxed);
    tubePreamp.prepare (2, sampleRate * oversampler.getFactor());
    tubePreamp.setTubeType (1);
    currentTubeType = 1;
    tubePreamp.reset();
    warmUpTube();

    for (auto [ramp, value] : rampsAndTargets())
    {
        ramp->reset (sampleRate, rampSeconds);
        ramp->setCurrentAndTargetValue (value);
    }

    restartSwitchFade (preparationFadeSeconds);
}

void OstrelBrevikAudioProcessor::warmUpTube()
{
    // Let the tube's filters and bias settle on silence, so playback starts from a
    // quiet, settled stage rather than with a thump.
    const TubePreamp::Params p = tubeSettingsFor (driveParam->load(), voltParam->load(), tempParam->load());

    std::vector<float> silence (warmUpSamples);
    for (int channel = 0; channel < 2; ++channel)
    {
        std::fill (silence.begin(), silence.end(), 0.0f);
        tubePreamp.processBlock (channel, silence.data(), warmUpSamples, p);
    }
}

void OstrelBrevikAudioProcessor::restartSwitchFade (double seconds) noexcept
{
    switchFade.reset (baseSampleRate, seconds);
    switchFade.setCurrentAndTargetValue (0.0f);
    switchFade.setTargetValue (1.0f);
}

void OstrelBrevikAudioProcessor::releaseResources() {}

void OstrelBrevikAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int numIn = std::min (getTotalNumInputChannels(), numChannels);
    const int numOut = std::min (getTotalNumOutputChannels(), numChannels);

    for (int ch = numIn; ch < numOut; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numSamples <= 0)
        return;

    if (preparedBlockSize <= 0)
    {
        // Never prepared: there is no chain to run yet, so the host hears silence.
        buffer.clear();
        return;
    }

    // The per-channel state exists for two channels; any further input channels
    // (which the accepted layouts never have) are passed through untouched.
    const int numProcessed = std::min (numIn, 2);
    bypassDelay.remember (buffer.getArrayOfWritePointers(), numProcessed, numSamples);

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int length = std::min (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numProcessed, start, length);
        processPiece (piece, numProcessed);
    }
}

void OstrelBrevikAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // While the host bypasses the pedal, the dry signal passes, delayed by the latency the
    // host is told, and output-only channels are silent. The ramps keep time meanwhile, so
    // the pedal comes back at the settings the player made while it was bypassed instead of
    // gliding from those it had before (up to 48 dB too loud).
    const int numSamples = buffer.getNumSamples();
    const int numIn = std::min (getTotalNumInputChannels(), buffer.getNumChannels());

    for (int ch = numIn; ch < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (preparedBlockSize <= 0 || numSamples <= 0)
        return;

    bypassDelay.delay (buffer.getArrayOfWritePointers(), std::min (numIn, 2), numSamples,
                       getLatencySamples());
    keepRampsInTime (numSamples);
}

std::array<std::pair<juce::SmoothedValue<float>*, float>, 8>
OstrelBrevikAudioProcessor::rampsAndTargets() noexcept
{
    return {{
        {&gainSmoothed, gainParam->load()},
        {&hpSmoothed, hpParam->load()},
        {&toneSmoothed, toneParam->load()},
        {&driveSmoothed, driveParam->load()},
        {&outSmoothed, outParam->load()},
        {&tempSmoothed, tempParam->load()},
        {&voltSmoothed, voltParam->load()},
        {&boostSmoothed, isOn (*boostParam) ? boostGain : 1.0f},
    }};
}

void OstrelBrevikAudioProcessor::keepRampsInTime (int numSamples) noexcept
{
    for (auto [ramp, target] : rampsAndTargets())
    {
        ramp->setTargetValue (target);
        ramp->skip (numSamples);
    }
    switchFade.skip (numSamples);
}

void OstrelBrevikAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer, int numIn) noexcept
{
    const int n = buffer.getNumSamples();
    const int c2 = std::min (numIn, 2);

    gainSmoothed.setTargetValue (gainParam->load());
    hpSmoothed.setTargetValue (hpParam->load());
    toneSmoothed.setTargetValue (toneParam->load());
    driveSmoothed.setTargetValue (driveParam->load());
    outSmoothed.setTargetValue (outParam->load());
    tempSmoothed.setTargetValue (tempParam->load());
    voltSmoothed.setTargetValue (voltParam->load());

    const bool lineMode = isOn (*instLineParam);
    inputBuffer.setLineMode (lineMode);
    const float lineMakeUp = lineMode ? lineMakeUpGain : 1.0f;

    boostSmoothed.setTargetValue (isOn (*boostParam) ? boostGain : 1.0f);

    const bool highVoltage = isOn (*volt300Param);
    inputBuffer.setSupplyVoltage (highVoltage ? highSupplyVolts : standardSupplyVolts);
    const auto& sagSettings =
        highVoltage ? PowerSupplySag::highVoltageSupply : PowerSupplySag::standardSupply;

    const float temperatureC = blockValue (tempSmoothed, n);

    const float corner = blockValue (hpSmoothed, n);
    for (int ch = 0; ch < numIn; ++ch)
        highPass[(size_t)ch].setCutoff (corner);

    processInputSection (buffer, numIn, n, lineMakeUp, sagSettings);

    for (int ch = 0; ch < c2; ++ch)
        std::copy_n (buffer.getReadPointer (ch), n, workBuffer.getWritePointer (ch));

    const float driveKnob = blockValue (driveSmoothed, n);
    TubePreamp::Params tubeParams = tubeSettingsFor (driveKnob, blockValue (voltSmoothed, n), temperatureC);

    // While the tone knob moves, its ramp is followed sample by sample.
    const bool toneSweeping = toneSmoothed.isSmoothing();
    if (toneSweeping)
        for (int i = 0; i < n; ++i)
            toneScratch[(size_t)i] = toneSmoothed.getNextValue();
    else
        toneFilter.setTone (toneSmoothed.getTargetValue());

    const int tubeType = isOn (*tubeTypeParam) ? 1 : 0;
    if (tubeType != currentTubeType)
    {
        tubePreamp.setTubeType (tubeType);
        currentTubeType = tubeType;
        restartSwitchFade (tubeTypeFadeSeconds);
    }

    if (tubeType == 1)
    {
        tubeParams.drive = std::min (tubeParams.drive, 1.0f);
        tubeParams.outputLevel = std::max (tubeParams.outputLevel, lowTubeLowestLevel);
    }
    else
    {
        tubeParams.drive = std::min (highTubeDriveGain * tubeParams.drive, 1.0f);
        tubeParams.outputLevel = std::max (highTubeLevelShare * tubeParams.outputLevel, highTubeLowestLevel);
        tubeParams.gridCurrent = true;
        tubeParams.starve = std::min (tubeParams.starve + highTubeStarve, 1.0f);
    }
    lastTubeParams = tubeParams;

    const int osFactor = desiredOsFactor();
    if (osFactor != currentOsFactor.load (std::memory_order_relaxed))
        reconfigureOversampling (osFactor);

    processTubeSection (c2, n, osFactor, tubeParams);

    if (numIn >= 1)
    {
        if (toneSweeping)
        {
            for (int ch = 0; ch < c2; ++ch)
                toneFilter.processSweep (ch, workBuffer.getWritePointer (ch), toneScratch.data(), n);
        }
        else if (c2 == 2)
        {
            toneFilter.processPair (workBuffer.getWritePointer (0), workBuffer.getWritePointer (1), n);
        }
        else
        {
            toneFilter.process (0, workBuffer.getWritePointer (0), n);
        }

        if (tubeType == 0)
            applyPostShaper (c2, n);
    }

    for (int ch = 0; ch < c2; ++ch)
        std::copy_n (workBuffer.getReadPointer (ch), n, buffer.getWritePointer (ch));

    processOutputSection (buffer, numIn, n);
}

void OstrelBrevikAudioProcessor::processInputSection (juce::AudioBuffer<float>& buffer, int numChannels,
                                                      int numSamples, float lineMakeUp,
                                                      const PowerSupplySag::Settings& sagSettings) noexcept
{
    float* channels[2]{};
    for (int ch = 0; ch < numChannels; ++ch)
    {
        channels[ch] = buffer.getWritePointer (ch);

        // A broken source upstream may hand over NaN or infinity; the pedal hears such a
        // sample as silence, so its filters never take it into their memory.
        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite (channels[ch][i]))
                channels[ch][i] = 0.0f;
    }

    // Every stage here keeps its state per channel, except the ramps: so the input buffer
    // runs over the whole piece first (frame by frame, as sample-by-sample calls would),
    // the ramps are stepped in frame order into scratch, and the rest runs channel by
    // channel. The result is the same as the sample-by-sample order, bit for bit.
    inputBuffer.processBlock (channels, numChannels, numSamples);

    float* const gains = gainScratch.data();
    if (gainSmoothed.isSmoothing())
        for (int i = 0; i < numSamples; ++i)
            gains[i] = ostrel::tubemath::decibelsToGain (gainSmoothed.getNextValue());
    else
        std::fill (gains, gains + numSamples,
                   ostrel::tubemath::decibelsToGain (gainSmoothed.getTargetValue()));

    // The supply ramp moves one step per sample frame; its block value is read later.
    if (voltSmoothed.isSmoothing())
        for (int i = 0; i < numSamples; ++i)
            voltSmoothed.getNextValue();

    // The boost ramp moves one step per channel and frame, in that order.
    const bool boostRamping = boostSmoothed.isSmoothing();
    const float steadyBoost = boostSmoothed.getTargetValue();
    if (boostRamping)
        for (int i = 0; i < numSamples; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
                boostScratch[(size_t)(i * numChannels + ch)] = boostSmoothed.getNextValue();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* const x = channels[ch];
        for (int i = 0; i < numSamples; ++i)
            x[i] = (x[i] * lineMakeUp) *
                   (boostRamping ? boostScratch[(size_t)(i * numChannels + ch)] : steadyBoost);
    }

    // The sag and the coupling high-pass; a stereo piece runs its two channels' recursions side
    // by side, with the same arithmetic per channel.
    float* const factors = factorScratch.data();
    const auto coupled = [gains, factors] (RcHighPass& section, float x, int i, int offset) noexcept
    { return (float)section.processSample ((double)((gains[i] * x) * (1.0f / factors[offset + i]))); };

    if (numChannels == 2)
    {
        float* const left = channels[0];
        float* const right = channels[1];
        supplySag.computeFactorsPair (left, right, factors, factors + numSamples, numSamples, sagSettings);
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = coupled (highPass[0], left[i], i, 0);
            right[i] = coupled (highPass[1], right[i], i, numSamples);
        }
        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* const x = channels[ch];
        supplySag.computeFactors (ch, x, factors, numSamples, sagSettings);
        for (int i = 0; i < numSamples; ++i)
            x[i] = coupled (highPass[(size_t)ch], x[i], i, 0);
    }
}

void OstrelBrevikAudioProcessor::processTubeSection (int numChannels, int numSamples, int osFactor,
                                                     const TubePreamp::Params& params) noexcept
{
    const int factor = oversampler.getFactor();

    if (osFactor > 1 && factor > 1)
    {
        // Only the channels in use: a mono pedal filters one channel, not the stereo buffer's two.
        oversampler.upsample (workBuffer, numSamples, numChannels);
        auto& oversampled = oversampler.getOversampledBuffer();

        const int oversampledSamples = std::min (factor * numSamples, oversampled.getNumSamples());
        runTube (oversampled.getWritePointer (0),
                 numChannels == 2 ? oversampled.getWritePointer (1) : nullptr, numChannels,
                 oversampledSamples, params);

        oversampler.downsample (workBuffer, numSamples, numChannels);
        return;
    }

    runTube (workBuffer.getWritePointer (0), numChannels == 2 ? workBuffer.getWritePointer (1) : nullptr,
             numChannels, numSamples, params);
}

void OstrelBrevikAudioProcessor::runTube (float* left, float* right, int numChannels, int numSamples,
                                          const TubePreamp::Params& params) noexcept
{
    // Both channels side by side give the bits of channel 0's block and then channel 1's.
    if (numChannels == 2 && left != nullptr && right != nullptr)
        tubePreamp.processBlockPair (left, right, numSamples, params);
    else if (numChannels >= 1 && left != nullptr)
        tubePreamp.processBlock (0, left, numSamples, params);
}

void OstrelBrevikAudioProcessor::applyPostShaper (int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = workBuffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = highTubePostShaper (samples[i]);
    }
}

void OstrelBrevikAudioProcessor::processOutputSection (juce::AudioBuffer<float>& buffer, int numChannels,
                                                       int numSamples) noexcept
{
    const bool levelSteady = !outSmoothed.isSmoothing();
    const float steadyLevel = ostrel::tubemath::decibelsToGain (outSmoothed.getTargetValue());

    if (levelSteady && !switchFade.isSmoothing())
    {
        // Nothing moves: one gain for the whole piece.
        const float gain = steadyLevel * switchFade.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, numSamples);
        return;
    }

    // The output level and the fade per frame, then applied to every channel.
    float* const gains = gainScratch.data();
    for (int i = 0; i < numSamples; ++i)
    {
        const float outLin =
            levelSteady ? steadyLevel : ostrel::tubemath::decibelsToGain (outSmoothed.getNextValue());
        gains[i] = outLin * switchFade.getNextValue();
    }

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gains, numSamples);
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
    const auto xml = SavedStateText::parse (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto restored = juce::ValueTree::fromXml (*xml);

    if (!restored.isValid())
        return;

    screenStoredValues (restored);
    addMissingParameterEntries (restored);
    apvts.replaceState (restored);
}

void OstrelBrevikAudioProcessor::screenStoredValues (juce::ValueTree& restored) const
{
    for (auto entry : restored)
    {
        // A hand-edited or damaged project may name an entry or hold its value twice: the
        // first one counts, and only it is kept, so the next save writes what is in effect.
        keepFirstOnly (entry, idProperty);
        keepFirstOnly (entry, valueProperty);

        const auto* current = apvts.getRawParameterValue (entry.getProperty (idProperty).toString());

        if (current == nullptr || !entry.hasProperty (valueProperty))
            continue;

        // The entry gets its value as a number, so the framework never reads the text; a
        // value that is no number, or one the parameter cannot take (NaN, infinity), leaves
        // the parameter as it is.
        const auto value = SavedStateText::readNumber (entry.getProperty (valueProperty));
        const bool usable = value.has_value() && std::isfinite (*value) && std::isfinite ((float)*value);
        entry.setProperty (valueProperty, usable ? *value : (double)current->load(), nullptr);
    }
}

void OstrelBrevikAudioProcessor::addMissingParameterEntries (juce::ValueTree& restored) const
{
    for (const auto& p : parameterTable)
    {
        if (restored.getChildWithProperty (idProperty, juce::String (p.id)).isValid())
            continue;

        juce::ValueTree entry (paramEntryType);
        entry.setProperty (idProperty, juce::String (p.id), nullptr);
        entry.setProperty (valueProperty, apvts.getRawParameterValue (p.id)->load(), nullptr);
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

bool OstrelBrevikAudioProcessor::canApplyBusesLayout (const BusesLayout& layouts) const
{
    // Asked by setBusesLayout, the path of a VST3 host's bus arrangement. With fewer outputs
    // than inputs (stereo in, mono out) the in-place pedal would drive a channel nobody hears,
    // and Ardour 7.3, which asks for that on a mono track with strict I/O, still hands over
    // two output channels: the framework's VST3 client would refuse every block as a mismatch
    // and play silence. Declined, the change keeps the layout the host's buffers match. Such a
    // layout stays "supported" above, or the client would move to mono in and out instead,
    // which Ardour feeds two channels as well.
    return isBusesLayoutSupported (layouts) &&
           layouts.getMainOutputChannels() >= layouts.getMainInputChannels();
}

void OstrelBrevikAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == ParamIDs::osEnable || parameterID == ParamIDs::osX4)
        oversamplingSwitch->request();
}

int OstrelBrevikAudioProcessor::desiredOsFactor() const noexcept
{
    if (!isOn (*osEnableParam))
        return 1;

    return isOn (*osX4Param) ? 4 : 2;
}

void OstrelBrevikAudioProcessor::reconfigureOversampling (int newFactor)
{
    if (newFactor == 2 || newFactor == 4)
    {
        oversampler.prepare (2, preparedBlockSize, toOversamplingFactor (newFactor),
                             ostrel::FilterQuality::standard);
        oversampler.reset();
    }

    tubePreamp.prepare (2, baseSampleRate * newFactor);
    currentOsFactor.store (newFactor, std::memory_order_relaxed);
    setLatencySamples (newFactor > 1 ? oversampler.getRoundTripLatencySamples() : 0);
    restartSwitchFade (oversamplingFadeSeconds);
}

void OstrelBrevikAudioProcessor::applyOversamplingSwitch()
{
    // Checked and applied under the preparation lock: a host preparing the plug-in on
    // another thread meanwhile either comes first, and the factor is then already in
    // effect, or waits. A change the audio thread has already applied is not applied a
    // second time, so the sound is never muted twice for one switch.
    const std::lock_guard<std::mutex> reconfiguring (reconfigurationMutex);
    const int desired = desiredOsFactor();

    if (desired == currentOsFactor.load (std::memory_order_relaxed))
        return;

    // Suspending waits for a block in progress and keeps the host's callback from
    // running the chain while it is rebuilt; the host hears silence meanwhile. The
    // audio thread may have applied the change while this waited.
    suspendProcessing (true);

    if (desiredOsFactor() != currentOsFactor.load (std::memory_order_relaxed))
        reconfigureOversampling (desiredOsFactor());

    suspendProcessing (false);
}

OstrelBrevikAudioProcessor::ChainState OstrelBrevikAudioProcessor::getChainState() const
{
    return {currentOsFactor.load (std::memory_order_relaxed),
            currentTubeType,
            tubePreamp.getSampleRate(),
            workBuffer.getNumSamples(),
            oversampler.getOversampledBuffer().getNumSamples(),
            lastTubeParams,
            switchFade.getCurrentValue(),
            switchFade.isSmoothing(),
            boostSmoothed.getCurrentValue(),
            boostSmoothed.isSmoothing()};
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OstrelBrevikAudioProcessor();
}
