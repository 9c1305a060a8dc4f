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

OSTREL_AVX2 __m256d expm1Reduced4 (__m256d r) noexcept
{
    __m256d p = splat (1.0 / 6227020800.0);
    p = horner (r, p, 1.0 / 479001600.0);
    p = horner (r, p, 1.0 / 39916800.0);
    p = horner (r, p, 1.0 / 3628800.0);
    p = horner (r, p, 1.0 / 362880.0);
    p = horner (r, p, 1.0 / 40320.0);
    p = horner (r, p, 1.0 / 5040.0);
    p = horner (r, p, 1.0 / 720.0);
    p = horner (r, p, 1.0 / 120.0);
    p = horner (r, p, 1.0 / 24.0);
    p = horner (r, p, 1.0 / 6.0);
    p = horner (r, p, 0.5);
    return _mm256_add_pd (r, _mm256_mul_pd (_mm256_mul_pd (r, r), p));
}

OSTREL_AVX2 __m256d sinReduced4 (__m256d r) noexcept
{
    const __m256d r2 = _mm256_mul_pd (r, r);
    __m256d p = splat (-1.0 / 1307674368000.0);
    p = horner (r2, p, 1.0 / 6227020800.0);
    p = horner (r2, p, -1.0 / 39916800.0);
    p = horner (r2, p, 1.0 / 362880.0);
    p = horner (r2, p, -1.0 / 5040.0);
    p = horner (r2, p, 1.0 / 120.0);
    p = horner (r2, p, -1.0 / 6.0);
    return _mm256_add_pd (r, _mm256_mul_pd (_mm256_mul_pd (r, r2), p));
}

OSTREL_AVX2 __m256d cosReduced4 (__m256d r) noexcept
{
    const __m256d r2 = _mm256_mul_pd (r, r);
    __m256d p = splat (1.0 / 20922789888000.0);
    p = horner (r2, p, -1.0 / 87178291200.0);
    p = horner (r2, p, 1.0 / 479001600.0);
    p = horner (r2, p, -1.0 / 3628800.0);
    p = horner (r2, p, 1.0 / 40320.0);
    p = horner (r2, p, -1.0 / 720.0);
    p = horner (r2, p, 1.0 / 24.0);
    return _mm256_add_pd (_mm256_sub_pd (splat (1.0), _mm256_mul_pd (splat (0.5), r2)),
                          _mm256_mul_pd (_mm256_mul_pd (r2, r2), p));
}

OSTREL_AVX2 __m256d logOfMantissa4 (__m256d s) noexcept
{
    const __m256d s2 = _mm256_mul_pd (s, s);
    __m256d p = splat (1.0 / 21.0);
    p = horner (s2, p, 1.0 / 19.0);
    p = horner (s2, p, 1.0 / 17.0);
    p = horner (s2, p, 1.0 / 15.0);
    p = horner (s2, p, 1.0 / 13.0);
    p = horner (s2, p, 1.0 / 11.0);
    p = horner (s2, p, 1.0 / 9.0);
    p = horner (s2, p, 1.0 / 7.0);
    p = horner (s2, p, 1.0 / 5.0);
    p = horner (s2, p, 1.0 / 3.0);
    const __m256d twoS = _mm256_mul_pd (splat (2.0), s);
    return _mm256_add_pd (twoS, _mm256_mul_pd (twoS, _mm256_mul_pd (s2, p)));
}

OSTREL_AVX2 void tanhBlockAvx2 (const double* in, double* out, int count) noexcept
{
    using namespace detail;
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const __m256d x = _mm256_loadu_pd (in + i);
        const __m256d sign = _mm256_and_pd (x, splat (-0.0));
        const __m256d a = _mm256_andnot_pd (splat (-0.0), x);

        if (_mm256_movemask_pd (_mm256_cmp_pd (a, splat (tanhLimit), _CMP_LT_OQ)) != 0xF)
        {
            for (int j = i; j < i + 4; ++j)
                out[j] = tanh (in[j]);
            continue;
        }

        const __m256d y = _mm256_mul_pd (splat (-2.0), a);
        const __m256d shifted = _mm256_add_pd (_mm256_mul_pd (y, splat (invLn2)), splat (roundingShift));
        const __m256d k = _mm256_sub_pd (shifted, splat (roundingShift));
        const __m256d r = _mm256_sub_pd (_mm256_sub_pd (y, _mm256_mul_pd (k, splat (ln2Hi))),
                                         _mm256_mul_pd (k, splat (ln2Lo)));
        const __m256d e = expm1Reduced4 (r);
        const __m256i exponent = _mm256_slli_epi64 (
            _mm256_add_epi64 (_mm256_castpd_si256 (shifted), _mm256_set1_epi64x (1023)), 52);
        const __m256d scale = _mm256_castsi256_pd (exponent);
        const __m256d em1 = _mm256_add_pd (_mm256_mul_pd (scale, e), _mm256_sub_pd (scale, splat (1.0)));
        const __m256d t = _mm256_div_pd (negate (em1), _mm256_add_pd (em1, splat (2.0)));
        _mm256_storeu_pd (out + i, _mm256_or_pd (_mm256_andnot_pd (splat (-0.0), t), sign));
    }

    for (; i < count; ++i)
        out[i] = tanh (in[i]);
}

