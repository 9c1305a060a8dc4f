#include "InputBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OSTREL_INPUT_BUFFER_SSE2 1
#else
#define OSTREL_INPUT_BUFFER_SSE2 0
#endif

namespace
{
constexpr double lineScale = 0.1;
constexpr double instrumentCapacitance = 200.0e-12;
constexpr double lineCapacitance = 68.0e-12;
constexpr double fallbackSampleRate = 44100.0;
constexpr double lowPassCoeffMin = 1.0e-9;
constexpr double lowPassCoeffMax = 0.999999;
constexpr double hissLevel = 3.0e-8;
constexpr double driftStep = 1.0e-7;
constexpr double driftRetention = 0.99999; // about 100,000 samples of memory
constexpr double lowSupplyLimitVolts = 9.0;
constexpr double slewScale = 0.125;
constexpr double negativeRailRatio = 0.92; // the TL072's output swings less far down
constexpr double stressThreshold = 0.9;
constexpr double stressRise = 0.05;
constexpr double stressFloor = 1.0e-6;
constexpr double stressGainLoss = 0.03;
constexpr double stressRetention = 0.998; // recovery over about 500 samples

float sanitised (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// The steps below are shared by the per-sample and the block path so both give the same
// bits. Each takes its state by reference.

float scaleForInputLevel (float x, bool lineMode) noexcept
{
    return lineMode ? static_cast<float> (lineScale * x) : x;
}

// Input resistance against source capacitance, then the hiss and the slow drift.
float filterAndAddNoise (float x, double alpha, double& lowPass, double& drift, double hiss,
                         double driftDeviate) noexcept
{
    const double s = lowPass * (1.0 - alpha) + alpha * x;
    lowPass = s;
    const double d = (drift + driftStep * driftDeviate) * driftRetention;
    drift = d;
    return static_cast<float> (s + hissLevel * hiss + d);
}

double slewLimit (double u, InputBuffer::OpAmpModel& opAmp) noexcept
{
    const double m = opAmp.maxStep;
    const double p = opAmp.lastOutput;

    if (std::abs (u - p) > m)
        u = u > p ? p + m : p - m;

    opAmp.lastOutput = u;
    return u;
}

// Climbs while the buffer is driven near its rails and costs up to 3 % of gain; the
// returned factor is exactly 1 when no stress is held.
double stressGain (double u, double& stress) noexcept
{
    double s = stress;

    if (std::abs (u) > stressThreshold)
    {
        s = std::min (s + stressRise, 1.0);
        stress = s;
    }

    if (s > stressFloor)
    {
        stress = s * stressRetention;
        return 1.0 - stressGainLoss * s;
    }

    return 1.0;
}
namespace tanhConstants
{
constexpr double largestArgument = 20.0;
constexpr double invLn2 = 1.4426950408889634074;
constexpr double ln2Hi = 6.93147180369123816490e-01; // low bits zero: k × ln2Hi is exact
constexpr double ln2Lo = 1.90821492927058770002e-10;
constexpr double roundingShift = 6755399441055744.0; // 1.5 × 2^52
constexpr std::uint64_t exponentBias = 1023;
constexpr double c0 = 1.0, c1 = 1.0 / 2.0, c2 = 1.0 / 6.0, c3 = 1.0 / 24.0, c4 = 1.0 / 120.0,
                 c5 = 1.0 / 720.0, c6 = 1.0 / 5040.0, c7 = 1.0 / 40320.0, c8 = 1.0 / 362880.0,
                 c9 = 1.0 / 3628800.0, c10 = 1.0 / 39916800.0, c11 = 1.0 / 479001600.0;
} // namespace tanhConstants

#if OSTREL_INPUT_BUFFER_SSE2
// Two soft-clipped samples at once: the same operations, in the same order, as
// InputBuffer::softClip with fastTanh, so each lane gives the scalar result bit for bit.
__m128d softClipTwo (__m128d u, double headroom) noexcept
{
    using namespace tanhConstants;
    const __m128d signMask = _mm_set1_pd (-0.0);
    const __m128d below = _mm_cmplt_pd (u, _mm_setzero_pd());
    const __m128d divisor = _mm_or_pd (_mm_and_pd (below, _mm_set1_pd (negativeRailRatio)),
                                       _mm_andnot_pd (below, _mm_set1_pd (1.0)));
    const __m128d scale = _mm_or_pd (_mm_and_pd (below, _mm_set1_pd (negativeRailRatio * headroom)),
                                     _mm_andnot_pd (below, _mm_set1_pd (headroom)));
    const __m128d x = _mm_div_pd (u, divisor);

    const __m128d t = _mm_min_pd (_mm_andnot_pd (signMask, x), _mm_set1_pd (largestArgument));
    const __m128d z = _mm_mul_pd (_mm_set1_pd (2.0), t);
    const __m128d shifted = _mm_add_pd (_mm_mul_pd (z, _mm_set1_pd (invLn2)), _mm_set1_pd (roundingShift));
    const __m128d k = _mm_sub_pd (shifted, _mm_set1_pd (roundingShift));
    const __m128d r =
        _mm_sub_pd (_mm_sub_pd (z, _mm_mul_pd (k, _mm_set1_pd (ln2Hi))), _mm_mul_pd (k, _mm_set1_pd (ln2Lo)));

    auto pair = [r] (double low, double high)
    { return _mm_add_pd (_mm_set1_pd (low), _mm_mul_pd (r, _mm_set1_pd (high))); };
    const __m128d r2 = _mm_mul_pd (r, r);
    const __m128d r4 = _mm_mul_pd (r2, r2);
    const __m128d r8 = _mm_mul_pd (r4, r4);
    const __m128d q03 = _mm_add_pd (pair (c0, c1), _mm_mul_pd (r2, pair (c2, c3)));
    const __m128d q47 = _mm_add_pd (pair (c4, c5), _mm_mul_pd (r2, pair (c6, c7)));
    const __m128d q811 = _mm_add_pd (pair (c8, c9), _mm_mul_pd (r2, pair (c10, c11)));
    const __m128d q = _mm_add_pd (_mm_add_pd (q03, _mm_mul_pd (r4, q47)), _mm_mul_pd (r8, q811));
    const __m128d p = _mm_mul_pd (r, q);

    const __m128i bits = _mm_slli_epi64 (
        _mm_add_epi64 (_mm_castpd_si128 (shifted), _mm_set1_epi64x (static_cast<long long> (exponentBias))),
        52);
    const __m128d twoToK = _mm_castsi128_pd (bits);
    const __m128d e = _mm_add_pd (_mm_mul_pd (twoToK, p), _mm_sub_pd (twoToK, _mm_set1_pd (1.0)));
    const __m128d magnitude = _mm_div_pd (e, _mm_add_pd (e, _mm_set1_pd (2.0)));
    const __m128d tanhValue = _mm_or_pd (_mm_andnot_pd (signMask, magnitude), _mm_and_pd (signMask, x));
    return _mm_mul_pd (scale, tanhValue);
}
#endif
} // namespace

void InputBuffer::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate > 1.0 ? newSampleRate : fallbackSampleRate;
    const auto n = static_cast<std::size_t> (std::max (numChannels, 1));

