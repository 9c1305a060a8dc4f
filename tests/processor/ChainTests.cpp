// The whole pedal through the real processor, driven as the framework's plug-in client
// drives it: layouts, switches and their fades, ramps, levels and odd block sizes.
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

using namespace testutil;

namespace
{
constexpr int stereo = 2;
// The host is told the delay through the oversampler's filter pair, to the nearest sample.
constexpr int x2Latency = 123;
// One sample less than at x2, so the reported latency alone tells a test which of the two factors
// is in force.
constexpr int x4Latency = 122;

// Prepares with the parameters at their defaults, so whatever a test sets afterwards reaches a
// processor already prepared and goes through its ramps and switch fades. The fade that
// preparation starts is still at zero on return; a test that needs a settled pedal first runs it
// for a while.
std::unique_ptr<OstrelBrevikAudioProcessor> preparedProcessor (double rate, int block)
{
    auto p = std::make_unique<OstrelBrevikAudioProcessor>();
    prepare (*p, rate, block);
    return p;
}

// Moves ramps and fades on by numSamples in a single host block. The block may be longer than the
// prepared size, because the processor cuts it into pieces itself.
void processSilence (OstrelBrevikAudioProcessor& p, int numSamples, int numChannels = stereo)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    processAsHost (p, buffer);
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}

// After a switch the output rises from silence along a straight line: compares the
// peak of each 10 ms window with the settled peak times the fade's position.
void expectLinearFadeIn (const std::vector<float>& out, size_t switchAt, int fadeLength, float settledPeak)
{
    // 441 samples are 10 ms at 44.1 kHz only, so callers have to run at that rate. A 1 kHz tone
    // then has ten cycles in each window, enough for its peak to show the fade's level.
    const size_t window = 441;
    for (size_t start = switchAt + 3 * window; start + window <= switchAt + (size_t)fadeLength;
         start += window)
    {
        // The fade rises within the window, so the peak is expected near its end, not its middle.
        // With a 2646-sample fade, the window from 1323 to 1764 should reach 1764 / 2646, two
        // thirds of the settled peak.
        const float expected = settledPeak * (float)(start + window - switchAt) / (float)fadeLength;
        EXPECT_NEAR (peak (out, start, start + window), expected, 0.06f * settledPeak)
            << "window at " << start;
    }
    // The fade must also end at full level and stay there. For a fade of 2646 this reads samples
    // 3528 to 3969 after the switch, so the output has to extend at least three windows past the
    // fade's end.
    EXPECT_NEAR (
        peak (out, switchAt + (size_t)fadeLength + 2 * window, switchAt + (size_t)fadeLength + 3 * window),
        settledPeak, 0.03f * settledPeak);
}
} // namespace

// The bus layout has to be set before preparation, so that the processor is prepared for one input
// and two outputs. The buffer still has two channels, as the outputs need them.
TEST (Chain, MonoInputWithStereoOutputLeavesTheSecondChannelSilent)
{
    OstrelBrevikAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (layout));
    prepare (p, 48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    SineSource sine (440.0, 48000.0, 0.3f);
    for (int block = 0; block < 40; ++block)
    {
        sine.fill (buffer, 2); // the host leaves garbage in the output-only channel
        processAsHost (p, buffer);
        // Exactly zero, not just quiet: a channel the pedal processed would carry at least its
        // faint noise floor, so this shows the second channel is cleared.
        EXPECT_EQ (buffer.getMagnitude (1, 0, 256), 0.0f);
    }
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.05f);
}

TEST (Chain, SilenceInGivesAFaintNoiseFloorNotZeros)
{
    auto p = preparedProcessor (48000.0, 512);
    SineSource silence (1000.0, 48000.0, 0.0f);
    const auto out = render (*p, silence, 48000, 512);

    ASSERT_TRUE (allFinite (out));
    // The first 100 ms are left out, as the output is still fading in from zero after preparation.
    const float loudest = peak (out, 4800, out.size());
    EXPECT_GT (loudest, 0.0f);
    EXPECT_LT (loudest, 1.0e-3f); // below -60 dBFS
}