OSTREL_AVX2 void sinOfTurnsBlockAvx2 (const double* in, double* out, int count) noexcept
{
    using namespace detail;
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const __m256d x = _mm256_mul_pd (splat (twoPi), _mm256_loadu_pd (in + i));
        const __m256d a = _mm256_andnot_pd (splat (-0.0), x);

        if (_mm256_movemask_pd (_mm256_cmp_pd (a, splat (sineArgumentLimit), _CMP_LT_OQ)) != 0xF)
        {
            for (int j = i; j < i + 4; ++j)
                out[j] = sinOfTurns (in[j]);
            continue;
        }

        const __m256d shifted = _mm256_add_pd (_mm256_mul_pd (x, splat (twoOverPi)), splat (roundingShift));
        const __m256d k = _mm256_sub_pd (shifted, splat (roundingShift));
        const __m256d r = _mm256_sub_pd (_mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (k, splat (halfPi1))),
                                                        _mm256_mul_pd (k, splat (halfPi2))),
                                         _mm256_mul_pd (k, splat (halfPi3)));
        const __m256i quadrant = _mm256_castpd_si256 (shifted);
        const __m256i one = _mm256_set1_epi64x (1), two = _mm256_set1_epi64x (2);
        const __m256d odd = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (quadrant, one), one));
        const __m256d lower =
            _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (quadrant, two), two));
        const __m256d value = _mm256_blendv_pd (sinReduced4 (r), cosReduced4 (r), odd);
        _mm256_storeu_pd (out + i, _mm256_xor_pd (value, _mm256_and_pd (lower, splat (-0.0))));
    }

    for (; i < count; ++i)
        out[i] = sinOfTurns (in[i]);
}

OSTREL_AVX2 void polarScaleBlockAvx2 (const double* in, double* out, int count) noexcept
{
    using namespace detail;
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const __m256d q = _mm256_loadu_pd (in + i);
        const __m256d inRange = _mm256_and_pd (_mm256_cmp_pd (q, splat (smallestNormal), _CMP_GE_OQ),
                                               _mm256_cmp_pd (q, splat (1.0e300), _CMP_LT_OQ));

        if (_mm256_movemask_pd (inRange) != 0xF)
        {
            for (int j = i; j < i + 4; ++j)
                out[j] = polarScale (in[j]);
            continue;
        }

        const __m256i bits = _mm256_castpd_si256 (q);
        const __m256d mantissa = _mm256_castsi256_pd (
            _mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi64x (0x000fffffffffffffll)),
                             _mm256_set1_epi64x (0x3ff0000000000000ll)));
        const __m256d upper = _mm256_cmp_pd (mantissa, splat (sqrtTwo), _CMP_GT_OQ);
        const __m256d m = _mm256_blendv_pd (mantissa, _mm256_mul_pd (mantissa, splat (0.5)), upper);
        const __m256d biased =
            _mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (_mm256_srli_epi64 (bits, 52),
                                                                 _mm256_set1_epi64x (0x4330000000000000ll))),
                           splat (4503599627370496.0));
        const __m256d e =
            _mm256_add_pd (_mm256_sub_pd (biased, splat (1023.0)), _mm256_and_pd (upper, splat (1.0)));
        const __m256d logM =
            logOfMantissa4 (_mm256_div_pd (_mm256_sub_pd (m, splat (1.0)), _mm256_add_pd (m, splat (1.0))));
        const __m256d logQ = _mm256_add_pd (_mm256_mul_pd (e, splat (ln2Hi)),
                                            _mm256_add_pd (logM, _mm256_mul_pd (e, splat (ln2Lo))));
        _mm256_storeu_pd (out + i, _mm256_sqrt_pd (_mm256_div_pd (_mm256_mul_pd (splat (-2.0), logQ), q)));
    }

    for (; i < count; ++i)
        out[i] = polarScale (in[i]);
}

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
