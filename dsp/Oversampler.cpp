#include "Oversampler.h"

#include "ExactFma.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OSTREL_HAVE_X86_KERNELS 1
#else
#define OSTREL_HAVE_X86_KERNELS 0
#endif

namespace ostrel
{
namespace
{
// ---------------------------------------------------------------------------------------------
// Filter design (double precision).

constexpr double kaiserBeta = 9.62046;                         // 0.1102 · (96 dB − 8.7)
constexpr double kaiserI0OfBeta = 1965.1668588576072;          // I0 (beta) by the approximation below
constexpr double kaiserLengthDenominator = 14.357078426905355; // 2.285 · 2π
constexpr double pi = 3.14159265358979323846;

// Modified Bessel function of order 0, Abramowitz and Stegun 9.8.1 and 9.8.2.
double besselI0 (double x) noexcept
{
    const double ax = std::abs (x);

    if (ax < 3.75)
    {
        const double t = (x / 3.75) * (x / 3.75);
        return 1.0 +
               t * (3.5156229 +
                    t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }

    const double t = 3.75 / ax;
    const double series =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 +
                            t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return std::exp (ax) / std::sqrt (ax) * series;
}

// Kaiser's length estimate for 96 dB of stop band over a transition of 0.05 of the base rate,
// made odd so the filter has a centre tap.
int tapCountFor (int factor) noexcept
{
    int taps = static_cast<int> (std::ceil (88.0 / (kaiserLengthDenominator * 0.05 / factor)));
    taps |= 1;
    return taps <= 15 ? 15 : taps;
}

void designPrototype (int factor, std::vector<double>& h)
{
    const int numTaps = tapCountFor (factor);
    const int centre = (numTaps - 1) / 2;
    const double cutoff = 0.48 / factor; // of the oversampled rate: 0.48 of the base rate

    h.resize (static_cast<size_t> (numTaps));
    double sum = 0.0;

    for (int n = 0; n < numTaps; ++n)
    {
        const double m = static_cast<double> (n - centre);
        const double a = 2.0 * cutoff * m;
        const double ideal = std::abs (a) < 1e-10 ? 1.0 : std::sin (pi * a) / (pi * a);
        const double ratio = m / centre;
        const double window = besselI0 (kaiserBeta * std::sqrt (1.0 - ratio * ratio)) / kaiserI0OfBeta;
        h[static_cast<size_t> (n)] = ideal * window;
        sum += h[static_cast<size_t> (n)];
    }

    if (sum != 0.0)
        for (auto& tap : h)
            tap /= sum;
}

// ---------------------------------------------------------------------------------------------
// Inner loops. Every output is one fused multiply-add chain in order of t starting from 0, the
// same arithmetic whichever loop runs it, so all loops give bit-identical results.
//
// Interpolator: input i of the block sits at x[i] (x[i − t] is t samples older); output k of
// input i goes to out[L·i + k].
// Decimator: output j is the sum over t of coefficients[t] · streams[offsets[t] + j].

inline float platformFma (float a, float b, float c) noexcept
{
    return std::fma (a, b, c);
}

template <float (*fused) (float, float, float)>
void interpolateScalar (const float* phases, int phaseLength, int factor, const float* x, int numInputs,
                        float* out) noexcept
{
    for (int i = 0; i < numInputs; ++i)
        for (int k = 0; k < factor; ++k)
        {
            const float* phase = phases + k * phaseLength;
            float acc = 0.0f;

            for (int t = 0; t < phaseLength; ++t)
                acc = fused (phase[t], x[i - t], acc);

            out[factor * i + k] = acc;
        }
}

template <float (*fused) (float, float, float)>
void decimateScalar (const float* coefficients, const int* offsets, int numTaps, const float* streams,
                     int numOutputs, float* out) noexcept
{
    for (int j = 0; j < numOutputs; ++j)
    {
        float acc = 0.0f;

        for (int t = 0; t < numTaps; ++t)
            acc = fused (coefficients[t], streams[offsets[t] + j], acc);

        out[j] = acc;
    }
}

// stream r gets samples L·m + r of the block, m = 0..n − 1.
template <int factor>
void splitIntoStreams (const float* in, int n, float* streams, int streamStride) noexcept
{
    float* stream[factor];
    for (int r = 0; r < factor; ++r)
        stream[r] = streams + r * streamStride;

    for (int m = 0; m < n; ++m)
        for (int r = 0; r < factor; ++r)
            stream[r][m] = in[factor * m + r];
}

#if OSTREL_HAVE_X86_KERNELS

// The multiply-add of ExactFma.h on two lanes of SSE2 (present on every x86-64 CPU), for CPUs
// without FMA: a, x and acc hold float values widened to double; the result is the float result,
// widened again.
inline __m128d exactMultiplyAdd2 (__m128d a, __m128d x, __m128d acc) noexcept
{
    const __m128d product = _mm_mul_pd (a, x);
    const __m128d sum = _mm_add_pd (product, acc);
    const __m128d accPart = _mm_sub_pd (sum, product);
    const __m128d error =
        _mm_add_pd (_mm_sub_pd (product, _mm_sub_pd (sum, accPart)), _mm_sub_pd (acc, accPart));

    const __m128i bits = _mm_castpd_si128 (sum);
    const __m128i one = _mm_set_epi32 (0, 1, 0, 1);
    const __m128i lowBitClear = _mm_shuffle_epi32 (
        _mm_cmpeq_epi32 (_mm_and_si128 (bits, one), _mm_setzero_si128()), _MM_SHUFFLE (2, 2, 0, 0));
    const __m128d inexact = _mm_cmpneq_pd (error, _mm_setzero_pd());
    const __m128d finite = _mm_cmplt_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), sum),
                                         _mm_set1_pd (std::numeric_limits<double>::infinity()));
    const __m128i adjust = _mm_and_si128 (lowBitClear, _mm_castpd_si128 (_mm_and_pd (inexact, finite)));