TEST (Chain, TubeTypeSwitchSelectsTheOtherModelAndFadesInOver60ms)
{
    auto p = preparedProcessor (44100.0, 441);
    SineSource sine (1000.0, 44100.0, 0.2f);
    auto out = render (*p, sine, 44100, 441);
    // Kept from before the switch, since the high tube's drive is checked as a multiple of the low
    // tube's at the same knob setting.
    const auto low = p->getChainState().tubeParams;
    EXPECT_EQ (p->getChainState().tubeType, 1);

    setParameter (*p, ParamIDs::tubeType, 0.0f);
    const auto afterSwitch = render (*p, sine, 2 * 44100, 441);
    const auto state = p->getChainState();
    EXPECT_EQ (state.tubeType, 0);

    // The high tube doubles the drive (up to 1), lowers the level and starves the tube.
    EXPECT_FLOAT_EQ (state.tubeParams.drive, 2.0f * low.drive);
    // The inner term is the low tube's level at the default drive of 0.15, which is 0.6625. The
    // high tube takes 0.7 of it, 0.46375, well above the 0.2 floor.
    EXPECT_FLOAT_EQ (state.tubeParams.outputLevel, std::max (0.7f * (0.7f - 0.25f * 0.15f), 0.2f));
    EXPECT_FLOAT_EQ (state.tubeParams.starve, 0.1f);

    // The last 100 ms of a two-second render lie far beyond the 2646-sample fade, so their peak
    // can serve as the reference for the fade's windows.
    const float settled = peak (afterSwitch, afterSwitch.size() - 4410, afterSwitch.size());
    expectLinearFadeIn (afterSwitch, 0, 2646, settled);
}

TEST (Chain, FadeLevelFollowsAStraightLineAfterEachSwitch)
{
    struct Case
    {
        const char* name;
        const char* parameter;
        float value;
        int fadeLength;
    };
    // At 44.1 kHz the tube switch fades over 60 ms, 2646 samples, and an oversampling change over
    // 200 ms, 8820 samples.
    const Case cases[]{
        {"tube type", ParamIDs::tubeType, 0.0f, 2646},
        {"oversampling on", ParamIDs::osEnable, 1.0f, 8820},
    };

    for (const auto& c : cases)
    {
        auto p = preparedProcessor (44100.0, 100);
        // A full second lets the preparation fade finish, so the level read below belongs to the
        // switch alone.
        processSilence (*p, 44100);
        setParameter (*p, c.parameter, c.value);

        // The count includes the block about to run, because the block that picks up the switch
        // already advances the fade: after the first one the tube case stands at 100 / 2646, about
        // 0.038. The loop goes one block past the last full hundred, to 2700 or 8900, where the
        // level must be held at 1 and the fade must have stopped.
        for (int done = 100; done <= c.fadeLength + 100; done += 100)
        {
            processSilence (*p, 100);
            const auto state = p->getChainState();
            EXPECT_NEAR (state.switchFadeLevel, std::min (1.0f, (float)done / (float)c.fadeLength), 1.0e-4f)
                << c.name << " after " << done;
        }
        EXPECT_FALSE (p->getChainState().switchFadeRunning) << c.name;
    }
}

TEST (Chain, OversamplingOnRunsTheTubeAtTwiceTheRateReportsLatencyAndFades)
{
    auto p = preparedProcessor (44100.0, 441);
    SineSource sine (1000.0, 44100.0, 0.2f);
    render (*p, sine, 44100, 441);
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_EQ (p->getChainState().osFactor, 1);

    setParameter (*p, ParamIDs::osEnable, 1.0f);
    // The first block of this render picks up the switch, which is why the fade below is measured
    // from sample 0 of the output.
    const auto out = render (*p, sine, 3 * 44100, 441);
    const auto state = p->getChainState();

    EXPECT_EQ (p->getLatencySamples(), x2Latency);
    EXPECT_EQ (state.osFactor, 2);
    EXPECT_DOUBLE_EQ (state.tubeSampleRate, 88200.0);
    // The oversampled buffer follows the prepared block size, 441 frames at factor 2, so it has to
    // be resized whenever the factor changes.
    EXPECT_EQ (state.oversampledSamples, 2 * 441);
    ASSERT_TRUE (allFinite (out));

    const float settled = peak (out, out.size() - 4410, out.size());
    expectLinearFadeIn (out, 0, 8820, settled);
}

