#include "TubeMath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OSTREL_TUBEMATH_AVX2 1
#else
#define OSTREL_TUBEMATH_AVX2 0
#endif

namespace ostrel
{
namespace tubemath
{
namespace
{
#if OSTREL_TUBEMATH_AVX2

// The four-wide loops repeat the per-value forms operation for operation (no fused operations,
// selects in place of branches), so every lane rounds exactly as the scalar code does. A group
// with a lane outside the polynomial's range goes through the per-value form instead.

#define OSTREL_AVX2 __attribute__ ((target ("avx2")))

OSTREL_AVX2 inline __m256d splat (double x) noexcept
{
    return _mm256_set1_pd (x);
}

OSTREL_AVX2 inline __m256d horner (__m256d x, __m256d p, double c) noexcept
{
    return _mm256_add_pd (splat (c), _mm256_mul_pd (x, p));
}

OSTREL_AVX2 inline __m256d negate (__m256d x) noexcept
{
    return _mm256_xor_pd (x, splat (-0.0));
}

// Each kernel works on G vectors at once, step by step across the G, so that G independent
// chains of dependent operations are in flight together.

template <int G>
OSTREL_AVX2 inline void tanhGroup (const double* in, double* out) noexcept
{
    using namespace detail;
    static constexpr double series[] = {1.0 / 479001600.0,
                                        1.0 / 39916800.0,
                                        1.0 / 3628800.0,
                                        1.0 / 362880.0,
                                        1.0 / 40320.0,
                                        1.0 / 5040.0,
                                        1.0 / 720.0,
                                        1.0 / 120.0,
                                        1.0 / 24.0,
                                        1.0 / 6.0,
                                        0.5};
    __m256d sign[G], y[G], shifted[G], r[G], p[G];

    for (int g = 0; g < G; ++g)
    {
        const __m256d x = _mm256_loadu_pd (in + 4 * g);
        sign[g] = _mm256_and_pd (x, splat (-0.0));
        y[g] = _mm256_mul_pd (splat (-2.0), _mm256_andnot_pd (splat (-0.0), x));
        shifted[g] = _mm256_add_pd (_mm256_mul_pd (y[g], splat (invLn2)), splat (roundingShift));
        const __m256d k = _mm256_sub_pd (shifted[g], splat (roundingShift));
        r[g] = _mm256_sub_pd (_mm256_sub_pd (y[g], _mm256_mul_pd (k, splat (ln2Hi))),
                              _mm256_mul_pd (k, splat (ln2Lo)));
        p[g] = splat (1.0 / 6227020800.0);
    }

    for (const double c : series)
        for (int g = 0; g < G; ++g)
            p[g] = horner (r[g], p[g], c);

    for (int g = 0; g < G; ++g)
    {
        const __m256d e = _mm256_add_pd (r[g], _mm256_mul_pd (_mm256_mul_pd (r[g], r[g]), p[g]));
        const __m256d scale = _mm256_castsi256_pd (_mm256_slli_epi64 (
            _mm256_add_epi64 (_mm256_castpd_si256 (shifted[g]), _mm256_set1_epi64x (1023)), 52));
        const __m256d em1 = _mm256_add_pd (_mm256_mul_pd (scale, e), _mm256_sub_pd (scale, splat (1.0)));
        const __m256d t = _mm256_div_pd (negate (em1), _mm256_add_pd (em1, splat (2.0)));
        _mm256_storeu_pd (out + 4 * g, _mm256_or_pd (_mm256_andnot_pd (splat (-0.0), t), sign[g]));
    }
}

template <int G>
OSTREL_AVX2 inline bool tanhGroupInRange (const double* in) noexcept
{
    int all = 0xF;
    for (int g = 0; g < G; ++g)
    {
        const __m256d a = _mm256_andnot_pd (splat (-0.0), _mm256_loadu_pd (in + 4 * g));
        all &= _mm256_movemask_pd (_mm256_cmp_pd (a, splat (detail::tanhLimit), _CMP_LT_OQ));
    }
    return all == 0xF;
}

template <int G>
OSTREL_AVX2 inline void sinOfTurnsGroup (const double* in, double* out) noexcept
{
    using namespace detail;
    static constexpr double sinSeries[] = {1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0,
                                           -1.0 / 5040.0,      1.0 / 120.0,       -1.0 / 6.0};
    static constexpr double cosSeries[] = {-1.0 / 87178291200.0, 1.0 / 479001600.0, -1.0 / 3628800.0,
                                           1.0 / 40320.0,        -1.0 / 720.0,      1.0 / 24.0};
    __m256d shifted[G], r[G], r2[G], ps[G], pc[G];

    for (int g = 0; g < G; ++g)
    {
        const __m256d x = _mm256_mul_pd (splat (twoPi), _mm256_loadu_pd (in + 4 * g));
        shifted[g] = _mm256_add_pd (_mm256_mul_pd (x, splat (twoOverPi)), splat (roundingShift));
        const __m256d k = _mm256_sub_pd (shifted[g], splat (roundingShift));
        r[g] = _mm256_sub_pd (_mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (k, splat (halfPi1))),
                                             _mm256_mul_pd (k, splat (halfPi2))),
                              _mm256_mul_pd (k, splat (halfPi3)));
        r2[g] = _mm256_mul_pd (r[g], r[g]);
        ps[g] = splat (-1.0 / 1307674368000.0);
        pc[g] = splat (1.0 / 20922789888000.0);
    }