    // +1 towards the exact sum when error and sum share their sign, else −1.
    const __m128i signs = _mm_xor_si128 (bits, _mm_castpd_si128 (error));
    const __m128i step =
        _mm_or_si128 (_mm_shuffle_epi32 (_mm_srai_epi32 (signs, 31), _MM_SHUFFLE (3, 3, 1, 1)), one);
    const __m128d odd = _mm_castsi128_pd (_mm_add_epi64 (bits, _mm_and_si128 (step, adjust)));
    return _mm_cvtps_pd (_mm_cvtpd_ps (odd));
}

inline __m128d loadTwoAsDouble (const float* p) noexcept
{
    return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))));
}

constexpr int exactGroups = 4; // two lanes each: eight outputs side by side

void interpolateWithoutFma (const float* phases, int phaseLength, int factor, const float* x, int numInputs,
                            float* out) noexcept
{
    int i = 0;

    for (; i + 2 * exactGroups <= numInputs; i += 2 * exactGroups)
        for (int k = 0; k < factor; ++k)
        {
            const float* phase = phases + k * phaseLength;
            __m128d acc[exactGroups];
            for (int g = 0; g < exactGroups; ++g)
                acc[g] = _mm_setzero_pd();

            for (int t = 0; t < phaseLength; ++t)
            {
                const __m128d c = _mm_set1_pd (phase[t]);
                for (int g = 0; g < exactGroups; ++g)
                    acc[g] = exactMultiplyAdd2 (c, loadTwoAsDouble (x + i + 2 * g - t), acc[g]);
            }

            alignas (16) double lanes[2 * exactGroups];
            for (int g = 0; g < exactGroups; ++g)
                _mm_store_pd (lanes + 2 * g, acc[g]);
            for (int lane = 0; lane < 2 * exactGroups; ++lane)
                out[factor * (i + lane) + k] = static_cast<float> (lanes[lane]);
        }

    interpolateScalar<fusedMultiplyAddWithoutFma> (phases, phaseLength, factor, x + i, numInputs - i,
                                                   out + factor * i);
}