    lowPassState.assign (n, 0.0);
    stress.assign (n, 0.0);
    drift.assign (n, 0.0);
    updateLowPassCoeff();
    opAmps.resize (n);
    reset();
}

void InputBuffer::reset() noexcept
{
    std::fill (lowPassState.begin(), lowPassState.end(), 0.0);
    std::fill (stress.begin(), stress.end(), 0.0);
    std::fill (drift.begin(), drift.end(), 0.0);

    for (auto& opAmp : opAmps)
    {
        opAmp = OpAmpModel{};
        opAmp.slewRate = slewRate;
        opAmp.sampleRate = sampleRate;
        opAmp.samplePeriod = 1.0 / sampleRate;
        opAmp.lastOutput = 0.0;
        opAmp.maxStep = opAmp.samplePeriod * opAmp.slewRate * slewScale;
    }
}

void InputBuffer::setLineMode (bool isLineLevel) noexcept
{
    lineMode = isLineLevel;
    inputCapacitance = isLineLevel ? lineCapacitance : instrumentCapacitance;
    updateLowPassCoeff();
}

void InputBuffer::setSupplyVoltage (double volts) noexcept
{
    supplyVoltage = volts;
}

double InputBuffer::getHeadroom() const noexcept
{
    return supplyVoltage > lowSupplyLimitVolts ? headroomHigh : headroomLow;
}