TEST (Chain, FactorChangesReportTheirDelayAndRestartTheFadeWhileX4AloneDoesNothing)
{
    auto p = preparedProcessor (48000.0, 480);
    processSilence (*p, 48000);

    // x4 with oversampling off: no factor change, no fade, no latency.
    setParameter (*p, ParamIDs::osX4, 1.0f);
    processSilence (*p, 480);
    EXPECT_EQ (p->getChainState().osFactor, 1);
    EXPECT_FALSE (p->getChainState().switchFadeRunning);
    EXPECT_EQ (p->getLatencySamples(), 0);

    setParameter (*p, ParamIDs::osEnable, 1.0f);
    // The x4 choice made earlier takes effect only now, and the pedal goes straight from factor 1
    // to 4. The full second also ends this fade, so the next check sees a fresh one.
    processSilence (*p, 48000);
    EXPECT_EQ (p->getChainState().osFactor, 4);
    EXPECT_DOUBLE_EQ (p->getChainState().tubeSampleRate, 192000.0);
    EXPECT_EQ (p->getLatencySamples(), x4Latency);

    setParameter (*p, ParamIDs::osX4, 0.0f);
    processSilence (*p, 480);
    EXPECT_EQ (p->getChainState().osFactor, 2);
    EXPECT_EQ (p->getLatencySamples(), x2Latency);
    EXPECT_TRUE (p->getChainState().switchFadeRunning);
    // The finished fade went back to zero when the factor fell from 4 to 2, and one 480-frame
    // block has moved it to 0.05.
    EXPECT_NEAR (p->getChainState().switchFadeLevel, 480.0f / 9600.0f, 1.0e-4f);

    // This switch arrives while the previous fade is still at 0.05, so a change has to be accepted
    // in the middle of a fade too.
    setParameter (*p, ParamIDs::osEnable, 0.0f);
    processSilence (*p, 480);
    EXPECT_EQ (p->getChainState().osFactor, 1);
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_TRUE (p->getChainState().switchFadeRunning);
}

// With a stopped transport no block comes to pick up the switch, so the update posted by the
// parameter change has to do the whole job: factor, latency, and lifting any suspension it needed
// meanwhile.
TEST (Chain, MessageThreadAppliesAnOversamplingChangeWithNoBlockRunning)
{
    auto p = preparedProcessor (48000.0, 512);
    setParameter (*p, ParamIDs::osEnable, 1.0f);
    runMessagesFor (20);

    EXPECT_EQ (p->getChainState().osFactor, 2);
    EXPECT_EQ (p->getLatencySamples(), x2Latency);
    EXPECT_FALSE (p->isSuspended());
}

TEST (Chain, RestoredStateTurningOversamplingOnReconfiguresLikeTheUser)
{
    auto byUser = preparedProcessor (48000.0, 512);
    auto byState = preparedProcessor (48000.0, 512);

    OstrelBrevikAudioProcessor source;
    setParameter (source, ParamIDs::osEnable, 1.0f);
    setParameter (source, ParamIDs::osX4, 1.0f);
    // The state comes from a processor that was never prepared, so it carries parameter values
    // only. The restored pedal has to work out its factor and latency from them, just as the other
    // does from the two controls.
    loadState (*byState, saveState (source));
    setParameter (*byUser, ParamIDs::osEnable, 1.0f);
    setParameter (*byUser, ParamIDs::osX4, 1.0f);
    runMessagesFor (20);

    for (auto* p : {byUser.get(), byState.get()})
    {
        EXPECT_EQ (p->getChainState().osFactor, 4);
        EXPECT_EQ (p->getLatencySamples(), x4Latency);
        EXPECT_TRUE (p->getChainState().switchFadeRunning);
    }
}

TEST (Chain, LineModePadsTheInputBySixDecibelsNet)
{
    auto inst = preparedProcessor (48000.0, 480);
    auto line = preparedProcessor (48000.0, 480);
    setParameter (*line, ParamIDs::instLine, 1.0f);
    // Prepared again after the change so that the line setting is in force from the first sample
    // instead of being ramped to.
    prepare (*line, 48000.0, 480);

    // The level is very low so that the tube stays close to linear; at a higher level its
    // compression would hide part of the input pad. Each processor has its own source, so both get
    // the same signal.
    SineSource a (200.0, 48000.0, 0.01f), b (200.0, 48000.0, 0.01f);
    const auto outInst = render (*inst, a, 48000, 480);
    const auto outLine = render (*line, b, 48000, 480);
    const float ratioDb =
        juce::Decibels::gainToDecibels (peak (outLine, 24000, 48000) / peak (outInst, 24000, 48000));
    EXPECT_NEAR (ratioDb, -6.0f, 0.6f);
}