void decimateWithoutFma (const float* coefficients, const int* offsets, int numTaps, const float* streams,
                         int numOutputs, float* out) noexcept
{
    int j = 0;

    for (; j + 2 * exactGroups <= numOutputs; j += 2 * exactGroups)
    {
        __m128d acc[exactGroups];
        for (int g = 0; g < exactGroups; ++g)
            acc[g] = _mm_setzero_pd();

        for (int t = 0; t < numTaps; ++t)
        {
            const __m128d c = _mm_set1_pd (coefficients[t]);
            const float* source = streams + offsets[t] + j;
            for (int g = 0; g < exactGroups; ++g)
                acc[g] = exactMultiplyAdd2 (c, loadTwoAsDouble (source + 2 * g), acc[g]);
        }

        for (int g = 0; g < exactGroups; ++g)
            _mm_storel_pi (reinterpret_cast<__m64*> (out + j + 2 * g), _mm_cvtpd_ps (acc[g]));
    }

    decimateScalar<fusedMultiplyAddWithoutFma> (coefficients, offsets, numTaps, streams + j, numOutputs - j,
                                                out + j);
}

// Eight neighbouring inputs per vector lane group, groups × factor accumulators in flight so the
// fused multiply-add units never wait on one chain.
template <int factor, int groups>
__attribute__ ((target ("avx2,fma"))) inline void interpolateGroupAvx2 (const float* phases, int phaseLength,
                                                                        const float* x, float* out) noexcept
{
    __m256 acc[groups][factor];

    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < factor; ++k)
            acc[g][k] = _mm256_setzero_ps();

    for (int t = 0; t < phaseLength; ++t)
    {
        __m256 samples[groups];

        for (int g = 0; g < groups; ++g)
            samples[g] = _mm256_loadu_ps (x + 8 * g - t);

        for (int k = 0; k < factor; ++k)
        {
            const __m256 c = _mm256_broadcast_ss (phases + k * phaseLength + t);

            for (int g = 0; g < groups; ++g)
                acc[g][k] = _mm256_fmadd_ps (c, samples[g], acc[g][k]);
        }
    }

    alignas (32) float lanes[factor][8];

    for (int g = 0; g < groups; ++g)
    {
        for (int k = 0; k < factor; ++k)
            _mm256_store_ps (lanes[k], acc[g][k]);

        for (int lane = 0; lane < 8; ++lane)
            for (int k = 0; k < factor; ++k)
                out[factor * (8 * g + lane) + k] = lanes[k][lane];
    }
}

template <int factor>
__attribute__ ((target ("avx2,fma"))) void
interpolateAvx2 (const float* phases, int phaseLength, const float* x, int numInputs, float* out) noexcept
{
    constexpr int wideGroups = 8 / factor; // 8 accumulators in flight
    constexpr int wideStep = 8 * wideGroups;
    int i = 0;

    for (; i + wideStep <= numInputs; i += wideStep)
        interpolateGroupAvx2<factor, wideGroups> (phases, phaseLength, x + i, out + factor * i);

    for (; i + 8 <= numInputs; i += 8)
        interpolateGroupAvx2<factor, 1> (phases, phaseLength, x + i, out + factor * i);

    for (; i < numInputs; ++i)
        for (int k = 0; k < factor; ++k)
        {
            const float* phase = phases + k * phaseLength;
            __m128 acc = _mm_setzero_ps();

            for (int t = 0; t < phaseLength; ++t)
                acc = _mm_fmadd_ss (_mm_set_ss (phase[t]), _mm_set_ss (x[i - t]), acc);

            out[factor * i + k] = _mm_cvtss_f32 (acc);
        }
}

template <int groups>
__attribute__ ((target ("avx2,fma"))) inline void
decimateGroupAvx2 (const float* coefficients, const int* offsets, int numTaps, const float* streams,
                   float* out) noexcept
{
    __m256 acc[groups];

    for (int g = 0; g < groups; ++g)
        acc[g] = _mm256_setzero_ps();

    for (int t = 0; t < numTaps; ++t)
    {
        const __m256 c = _mm256_broadcast_ss (coefficients + t);
        const float* source = streams + offsets[t];

        for (int g = 0; g < groups; ++g)
            acc[g] = _mm256_fmadd_ps (c, _mm256_loadu_ps (source + 8 * g), acc[g]);
    }

    for (int g = 0; g < groups; ++g)
        _mm256_storeu_ps (out + 8 * g, acc[g]);
}

