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

OSTREL_AVX2 inline __m256d negate (__m256d x) noexcept
{
    return _mm256_xor_pd (x, splat (-0.0));
}

// The polynomials of TubeMath.h, operation for operation.

OSTREL_AVX2 inline __m256d add (__m256d a, __m256d b) noexcept
{
    return _mm256_add_pd (a, b);
}

OSTREL_AVX2 inline __m256d mul (__m256d a, __m256d b) noexcept
{
    return _mm256_mul_pd (a, b);
}

// a + x · b
OSTREL_AVX2 inline __m256d line (double a, __m256d x, double b) noexcept
{
    return add (splat (a), mul (x, splat (b)));
}

OSTREL_AVX2 inline __m256d expm1Reduced4 (__m256d r) noexcept
{
    const __m256d r2 = mul (r, r), r4 = mul (r2, r2), r8 = mul (r4, r4);
    const __m256d q0 = line (1.0 / 2, r, 1.0 / 6), q1 = line (1.0 / 24, r, 1.0 / 120),
                  q2 = line (1.0 / 720, r, 1.0 / 5040), q3 = line (1.0 / 40320, r, 1.0 / 362880),
                  q4 = line (1.0 / 3628800, r, 1.0 / 39916800),
                  q5 = line (1.0 / 479001600, r, 1.0 / 6227020800.0);
    const __m256d p = add (add (add (q0, mul (r2, q1)), mul (r4, add (q2, mul (r2, q3)))),
                           mul (r8, add (q4, mul (r2, q5))));
    return add (r, mul (r2, p));
}

OSTREL_AVX2 inline __m256d sinReduced4 (__m256d r, __m256d x, __m256d x2, __m256d x4) noexcept
{
    const __m256d p = add (add (line (-1.0 / 6, x, 1.0 / 120), mul (x2, line (-1.0 / 5040, x, 1.0 / 362880))),
                           mul (x4, add (line (-1.0 / 39916800, x, 1.0 / 6227020800.0),
                                         mul (x2, splat (-1.0 / 1307674368000.0)))));
    return add (r, mul (mul (r, x), p));
}

OSTREL_AVX2 inline __m256d cosReduced4 (__m256d x, __m256d x2, __m256d x4) noexcept
{
    const __m256d p =
        add (add (line (1.0 / 24, x, -1.0 / 720), mul (x2, line (1.0 / 40320, x, -1.0 / 3628800))),
             mul (x4, add (line (1.0 / 479001600, x, -1.0 / 87178291200.0),
                           mul (x2, splat (1.0 / 20922789888000.0)))));
    return add (_mm256_sub_pd (splat (1.0), mul (splat (0.5), x)), mul (x2, p));
}

OSTREL_AVX2 inline __m256d logOfMantissa4 (__m256d s) noexcept
{
    const __m256d x = mul (s, s), x2 = mul (x, x), x4 = mul (x2, x2), x8 = mul (x4, x4);
    const __m256d p =
        add (add (add (line (1.0 / 3, x, 1.0 / 5), mul (x2, line (1.0 / 7, x, 1.0 / 9))),
                  mul (x4, add (line (1.0 / 11, x, 1.0 / 13), mul (x2, line (1.0 / 15, x, 1.0 / 17))))),
             mul (x8, line (1.0 / 19, x, 1.0 / 21)));
    const __m256d twoS = mul (splat (2.0), s);
    return add (twoS, mul (twoS, mul (x, p)));
}

// Each kernel works on G vectors at once, so that G independent chains are in flight together.

template <int G>
OSTREL_AVX2 inline void tanhGroup (const double* in, double* out) noexcept
{
    using namespace detail;

    for (int g = 0; g < G; ++g)
    {
        const __m256d x = _mm256_loadu_pd (in + 4 * g);
        const __m256d sign = _mm256_and_pd (x, splat (-0.0));
        const __m256d y = mul (splat (-2.0), _mm256_andnot_pd (splat (-0.0), x));
        const __m256d shifted = add (mul (y, splat (invLn2)), splat (roundingShift));
        const __m256d k = _mm256_sub_pd (shifted, splat (roundingShift));
        const __m256d r = _mm256_sub_pd (_mm256_sub_pd (y, mul (k, splat (ln2Hi))), mul (k, splat (ln2Lo)));
        const __m256d e = expm1Reduced4 (r);
        const __m256d scale = _mm256_castsi256_pd (_mm256_slli_epi64 (
            _mm256_add_epi64 (_mm256_castpd_si256 (shifted), _mm256_set1_epi64x (1023)), 52));
        const __m256d em1 = add (mul (scale, e), _mm256_sub_pd (scale, splat (1.0)));
        const __m256d t = _mm256_div_pd (negate (em1), add (em1, splat (2.0)));
        _mm256_storeu_pd (out + 4 * g, _mm256_or_pd (_mm256_andnot_pd (splat (-0.0), t), sign));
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

    for (int g = 0; g < G; ++g)
    {
        const __m256d x = mul (splat (twoPi), _mm256_loadu_pd (in + 4 * g));
        const __m256d shifted = add (mul (x, splat (twoOverPi)), splat (roundingShift));
        const __m256d k = _mm256_sub_pd (shifted, splat (roundingShift));
        const __m256d r = _mm256_sub_pd (
            _mm256_sub_pd (_mm256_sub_pd (x, mul (k, splat (halfPi1))), mul (k, splat (halfPi2))),
            mul (k, splat (halfPi3)));
        const __m256d x2 = mul (r, r), x4 = mul (x2, x2), x8 = mul (x4, x4); // r², r⁴, r⁸
        const __m256d sine = sinReduced4 (r, x2, x4, x8);
        const __m256d cosine = cosReduced4 (x2, x4, x8);
        const __m256i quadrant = _mm256_castpd_si256 (shifted);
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

    for (int g = 0; g < G; ++g)
    {
        const __m256d q = _mm256_loadu_pd (in + 4 * g);
        const __m256i bits = _mm256_castpd_si256 (q);
        const __m256d mantissa = _mm256_castsi256_pd (
            _mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi64x (0x000fffffffffffffll)),
                             _mm256_set1_epi64x (0x3ff0000000000000ll)));
        const __m256d upper = _mm256_cmp_pd (mantissa, splat (sqrtTwo), _CMP_GT_OQ);
        const __m256d m = _mm256_blendv_pd (mantissa, mul (mantissa, splat (0.5)), upper);
        const __m256d biased =
            _mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (_mm256_srli_epi64 (bits, 52),
                                                                 _mm256_set1_epi64x (0x4330000000000000ll))),
                           splat (4503599627370496.0));
        const __m256d e = add (_mm256_sub_pd (biased, splat (1023.0)), _mm256_and_pd (upper, splat (1.0)));
        const __m256d logM =
            logOfMantissa4 (_mm256_div_pd (_mm256_sub_pd (m, splat (1.0)), add (m, splat (1.0))));
        const __m256d logQ = add (mul (e, splat (ln2Hi)), add (logM, mul (e, splat (ln2Lo))));
        _mm256_storeu_pd (out + 4 * g, _mm256_sqrt_pd (_mm256_div_pd (mul (splat (-2.0), logQ), q)));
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