// The ramp has 960 steps and spends one per channel in each frame, so stereo finishes it in half
// as many frames as mono. A change to how channels share the ramp would alter these lengths.
TEST (Chain, BoostRampTakes480StereoFramesOr960MonoFrames)
{
    for (const int channels : {2, 1})
    {
        OstrelBrevikAudioProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        const auto set = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (p.setBusesLayout (layout));
        prepare (p, 48000.0, 960);

        setParameter (p, ParamIDs::boost, 1.0f);
        const int frames = 960 / channels;
        // Stopping one frame short pins the ramp's exact end: it must still be running here and be
        // done after one more frame, at a gain of 10, which is 20 dB.
        processSilence (p, frames - 1, channels);
        EXPECT_TRUE (p.getChainState().boostRunning) << channels;
        processSilence (p, 1, channels);
        EXPECT_FALSE (p.getChainState().boostRunning) << channels;
        EXPECT_FLOAT_EQ (p.getChainState().boostLevel, 10.0f);
    }
}

TEST (Chain, SupplyVoltageStepReachesTheTubeWithin480Frames)
{
    auto p = preparedProcessor (48000.0, 240);
    setParameter (*p, ParamIDs::volt, 18.0f);

    processSilence (*p, 240);
    // The block value is the ramp 241 of its 960 steps in: 9 V plus that share of 9 V.
    EXPECT_NEAR (p->getChainState().tubeParams.supply, (9.0f + 9.0f * 241.0f / 960.0f - 3.0f) / 15.0f,
                 1.0e-5f);

    processSilence (*p, 240);
    // The tube gets one supply value per block, taken while the ramp is under way, so the second
    // block still falls short of 18 V although the ramp ends with it. The single frame that
    // follows is the first to see the full voltage.
    EXPECT_LT (p->getChainState().tubeParams.supply, 1.0f);
    processSilence (*p, 1);
    EXPECT_FLOAT_EQ (p->getChainState().tubeParams.supply, 1.0f);
}

TEST (Chain, OutputLevelScalesTheWholeOutput)
{
    for (const float db : {-24.0f, 24.0f})
    {
        OstrelBrevikAudioProcessor reference, scaled;
        // Set before preparation, so the level holds from the start and no ramp disturbs the
        // comparison.
        setParameter (scaled, ParamIDs::out, db);
        prepare (reference, 48000.0, 512);
        prepare (scaled, 48000.0, 512);

        SineSource a (330.0, 48000.0, 0.2f), b (330.0, 48000.0, 0.2f);
        const auto plain = render (reference, a, 9600, 512);
        const auto levelled = render (scaled, b, 9600, 512);
        const float gain = juce::Decibels::decibelsToGain (db);
        EXPECT_NEAR (gain, db > 0 ? 15.849f : 0.0631f, 1.0e-3f);

        // Scaling sample by sample holds only if the level acts after the tube; ahead of it, the
        // tube's curve would change the waveform as well. The stride of 97 samples the wave at
        // varying phases, and the tolerance grows with the gain, as rounding errors do.
        for (size_t i = 4000; i < plain.size(); i += 97)
            EXPECT_NEAR (levelled[i], plain[i] * gain, 1.0e-5f * std::abs (gain) + 1.0e-9f)
                << db << " dB at " << i;
    }
}