__attribute__ ((target ("avx2,fma"))) void decimateAvx2 (const float* coefficients, const int* offsets,
                                                         int numTaps, const float* streams, int numOutputs,
                                                         float* out) noexcept
{
    int j = 0;

    for (; j + 64 <= numOutputs; j += 64)
        decimateGroupAvx2<8> (coefficients, offsets, numTaps, streams + j, out + j);

    for (; j + 8 <= numOutputs; j += 8)
        decimateGroupAvx2<1> (coefficients, offsets, numTaps, streams + j, out + j);

    for (; j < numOutputs; ++j)
    {
        __m128 acc = _mm_setzero_ps();

        for (int t = 0; t < numTaps; ++t)
            acc = _mm_fmadd_ss (_mm_set_ss (coefficients[t]), _mm_set_ss (streams[offsets[t] + j]), acc);

        out[j] = _mm_cvtss_f32 (acc);
    }
}

// The same loops sixteen lanes wide; what is left of a block after the wide groups goes through
// the eight-lane loops.
#define OSTREL_AVX512 __attribute__ ((target ("avx512f,avx2,fma")))

template <int factor, int groups>
OSTREL_AVX512 inline void interpolateGroupAvx512 (const float* phases, int phaseLength, const float* x,
                                                  float* out) noexcept
{
    __m512 acc[groups][factor];

    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < factor; ++k)
            acc[g][k] = _mm512_setzero_ps();

    for (int t = 0; t < phaseLength; ++t)
    {
        __m512 samples[groups];

        for (int g = 0; g < groups; ++g)
            samples[g] = _mm512_loadu_ps (x + 16 * g - t);

        for (int k = 0; k < factor; ++k)
        {
            const __m512 c = _mm512_set1_ps (phases[k * phaseLength + t]);

            for (int g = 0; g < groups; ++g)
                acc[g][k] = _mm512_fmadd_ps (c, samples[g], acc[g][k]);
        }
    }

    alignas (64) float lanes[factor][16];

    for (int g = 0; g < groups; ++g)
    {
        for (int k = 0; k < factor; ++k)
            _mm512_store_ps (lanes[k], acc[g][k]);

        for (int lane = 0; lane < 16; ++lane)
            for (int k = 0; k < factor; ++k)
                out[factor * (16 * g + lane) + k] = lanes[k][lane];
    }
}

template <int factor>
OSTREL_AVX512 void interpolateAvx512 (const float* phases, int phaseLength, const float* x, int numInputs,
                                      float* out) noexcept
{
    constexpr int wideGroups = 8 / factor;
    constexpr int wideStep = 16 * wideGroups;
    int i = 0;

    for (; i + wideStep <= numInputs; i += wideStep)
        interpolateGroupAvx512<factor, wideGroups> (phases, phaseLength, x + i, out + factor * i);

    for (; i + 16 <= numInputs; i += 16)
        interpolateGroupAvx512<factor, 1> (phases, phaseLength, x + i, out + factor * i);

    interpolateAvx2<factor> (phases, phaseLength, x + i, numInputs - i, out + factor * i);
}

template <int groups>
OSTREL_AVX512 inline void decimateGroupAvx512 (const float* coefficients, const int* offsets, int numTaps,
                                               const float* streams, float* out) noexcept
{
    __m512 acc[groups];

    for (int g = 0; g < groups; ++g)
        acc[g] = _mm512_setzero_ps();

    for (int t = 0; t < numTaps; ++t)
    {
        const __m512 c = _mm512_set1_ps (coefficients[t]);
        const float* source = streams + offsets[t];

        for (int g = 0; g < groups; ++g)
            acc[g] = _mm512_fmadd_ps (c, _mm512_loadu_ps (source + 16 * g), acc[g]);
    }

    for (int g = 0; g < groups; ++g)
        _mm512_storeu_ps (out + 16 * g, acc[g]);
}

OSTREL_AVX512 void decimateAvx512 (const float* coefficients, const int* offsets, int numTaps,
                                   const float* streams, int numOutputs, float* out) noexcept
{
    int j = 0;

    for (; j + 128 <= numOutputs; j += 128)
        decimateGroupAvx512<8> (coefficients, offsets, numTaps, streams + j, out + j);

    for (; j + 16 <= numOutputs; j += 16)
        decimateGroupAvx512<1> (coefficients, offsets, numTaps, streams + j, out + j);

    decimateAvx2 (coefficients, offsets, numTaps, streams + j, numOutputs - j, out + j);
}

#undef OSTREL_AVX512