    for (int step = 0; step < 6; ++step)
        for (int g = 0; g < G; ++g)
        {
            ps[g] = horner (r2[g], ps[g], sinSeries[step]);
            pc[g] = horner (r2[g], pc[g], cosSeries[step]);
        }

    for (int g = 0; g < G; ++g)
    {
        const __m256d sine = _mm256_add_pd (r[g], _mm256_mul_pd (_mm256_mul_pd (r[g], r2[g]), ps[g]));
        const __m256d cosine = _mm256_add_pd (_mm256_sub_pd (splat (1.0), _mm256_mul_pd (splat (0.5), r2[g])),
                                              _mm256_mul_pd (_mm256_mul_pd (r2[g], r2[g]), pc[g]));
        const __m256i quadrant = _mm256_castpd_si256 (shifted[g]);
        const __m256i one = _mm256_set1_epi64x (1), two = _mm256_set1_epi64x (2);
        const __m256d odd = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (quadrant, one), one));
        const __m256d lower =
            _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (quadrant, two), two));
        const __m256d value = _mm256_blendv_pd (sine, cosine, odd);
        _mm256_storeu_pd (out + 4 * g, _mm256_xor_pd (value, _mm256_and_pd (lower, splat (-0.0))));
    }
}

template <int G>
OSTREL_AVX2 inline bool sinOfTurnsGroupInRange (const double* in) noexcept
{
    int all = 0xF;
    for (int g = 0; g < G; ++g)
    {
        const __m256d x = _mm256_mul_pd (splat (detail::twoPi), _mm256_loadu_pd (in + 4 * g));
        const __m256d a = _mm256_andnot_pd (splat (-0.0), x);
        all &= _mm256_movemask_pd (_mm256_cmp_pd (a, splat (detail::sineArgumentLimit), _CMP_LT_OQ));
    }
    return all == 0xF;
}

template <int G>
OSTREL_AVX2 inline void polarScaleGroup (const double* in, double* out) noexcept
{
    using namespace detail;
    static constexpr double series[] = {1.0 / 19.0, 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0,
                                        1.0 / 9.0,  1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0};
    __m256d q[G], e[G], s[G], s2[G], p[G];

    for (int g = 0; g < G; ++g)
    {
        q[g] = _mm256_loadu_pd (in + 4 * g);
        const __m256i bits = _mm256_castpd_si256 (q[g]);
        const __m256d mantissa = _mm256_castsi256_pd (
            _mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi64x (0x000fffffffffffffll)),
                             _mm256_set1_epi64x (0x3ff0000000000000ll)));
        const __m256d upper = _mm256_cmp_pd (mantissa, splat (sqrtTwo), _CMP_GT_OQ);
        const __m256d m = _mm256_blendv_pd (mantissa, _mm256_mul_pd (mantissa, splat (0.5)), upper);
        const __m256d biased =
            _mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (_mm256_srli_epi64 (bits, 52),
                                                                 _mm256_set1_epi64x (0x4330000000000000ll))),
                           splat (4503599627370496.0));
        e[g] = _mm256_add_pd (_mm256_sub_pd (biased, splat (1023.0)), _mm256_and_pd (upper, splat (1.0)));
        s[g] = _mm256_div_pd (_mm256_sub_pd (m, splat (1.0)), _mm256_add_pd (m, splat (1.0)));
        s2[g] = _mm256_mul_pd (s[g], s[g]);
        p[g] = splat (1.0 / 21.0);
    }

    for (const double c : series)
        for (int g = 0; g < G; ++g)
            p[g] = horner (s2[g], p[g], c);

    for (int g = 0; g < G; ++g)
    {
        const __m256d twoS = _mm256_mul_pd (splat (2.0), s[g]);
        const __m256d logM = _mm256_add_pd (twoS, _mm256_mul_pd (twoS, _mm256_mul_pd (s2[g], p[g])));
        const __m256d logQ = _mm256_add_pd (_mm256_mul_pd (e[g], splat (ln2Hi)),
                                            _mm256_add_pd (logM, _mm256_mul_pd (e[g], splat (ln2Lo))));
        _mm256_storeu_pd (out + 4 * g,
                          _mm256_sqrt_pd (_mm256_div_pd (_mm256_mul_pd (splat (-2.0), logQ), q[g])));
    }
}