TEST (Chain, DriveMapsOntoTheTubeForBothTubeTypes)
{
    struct Case
    {
        float drive;
        float tubeType;
        float expectedDrive;
        float expectedLevel;
    };
    // The knob runs to 20, so 3 becomes a drive of 0.15. The low tube's level is 0.7 less a
    // quarter of the drive, but at least 0.6: 0.6625 at 0.15. The high tube doubles the drive up
    // to 1, yet its level still uses the undoubled value: at knob 10 that is 0.5, giving 0.7 ×
    // (0.7 - 0.125) = 0.4025.
    const Case cases[]{
        {20.0f, 1.0f, 1.0f, 0.6f},    // low tube: level held up at 0.6 (0.45 before)
        {3.0f, 1.0f, 0.15f, 0.6625f}, // the default setting
        {10.0f, 0.0f, 1.0f, 0.4025f}, // high tube: drive doubled, level 0.7 × 0.575
        {0.0f, 0.0f, 0.0f, 0.49f},
    };

    for (const auto& c : cases)
    {
        OstrelBrevikAudioProcessor p;
        setParameter (p, ParamIDs::drive, c.drive);
        setParameter (p, ParamIDs::tubeType, c.tubeType);
        prepare (p, 48000.0, 64);
        processSilence (p, 64);

        const auto params = p.getChainState().tubeParams;
        EXPECT_FLOAT_EQ (params.drive, c.expectedDrive) << c.drive;
        EXPECT_FLOAT_EQ (params.outputLevel, c.expectedLevel) << c.drive;
        EXPECT_EQ (p.getChainState().tubeType, (int)c.tubeType);
    }
}

TEST (Chain, FirstBlockAfterPreparationUsesTheParametersAsTheyStand)
{
    OstrelBrevikAudioProcessor p;
    setParameter (p, ParamIDs::temp, 70.0f);
    setParameter (p, ParamIDs::volt, 15.0f);
    setParameter (p, ParamIDs::drive, 8.0f);
    prepare (p, 48000.0, 64);
    // A supply change takes 480 frames to ramp at this rate, so finding the final values after
    // only 64 shows that preparation sets the ramps to their targets. 15 V gives (15 - 3) / 15 =
    // 0.8, and a drive of 8 gives 8 / 20 = 0.4.
    processSilence (p, 64);

    const auto params = p.getChainState().tubeParams;
    EXPECT_FLOAT_EQ (params.temperatureC, 70.0f);
    EXPECT_FLOAT_EQ (params.supply, 0.8f);
    EXPECT_FLOAT_EQ (params.drive, 0.4f);
}