#endif

} // namespace

// ---------------------------------------------------------------------------------------------

template <typename SampleType>
Oversampler<SampleType>::Oversampler()
{
    // AVX2 where present, else the loops that need no FMA instruction (the platform's fmaf has to
    // emulate it slowly there). The sixteen-lane loops are faster still but are left to an
    // explicit choice: on some server CPUs sustained AVX-512 work lowers the clock of the whole
    // core, which would slow everything else the host runs there.
    setKernel (cpuSupports (OversamplerKernel::avx2Fma) ? OversamplerKernel::avx2Fma
                                                        : OversamplerKernel::scalarWithoutFma);
}

template <typename SampleType>
bool Oversampler<SampleType>::cpuSupports (OversamplerKernel candidate) noexcept
{
    if (candidate == OversamplerKernel::scalar || candidate == OversamplerKernel::scalarWithoutFma)
        return true;

#if OSTREL_HAVE_X86_KERNELS
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    if (candidate == OversamplerKernel::avx2Fma)
        return avx2;
    if (candidate == OversamplerKernel::avx512)
        return avx2 && __builtin_cpu_supports ("avx512f");
#endif
    return false;
}

template <typename SampleType>
void Oversampler<SampleType>::setKernel (OversamplerKernel requested) noexcept
{
    kernel = cpuSupports (requested) ? requested : OversamplerKernel::scalar;
}

template <typename SampleType>
void Oversampler<SampleType>::prepare (int newNumChannels, int newMaxBlockSize, OversamplingFactor newFactor,
                                       FilterQuality)
{
    numChannels = std::max (newNumChannels, 0);
    maxBlockSize = std::max (newMaxBlockSize, 0);
    const int requestedFactor = static_cast<int> (newFactor);

    if (requestedFactor != 2 && requestedFactor != 4)
    {
        // No oversampling: the caller does not run the filters, so the old design may stay.
        factor = 1;
        latencySamples = 0;
        roundTripLatencySamples = 0;
        return;
    }

    factor = requestedFactor;
    designFilters (factor);
    sizeStates (numChannels, maxBlockSize);

    const int numTaps = getNumTaps();
    latencySamples = ((numTaps - 1) / 2) / factor;
    roundTripLatencySamples = (numTaps - factor + factor / 2) / factor;
}

template <typename SampleType>
void Oversampler<SampleType>::designFilters (int newFactor)
{
    designPrototype (newFactor, prototype);
    const int numTaps = static_cast<int> (prototype.size());

    phaseLength = (numTaps + newFactor - 1) / newFactor;
    phases.resize (static_cast<size_t> (newFactor * phaseLength));

    for (int k = 0; k < newFactor; ++k)
        for (int t = 0; t < phaseLength; ++t)
        {
            const int tap = k + t * newFactor;
            phases[static_cast<size_t> (k * phaseLength + t)] =
                tap < numTaps ? static_cast<SampleType> (newFactor * prototype[static_cast<size_t> (tap)])
                              : SampleType (0);
        }

    coefficients.resize (static_cast<size_t> (numTaps));

    for (int t = 0; t < numTaps; ++t)
        coefficients[static_cast<size_t> (t)] = static_cast<SampleType> (prototype[static_cast<size_t> (t)]);

    streamHistory = (numTaps - 1) / newFactor;
}

template <typename SampleType>
void Oversampler<SampleType>::sizeStates (int newNumChannels, int newMaxBlockSize)
{
    const int numTaps = getNumTaps();
    streamStride = streamHistory + newMaxBlockSize;
    streamOffsets.resize (static_cast<size_t> (numTaps));

    // Coefficient t = L·q + p meets the sample t steps before the output's own (the last of its
    // group of L), which lies in stream L − 1 − p, q groups back.
    for (int t = 0; t < numTaps; ++t)
    {
        const int stream = factor - 1 - t % factor;
        streamOffsets[static_cast<size_t> (t)] = stream * streamStride + streamHistory - t / factor;
    }

    // States are never shrunk so that storage made room for stays in place.
    if (upStates.size() < static_cast<size_t> (newNumChannels))
        upStates.resize (static_cast<size_t> (newNumChannels));
    if (downStates.size() < static_cast<size_t> (newNumChannels))
        downStates.resize (static_cast<size_t> (newNumChannels));

    for (int ch = 0; ch < newNumChannels; ++ch)
    {
        upStates[static_cast<size_t> (ch)].history.assign (
            static_cast<size_t> (phaseLength - 1 + newMaxBlockSize), SampleType (0));
        auto& down = downStates[static_cast<size_t> (ch)];
        down.streams.assign (static_cast<size_t> (factor * streamStride), SampleType (0));
        down.phaseCounter = 0;
    }

    oversampledBuffer.setSize (newNumChannels, factor * newMaxBlockSize);
}