InputBuffer::OpAmpModel InputBuffer::getOpAmp (int channel) const noexcept
{
    return opAmps.empty() ? OpAmpModel{} : opAmps[static_cast<std::size_t> (stateIndex (channel))];
}

void InputBuffer::updateLowPassCoeff() noexcept
{
    if (sampleRate <= 1.0 || inputCapacitance <= 0.0)
    {
        lowPassCoeff = 1.0;
        return;
    }

    double alpha = 1.0 - std::exp (-1.0 / (sampleRate * inputResistance * inputCapacitance));

    if (!std::isfinite (alpha))
        alpha = 1.0;

    lowPassCoeff = std::clamp (alpha, lowPassCoeffMin, lowPassCoeffMax);
}

int InputBuffer::stateIndex (int channel) const noexcept
{
    const int last = static_cast<int> (lowPassState.size()) - 1;
    return std::clamp (channel, 0, std::max (last, 0));
}

double InputBuffer::softClip (double u, double headroom) const noexcept
{
    // H tanh (u) above zero, 0.92 H tanh (u / 0.92) below: written as selections (u / 1 is
    // u exactly) so the block path's loop over a chunk has no branch.
    const bool below = u < 0.0;
    const double negativeScale = negativeRailRatio * headroom;
    const double divisor = below ? negativeRailRatio : 1.0;
    const double scale = below ? negativeScale : headroom;
    return scale * fastTanh (u / divisor);
}

float InputBuffer::processSample (int channel, float x) noexcept
{
    x = scaleForInputLevel (sanitised (x), lineMode);

    // Before the first prepare there is no channel state: straight to the soft clip.
    const bool prepared = !lowPassState.empty();
    const auto c = static_cast<std::size_t> (stateIndex (channel));

    if (prepared)
    {
        const double hiss = noiseDist.next (noiseEngine);
        const double driftDeviate = noiseDist.next (noiseEngine);
        x = filterAndAddNoise (x, lowPassCoeff, lowPassState[c], drift[c], hiss, driftDeviate);
    }

    const double headroom = getHeadroom();
    double u = x / headroom;

    if (prepared)
        u = slewLimit (u, opAmps[c]);

    double y = softClip (u, headroom);

    if (prepared)
        y = y * stressGain (u, stress[c]);

    return static_cast<float> (y);
}

void InputBuffer::processBlock (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;

    const int preparedChannels = static_cast<int> (lowPassState.size());
    bool allPresent = true;

    for (int ch = 0; ch < numChannels; ++ch)
        allPresent = allPresent && channels[ch] != nullptr;

    // The chunked path needs every channel on its own state and room for one frame of
    // deviates; anything else (unprepared, more channels than prepared, missing channel
    // pointers) goes sample by sample, which is the definition of the result anyway.
    if (preparedChannels == 0 || numChannels > preparedChannels || 2 * numChannels > deviatesPerChunk ||
        !allPresent)
    {
        processSamplesOneByOne (channels, numChannels, numSamples);
        return;
    }

    const int framesPerChunk = deviatesPerChunk / (2 * numChannels);
    const int stride = 2 * numChannels;

    for (int start = 0; start < numSamples; start += framesPerChunk)
    {
        const int frames = std::min (framesPerChunk, numSamples - start);

        // The noise does not depend on the signal: draw the chunk's deviates in the order
        // the per-sample calls would (frame, channel, hiss then drift).
        noiseDist.fill (noiseEngine, deviateScratch.data(), frames * stride);

        for (int ch = 0; ch < numChannels; ++ch)
            processChannelChunk (ch, channels[ch] + start, frames, deviateScratch.data() + 2 * ch, stride);
    }
}