TEST (Chain, PreparationSetsUpBuffersLatencyAndFade)
{
    OstrelBrevikAudioProcessor p;
    prepare (p, 48000.0, 512);
    auto state = p.getChainState();
    EXPECT_EQ (state.osFactor, 1);
    EXPECT_EQ (state.workBufferSamples, 512);
    EXPECT_DOUBLE_EQ (state.tubeSampleRate, 48000.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    // No block has run yet: preparation itself puts the fade back to silence and starts it.
    EXPECT_EQ (state.switchFadeLevel, 0.0f);
    EXPECT_TRUE (state.switchFadeRunning);

    setParameter (p, ParamIDs::osEnable, 1.0f);
    setParameter (p, ParamIDs::osX4, 1.0f);
    // Preparing again applies the new factor at once, with neither a block nor the message loop,
    // and sizes the oversampled buffer to 4 × 512 = 2048.
    prepare (p, 48000.0, 512);
    state = p.getChainState();
    EXPECT_EQ (state.osFactor, 4);
    EXPECT_EQ (state.oversampledSamples, 2048);
    EXPECT_DOUBLE_EQ (state.tubeSampleRate, 192000.0);
    EXPECT_EQ (p.getLatencySamples(), x4Latency);

    // A block size of zero still gets a one-sample work buffer. With none, a later block could not
    // be cut into pieces that make progress.
    prepare (p, 48000.0, 0);
    EXPECT_EQ (p.getChainState().workBufferSamples, 1);
}

TEST (Chain, BlocksLongerThanPreparedAreProcessedInPreparedPieces)
{
    auto whole = preparedProcessor (48000.0, 64);
    auto pieces = preparedProcessor (48000.0, 64);
    setParameter (*whole, ParamIDs::osEnable, 1.0f);
    setParameter (*pieces, ParamIDs::osEnable, 1.0f);

    SineSource a (500.0, 48000.0, 0.4f), b (500.0, 48000.0, 0.4f);
    const auto outWhole = render (*whole, a, 3000, 1000);
    const auto outPieces = render (*pieces, b, 3000, 64);
    // Pieces of a long block line up with 64-sample host blocks only within each 1000.
    ASSERT_TRUE (allFinite (outWhole));
    // The first 1000-frame block is cut into fifteen pieces of 64, 960 frames, and a rest of 40.
    // Up to there both processors see the same pieces and must match exactly; beyond it their
    // piece boundaries differ, and so do the points where per-block values are taken.
    EXPECT_EQ (std::vector<float> (outWhole.begin(), outWhole.begin() + 960),
               std::vector<float> (outPieces.begin(), outPieces.begin() + 960));
}

TEST (Chain, OddBlocksNeverReachPastTheChannelsOrBuffers)
{
    auto p = preparedProcessor (48000.0, 0); // a host that announced no block size

    juce::AudioBuffer<float> wide (4, 300);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill (wide.getWritePointer (ch), 0.25f, 300);
    // The work buffer holds one sample here, so the 300 frames go through in single-sample pieces.
    // The pedal handles two channels at most, and the other two must keep the 0.25 they came with.
    processAsHost (*p, wide);
    EXPECT_EQ (wide.getSample (2, 123), 0.25f);
    EXPECT_EQ (wide.getSample (3, 299), 0.25f);

    juce::AudioBuffer<float> empty (2, 0);
    processAsHost (*p, empty);

    OstrelBrevikAudioProcessor unprepared;
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    buffer.setSample (0, 5, 1.0f);
    // Without preparation the output is silence, not the input passed through: the impulse at
    // sample 5 must be gone from the buffer.
    processAsHost (unprepared, buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
}

TEST (Chain, ReportedLatencyIsTheDelayTheOversampledSoundReallyHas)
{
    for (const float x4 : {0.0f, 1.0f})
    {
        OstrelBrevikAudioProcessor plain, oversampled;
        setParameter (oversampled, ParamIDs::osEnable, 1.0f);
        setParameter (oversampled, ParamIDs::osX4, x4);
        prepare (plain, 48000.0, 512);
        prepare (oversampled, 48000.0, 512);

        // Quiet broadband noise keeps the tube clean, so the two differ by delay alone.
        const int length = 24000;
        juce::AudioBuffer<float> a (2, length), b (2, length);
        // The fixed seed gives the same noise in each run, so the lag found below is repeatable.
        // Noise is used because its correlation has one clear peak, where a sine would match again
        // at each period.
        juce::Random random (7);
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                a.setSample (ch, i, 0.01f * (random.nextFloat() * 2.0f - 1.0f));
        // Copied before either processor runs, since both work in place.
        b.makeCopyOf (a);
        processAsHost (plain, a);
        processAsHost (oversampled, b);

        int bestLag = -1;
        double bestScore = 0.0;
        // Slides the oversampled output against the plain one, which has no latency of its own,
        // and keeps the lag where they agree best. The range of 300 leaves ample room around the
        // expected 122 and 123. If no lag scores above zero, bestLag stays at -1 and the check
        // fails.
        for (int lag = 0; lag < 300; ++lag)
        {
            double score = 0.0;
            for (int i = 6000; i + lag < length; ++i)
                score += (double)a.getSample (0, i) * b.getSample (0, i + lag);
            if (score > bestScore)
            {
                bestScore = score;
                bestLag = lag;
            }
        }
        // One sample of tolerance, because the reported figure is the filters' delay rounded to a
        // whole sample.
        EXPECT_NEAR (bestLag, oversampled.getLatencySamples(), 1) << (x4 > 0.5f ? "x4" : "x2");
    }
}

TEST (Chain, ASwitchTheAudioThreadAppliedIsNotAppliedAgainByTheMessageThread)
{
    auto p = preparedProcessor (48000.0, 480);
    processSilence (*p, 48000);

    setParameter (*p, ParamIDs::osEnable, 1.0f); // posts the message-thread update
    processSilence (*p, 480);                    // the audio thread applies it first
    // Runs the update that is still pending. It has to notice that the factor already matches;
    // applying it again would restart the fade, and the level below would be 0.05 instead of 0.1.
    runMessagesFor (20);
    processSilence (*p, 480);

    // One fade for one switch: 960 frames into its 9600, not restarted from silence.
    EXPECT_NEAR (p->getChainState().switchFadeLevel, 960.0f / 9600.0f, 1.0e-4f);
}

TEST (Chain, ToneKnobSweptEveryBlockStaysNearTheSteadyLevel)
{
    // The tone knob thrown end to end at every block of a driven guitar-level note, in long
    // host blocks: retuning the tone filter's whole sweep at once rang at up to ten times the
    // signal at low rates (the top corner sits next to half the rate there), and the low
    // tube's shaper turned that into a thousand. Steady, the pedal peaks near 0.9 here.
    for (const double rate : {8000.0, 16000.0, 44100.0})
        for (const float tubeType : {0.0f, 1.0f})
        {
            OstrelBrevikAudioProcessor p;
            setParameter (p, ParamIDs::tubeType, tubeType);
            setParameter (p, ParamIDs::drive, 20.0f);
            setParameter (p, ParamIDs::gain, 24.0f);
            setParameter (p, ParamIDs::boost, 1.0f);
            prepare (p, rate, 2048);

            SineSource note (196.0, rate, 0.3f);
            juce::AudioBuffer<float> buffer (1, 2048);
            float loudest = 0.0f;

            for (int block = 0; block < 60; ++block)
            {
                // Alternates between 0 and 1 before each block, so every block after the first
                // starts with the longest jump the knob can make.
                setParameter (p, ParamIDs::tone, (float)(block % 2));
                note.fill (buffer, 1);
                processAsHost (p, buffer);
                loudest = std::max (loudest, buffer.getMagnitude (0, 0, 2048));
            }

            // The limit leaves room above the steady peak for the sweep itself but lies far below
            // what a ringing filter would reach.
            EXPECT_LT (loudest, 2.5f) << rate << " Hz, tube type " << tubeType;
        }
}

TEST (Chain, PedalComesBackFromAHostBypassAtTheSettingsMadeMeanwhile)
{
    // The player turns the level right down while the host bypasses the pedal: switched
    // back in, it plays at the new level at once instead of gliding down from +24 dB.
    constexpr double rate = 8000.0;
    auto p = preparedProcessor (rate, 1024);
    setParameter (*p, ParamIDs::out, 24.0f);
    SineSource note (196.0, rate, 0.3f);
    render (*p, note, 8192, 1024);

    setParameter (*p, ParamIDs::out, -24.0f);
    juce::AudioBuffer<float> buffer (stereo, 1024);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        note.fill (buffer, stereo);
        // These blocks do not pass through the normal processing, yet the ramps must not be left
        // at the old level when the pedal returns.
        p->processBlockBypassed (buffer, midi);
    }

    const auto back = render (*p, note, 1024, 1024);
    const auto settled = render (*p, note, 4096, 1024);
    // The two settings are 48 dB apart, a factor of about 250, so a glide from the old level would
    // exceed this limit at once. 64 frames hold more than one cycle of the note at 8 kHz, enough
    // to catch its peak.
    EXPECT_LT (peak (back, 0, 64), 1.5f * peak (settled, 0, settled.size()));
}

TEST (Chain, BypassedSignalIsTheInputDelayedByTheReportedLatency)
{
    // A host that compensates the pedal's latency plays its bypassed track as late as the
    // processed one; the dry signal carries on from the input the pedal last processed.
    for (const float oversampling : {0.0f, 1.0f})
    {
        auto p = preparedProcessor (48000.0, 512);
        setParameter (*p, ParamIDs::osEnable, oversampling);
        processSilence (*p, 512); // the block applies the switch and reports its delay
        const int latency = p->getLatencySamples();
        ASSERT_EQ (latency, oversampling > 0.5f ? x2Latency : 0);

        // A ramp that repeats only after 997 frames: neighbouring frames differ by 0.001, so a
        // delay wrong by a single sample fails the exact comparison.
        const auto inputAt = [] (int frame) { return (float)(frame % 997) * 0.001f - 0.5f; };
        juce::AudioBuffer<float> buffer (stereo, 512);
        juce::MidiBuffer midi;
        const auto fill = [&] (int firstFrame)
        {
            for (int ch = 0; ch < stereo; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, inputAt (firstFrame + i));
        };

        fill (0);
        processAsHost (*p, buffer);
        fill (512);
        // With a latency of 123, the first bypassed sample must be frame 389, which arrived in the
        // block processed just before. The dry delay line therefore has to be fed during normal
        // processing too, or the first 123 samples would be wrong.
        p->processBlockBypassed (buffer, midi);

        for (int ch = 0; ch < stereo; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), inputAt (512 + i - latency))
                    << "channel " << ch << " sample " << i << ", latency " << latency;
    }
}