template <typename SampleType>
void Oversampler<SampleType>::reserveFor (int channelCapacity, int blockCapacity)
{
    channelCapacity = std::max (channelCapacity, 0);
    blockCapacity = std::max (blockCapacity, 0);

    size_t taps = 0, phaseTotal = 0, upHistory = 0, downStreams = 0;

    for (const int candidate : {2, 4})
    {
        const auto numTaps = static_cast<size_t> (tapCountFor (candidate));
        const auto length = (numTaps + static_cast<size_t> (candidate) - 1) / static_cast<size_t> (candidate);
        const auto history = (numTaps - 1) / static_cast<size_t> (candidate);
        taps = std::max (taps, numTaps);
        phaseTotal = std::max (phaseTotal, static_cast<size_t> (candidate) * length);
        upHistory = std::max (upHistory, length - 1 + static_cast<size_t> (blockCapacity));
        downStreams = std::max (downStreams, static_cast<size_t> (candidate) *
                                                 (history + static_cast<size_t> (blockCapacity)));
    }

    prototype.reserve (taps);
    coefficients.reserve (taps);
    streamOffsets.reserve (taps);
    phases.reserve (phaseTotal);

    if (upStates.size() < static_cast<size_t> (channelCapacity))
        upStates.resize (static_cast<size_t> (channelCapacity));
    if (downStates.size() < static_cast<size_t> (channelCapacity))
        downStates.resize (static_cast<size_t> (channelCapacity));

    for (auto& up : upStates)
        up.history.reserve (upHistory);
    for (auto& down : downStates)
        down.streams.reserve (downStreams);

    oversampledBuffer.reserve (channelCapacity, 4 * blockCapacity);
}

template <typename SampleType>
void Oversampler<SampleType>::reset() noexcept
{
    for (auto& up : upStates)
        std::fill (up.history.begin(), up.history.end(), SampleType (0));

    for (auto& down : downStates)
    {
        std::fill (down.streams.begin(), down.streams.end(), SampleType (0));
        down.phaseCounter = 0;
    }

    oversampledBuffer.clear();
}

template <typename SampleType>
int Oversampler<SampleType>::clampBlock (int numSamples) const noexcept
{
    // The histories and the oversampled buffer hold one designed block; an x1 setting leaves an
    // older design (possibly for a smaller block) in place, which the buffer's size still tells.
    const int designedBlock = factor > 1 ? oversampledBuffer.getNumSamples() / factor : 0;
    return std::max (0, std::min ({numSamples, maxBlockSize, designedBlock}));
}

template <typename SampleType>
void Oversampler<SampleType>::upsample (const compat::AudioBuffer<SampleType>& input, int numSamples) noexcept
{
    const int n = std::min (clampBlock (numSamples), input.getNumSamples());

    if (n <= 0)
        return;

    const int channels = std::min (numChannels, static_cast<int> (upStates.size()));

    for (int ch = 0; ch < channels; ++ch)
    {
        const SampleType* in = input.getReadPointer (ch);
        SampleType* out = oversampledBuffer.getWritePointer (ch);

        if (in == nullptr || out == nullptr)
            continue;

        auto& history = upStates[static_cast<size_t> (ch)].history;
        const int kept = phaseLength - 1;
        SampleType* block = history.data() + kept;
        std::copy (in, in + n, block);

        if (kernel == OversamplerKernel::avx512)
        {
#if OSTREL_HAVE_X86_KERNELS
            if (factor == 2)
                interpolateAvx512<2> (phases.data(), phaseLength, block, n, out);
            else
                interpolateAvx512<4> (phases.data(), phaseLength, block, n, out);
#endif
        }
        else if (kernel == OversamplerKernel::avx2Fma)
        {
#if OSTREL_HAVE_X86_KERNELS
            if (factor == 2)
                interpolateAvx2<2> (phases.data(), phaseLength, block, n, out);
            else
                interpolateAvx2<4> (phases.data(), phaseLength, block, n, out);
#endif
        }
        else if (kernel == OversamplerKernel::scalarWithoutFma)
        {
#if OSTREL_HAVE_X86_KERNELS
            interpolateWithoutFma (phases.data(), phaseLength, factor, block, n, out);
#else
            interpolateScalar<fusedMultiplyAddWithoutFma> (phases.data(), phaseLength, factor, block, n, out);
#endif
        }
        else
        {
            interpolateScalar<platformFma> (phases.data(), phaseLength, factor, block, n, out);
        }

        // Keep the newest phaseLength − 1 inputs for the next block.
        std::memmove (history.data(), history.data() + n, static_cast<size_t> (kept) * sizeof (SampleType));
    }
}