template <int G>
OSTREL_AVX2 inline bool polarScaleGroupInRange (const double* in) noexcept
{
    int all = 0xF;
    for (int g = 0; g < G; ++g)
    {
        const __m256d q = _mm256_loadu_pd (in + 4 * g);
        all &=
            _mm256_movemask_pd (_mm256_and_pd (_mm256_cmp_pd (q, splat (detail::smallestNormal), _CMP_GE_OQ),
                                               _mm256_cmp_pd (q, splat (1.0e300), _CMP_LT_OQ)));
    }
    return all == 0xF;
}

constexpr int interleave = 3;

// Runs the kernel over the block, groups of 4 · interleave values, then groups of 4, then single
// values; a group with a value outside the kernel's range takes the per-value form.
#define OSTREL_BLOCK_LOOP(kernel, perValue)                                                                  \
    int i = 0;                                                                                               \
    for (; i + 4 * interleave <= count; i += 4 * interleave)                                                 \
    {                                                                                                        \
        if (kernel##InRange<interleave> (in + i))                                                            \
            kernel<interleave> (in + i, out + i);                                                            \
        else                                                                                                 \
            for (int j = i; j < i + 4 * interleave; ++j)                                                     \
                out[j] = perValue (in[j]);                                                                   \
    }                                                                                                        \
    for (; i + 4 <= count; i += 4)                                                                           \
    {                                                                                                        \
        if (kernel##InRange<1> (in + i))                                                                     \
            kernel<1> (in + i, out + i);                                                                     \
        else                                                                                                 \
            for (int j = i; j < i + 4; ++j)                                                                  \
                out[j] = perValue (in[j]);                                                                   \
    }                                                                                                        \
    for (; i < count; ++i)                                                                                   \
        out[i] = perValue (in[i]);

OSTREL_AVX2 void tanhBlockAvx2 (const double* in, double* out,
                                int count) noexcept {OSTREL_BLOCK_LOOP (tanhGroup, tanh)}

OSTREL_AVX2 void sinOfTurnsBlockAvx2 (const double* in, double* out,
                                      int count) noexcept {OSTREL_BLOCK_LOOP (sinOfTurnsGroup, sinOfTurns)}

OSTREL_AVX2 void polarScaleBlockAvx2 (const double* in, double* out, int count) noexcept
{
    OSTREL_BLOCK_LOOP (polarScaleGroup, polarScale)
}

#undef OSTREL_BLOCK_LOOP

#undef OSTREL_AVX2

bool cpuHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

const bool useAvx2 = cpuHasAvx2();

#else

constexpr bool useAvx2 = false;

#endif
} // namespace

void tanhBlock (const double* in, double* out, int count) noexcept
{
#if OSTREL_TUBEMATH_AVX2
    if (useAvx2)
        return tanhBlockAvx2 (in, out, count);
#endif
    for (int i = 0; i < count; ++i)
        out[i] = tanh (in[i]);
}

void sinOfTurnsBlock (const double* in, double* out, int count) noexcept
{
#if OSTREL_TUBEMATH_AVX2
    if (useAvx2)
        return sinOfTurnsBlockAvx2 (in, out, count);
#endif
    for (int i = 0; i < count; ++i)
        out[i] = sinOfTurns (in[i]);
}

void polarScaleBlock (const double* in, double* out, int count) noexcept
{
#if OSTREL_TUBEMATH_AVX2
    if (useAvx2)
        return polarScaleBlockAvx2 (in, out, count);
#endif
    for (int i = 0; i < count; ++i)
        out[i] = polarScale (in[i]);
}

bool blockFormsAreVectorised() noexcept
{
    return useAvx2;
}

} // namespace tubemath
} // namespace ostrel