void InputBuffer::processSamplesOneByOne (float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
            if (channels[ch] != nullptr)
                channels[ch][i] = processSample (ch, channels[ch][i]);
}

void InputBuffer::processChannelChunk (int channel, float* samples, int numFrames, const double* deviates,
                                       int deviateStride) noexcept
{
    const auto c = static_cast<std::size_t> (channel);
    const double headroom = getHeadroom();
    const double alpha = lowPassCoeff;
    const bool line = lineMode;
    double lowPass = lowPassState[c];
    double driftValue = drift[c];
    double stressValue = stress[c];
    OpAmpModel opAmp = opAmps[c];

    // The recursive part (filter, drift, slew, stress) runs first; the soft clip depends
    // on nothing but the slewed level, so it runs afterwards over the whole chunk.
    for (int i = 0; i < numFrames; ++i)
    {
        const double* pair = deviates + i * deviateStride;
        const float x = filterAndAddNoise (scaleForInputLevel (sanitised (samples[i]), line), alpha, lowPass,
                                           driftValue, pair[0], pair[1]);
        const double u = slewLimit (x / headroom, opAmp);
        levelScratch[static_cast<std::size_t> (i)] = u;
        gainScratch[static_cast<std::size_t> (i)] = stressGain (u, stressValue);
    }

    int i = 0;

#if OSTREL_INPUT_BUFFER_SSE2
    for (; i + 1 < numFrames; i += 2)
    {
        const auto k = static_cast<std::size_t> (i);
        const __m128d clipped = softClipTwo (_mm_loadu_pd (levelScratch.data() + k), headroom);
        const __m128 y = _mm_cvtpd_ps (_mm_mul_pd (clipped, _mm_loadu_pd (gainScratch.data() + k)));
        _mm_storel_pi (reinterpret_cast<__m64*> (samples + i), y);
    }
#endif

    for (; i < numFrames; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        samples[i] = static_cast<float> (softClip (levelScratch[k], headroom) * gainScratch[k]);
    }

    lowPassState[c] = lowPass;
    drift[c] = driftValue;
    stress[c] = stressValue;
    opAmps[c] = opAmp;
}

double InputBuffer::fastTanh (double x) noexcept
{
    // tanh t = e / (e + 2) with e = expm1 (2t). expm1 is evaluated as 2^k (1 + p) − 1 with
    // 2t = k ln 2 + r, |r| ≤ ln 2 / 2, and p = expm1 (r) from its Taylor series to r^12,
    // exact to double precision on that range. Beyond |x| = 20 tanh rounds to ±1. Written
    // without branches and with the polynomial in Estrin's scheme to keep the latency chain
    // short. The two-lane form below repeats these operations exactly.
    using namespace tanhConstants;

    const double z = 2.0 * std::min (std::abs (x), largestArgument);
    const double shifted = z * invLn2 + roundingShift;
    const double k = shifted - roundingShift;
    const double r = (z - k * ln2Hi) - k * ln2Lo;

    // expm1 (r) = r × q (r), q = sum of r^j / (j + 1)! for j = 0 … 11.
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double q01 = c0 + r * c1;
    const double q23 = c2 + r * c3;
    const double q45 = c4 + r * c5;
    const double q67 = c6 + r * c7;
    const double q89 = c8 + r * c9;
    const double q1011 = c10 + r * c11;
    const double q03 = q01 + r2 * q23;
    const double q47 = q45 + r2 * q67;
    const double q811 = q89 + r2 * q1011;
    const double q = (q03 + r4 * q47) + r8 * q811;
    const double p = r * q;

    // 2^k from the integer k held in the low bits of the shifted value.
    std::uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof bits);
    bits = (bits + exponentBias) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof scale);

    const double e = scale * p + (scale - 1.0);
    return std::copysign (e / (e + 2.0), x);
}