template <typename SampleType>
void Oversampler<SampleType>::downsample (compat::AudioBuffer<SampleType>& output, int numSamples) noexcept
{
    if (factor < 2)
        return;

    const int n = std::min (clampBlock (numSamples), output.getNumSamples());
    const int silentEnd = std::max (0, std::min (numSamples, output.getNumSamples()));
    const int channels = std::min (numChannels, static_cast<int> (downStates.size()));

    for (int ch = 0; ch < channels; ++ch)
    {
        const SampleType* in = oversampledBuffer.getReadPointer (ch);
        SampleType* out = output.getWritePointer (ch);

        if (in == nullptr || out == nullptr)
            continue;

        if (n > 0)
        {
            auto& down = downStates[static_cast<size_t> (ch)];
            SampleType* streams = down.streams.data();

            // Split the block into its L streams behind each stream's history.
            if (factor == 2)
                splitIntoStreams<2> (in, n, streams + streamHistory, streamStride);
            else
                splitIntoStreams<4> (in, n, streams + streamHistory, streamStride);

            if (kernel == OversamplerKernel::avx512)
            {
#if OSTREL_HAVE_X86_KERNELS
                decimateAvx512 (coefficients.data(), streamOffsets.data(), getNumTaps(), streams, n, out);
#endif
            }
            else if (kernel == OversamplerKernel::avx2Fma)
            {
#if OSTREL_HAVE_X86_KERNELS
                decimateAvx2 (coefficients.data(), streamOffsets.data(), getNumTaps(), streams, n, out);
#endif
            }
            else if (kernel == OversamplerKernel::scalarWithoutFma)
            {
#if OSTREL_HAVE_X86_KERNELS
                decimateWithoutFma (coefficients.data(), streamOffsets.data(), getNumTaps(), streams, n, out);
#else
                decimateScalar<fusedMultiplyAddWithoutFma> (coefficients.data(), streamOffsets.data(),
                                                            getNumTaps(), streams, n, out);
#endif
            }
            else
            {
                decimateScalar<platformFma> (coefficients.data(), streamOffsets.data(), getNumTaps(), streams,
                                             n, out);
            }

            for (int r = 0; r < factor; ++r)
            {
                SampleType* stream = streams + r * streamStride;
                std::memmove (stream, stream + n, static_cast<size_t> (streamHistory) * sizeof (SampleType));
            }

            down.phaseCounter = (down.phaseCounter + factor * n) % factor;
        }

        // Outputs the oversampled buffer had no room for are silent rather than unprocessed.
        std::fill (out + std::max (n, 0), out + silentEnd, SampleType (0));
    }
}

template <typename SampleType>
float Oversampler<SampleType>::getPhaseCoefficient (int phase, int t) const noexcept
{
    if (phase < 0 || phase >= factor || t < 0 || t >= phaseLength || factor < 2)
        return 0.0f;

    return static_cast<float> (phases[static_cast<size_t> (phase * phaseLength + t)]);
}

template <typename SampleType>
int Oversampler<SampleType>::getDecimatorPhaseCounter (int channel) const noexcept
{
    if (channel < 0 || channel >= static_cast<int> (downStates.size()))
        return 0;

    return downStates[static_cast<size_t> (channel)].phaseCounter;
}

template class Oversampler<float>;

} // namespace ostrel
