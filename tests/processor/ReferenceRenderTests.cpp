// The real plug-in rendered for a table of settings and compared bit for bit with renders recorded
// once: the processor through the framework, its parameters set as a host sets them, ramps and
// switches included. Every CPU path (vector units or none, with or without a fused multiply-add,
// x86-64 or 64-bit ARM) and every platform the plug-in ships for must give exactly these bits.
#include "CpuPath.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace testutil;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 24;
constexpr int changeBlock = 10; // where each setting's change lands, after the start-up fade

struct Setting
{
    const char* id;
    float value; // in the parameter's own units
};

struct RenderCase
{
    const char* name;
    int numChannels;
    std::vector<Setting> atStart;  // before the host prepares the plug-in
    std::vector<Setting> atChange; // knobs that ramp, or a switch, from changeBlock on
    std::uint64_t expectedHash;    // FNV-1a of the output's float bits, channel by channel
};

// A guitar-like test signal from plain arithmetic (no maths library, whose last bits may differ
// between platforms): a decaying sawtooth pluck over a triangle sweeping upwards, louder on the left.
float inputSample (int channel, int i)
{
    const int sinceStrike = i % 12000;
    double decay = 1.0;
    for (int step = 0; step < sinceStrike / 600; ++step)
        decay *= 0.8;
    const double sawPhase = (i % 245) / 245.0; // about 196 Hz
    const double pluck = decay * (2.0 * sawPhase - 1.0);
    const int period = 600 - (i / 200) % 500 + 7 * channel; // sweeps from 80 Hz up to about 480 Hz
    const double triPhase = (i % period) / static_cast<double> (period);
    const double sweep = triPhase < 0.5 ? 4.0 * triPhase - 1.0 : 3.0 - 4.0 * triPhase;
    return static_cast<float> ((channel == 0 ? 0.6 : 0.45) * pluck + 0.2 * sweep);
}

void setAll (OstrelBrevikAudioProcessor& p, const std::vector<Setting>& settings)
{
    for (const auto& s : settings)
        setParameter (p, s.id, s.value);
}

struct Render
{
    std::uint64_t hash = 14695981039346656037ull;
    bool allFinite = true;
};

// Loaded, laid out and prepared as a host does, then fed host-sized blocks. The oversampling
// switch's request to the message thread is never run here, so the chain applies it itself, at
// the block after the change, as it does whenever audio comes first.
Render render (const RenderCase& c)
{
    OstrelBrevikAudioProcessor p;
    const auto layout = c.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    EXPECT_TRUE (p.setBusesLayout (buses));
    setAll (p, c.atStart);
    prepare (p, sampleRate, blockSize);

    std::vector<std::vector<float>> output (static_cast<size_t> (c.numChannels));
    juce::AudioBuffer<float> block (c.numChannels, blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == changeBlock)
            setAll (p, c.atChange);
        for (int ch = 0; ch < c.numChannels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, inputSample (ch, b * blockSize + i));
        processAsHost (p, block);
        for (int ch = 0; ch < c.numChannels; ++ch)
            output[static_cast<size_t> (ch)].insert (output[static_cast<size_t> (ch)].end(),
                                                     block.getReadPointer (ch),
                                                     block.getReadPointer (ch) + blockSize);
    }

    Render result;
    for (const auto& channel : output)
        for (const float x : channel)
        {
            result.allFinite = result.allFinite && std::isfinite (x);
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
            {
                result.hash ^= (bits >> (8 * byte)) & 0xffu;
                result.hash *= 1099511628211ull;
            }
        }
    return result;
}

using namespace ParamIDs;

// Both tube types at each oversampling factor, mono and stereo, with knobs ramping (20 ms) and
// each switch that rebuilds part of the chain. Recorded on x86-64, where every CPU path agreed;
// 64-bit ARM (its scalar and NEON paths, under qemu) gives the same bits.
const RenderCase renderCases[] = {
    {"mono_low_off_knobs_ramp",
     1,
     {},
     {{drive, 14.0f}, {tone, 0.8f}, {gain, 12.0f}, {hp, 300.0f}},
     0xc1c4029fdb053e17ull},
    {"stereo_high_off_boost", 2, {{tubeType, 0.0f}}, {{boost, 1.0f}, {drive, 9.0f}}, 0x1426a41e9994ddf2ull},
    {"stereo_low_x2_line_level",
     2,
     {{osEnable, 1.0f}, {instLine, 1.0f}},
     {{out, -6.0f}, {temp, 70.0f}},
     0x9ba763a5b2d231b3ull},
    {"mono_high_x2_starved_supply",
     1,
     {{tubeType, 0.0f}, {osEnable, 1.0f}, {volt300, 0.0f}},
     {{volt, 4.0f}, {drive, 18.0f}},
     0x049bfb22bd9f6d45ull},
    {"stereo_low_x4",
     2,
     {{osEnable, 1.0f}, {osX4, 1.0f}, {drive, 16.0f}},
     {{tone, 0.1f}},
     0x10f1d56d8cdf00cbull},
    {"mono_high_x4_hot",
     1,
     {{tubeType, 0.0f}, {osEnable, 1.0f}, {osX4, 1.0f}, {temp, 75.0f}},
     {{gain, 20.0f}},
     0xd5721fd29dce2fdeull},
    {"stereo_low_to_high_x4", 2, {{osEnable, 1.0f}, {osX4, 1.0f}}, {{tubeType, 0.0f}}, 0x4fd8d0a760078986ull},
    {"stereo_high_off_to_x2", 2, {{tubeType, 0.0f}}, {{osEnable, 1.0f}}, 0x160d701c0332dd99ull},
    {"stereo_low_x4_to_off", 2, {{osEnable, 1.0f}, {osX4, 1.0f}}, {{osEnable, 0.0f}}, 0x744d40ebdffbe1d8ull},
};

// GoogleTest names a failing case by this instead of the table row's bytes.
void PrintTo (const RenderCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReferenceRender : public testing::TestWithParam<RenderCase>
{
};

// Every path this CPU can run, each chosen in turn as the one place that picks the path would.
TEST_P (ReferenceRender, MatchesRecordedBitsOnEveryCpuPath)
{
    const auto& c = GetParam();
    const ostrel::CpuPath detected = ostrel::cpu::activePath();
    int pathsRun = 0;

    for (const auto path :
         {ostrel::CpuPath::scalar, ostrel::CpuPath::sse2, ostrel::CpuPath::avx2Fma, ostrel::CpuPath::neon})
    {
        if (!ostrel::cpu::choosePath (path))
            continue;
        ++pathsRun;

        const Render result = render (c);
        EXPECT_TRUE (result.allFinite) << c.name << " on " << ostrel::cpu::nameOf (path);
        EXPECT_EQ (result.hash, c.expectedHash)
            << c.name << " on " << ostrel::cpu::nameOf (path) << " rendered 0x" << std::hex << result.hash;
    }

    ostrel::cpu::choosePath (detected);
    EXPECT_GE (pathsRun, 2); // the scalar path and at least one vector path
}

INSTANTIATE_TEST_SUITE_P (Settings, ReferenceRender, testing::ValuesIn (renderCases),
                          [] (const auto& param) { return std::string (param.param.name); });
} // namespace
