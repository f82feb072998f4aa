/*
 * Computes the half-band FIR convolutions of an oversampling stage eight outputs per AVX register,
 * one output per lane. A shared convolution loop sums the outer taps over pairs of symmetric
 * history samples. The up and down entry points each pass it a finishing step: the up step
 * interleaves the results with the centre-tap outputs, and the down step adds the centre-tap term.
 */
#include "OversamplerAvx.h"

#if OSTREL_OVERSAMPLER_AVX

#if ! defined(__AVX__)
#error "OversamplerAvx.cpp must be compiled for AVX"
#endif

#include <immintrin.h>

namespace
{
/** Stores the first count (0 … 8) lanes. */
inline void storePartial (__m256 v, float* p, int count) noexcept
{
    // A full group is stored straight out. Otherwise the register goes through an aligned stack
    // array, so nothing is written past count; a count of zero or less writes nothing.
    if (count >= 8)
        return _mm256_storeu_ps (p, v);

    alignas (32) float lanes[8];
    _mm256_store_ps (lanes, v);

    for (int k = 0; k < count; ++k)
        p[k] = lanes[k];
}

/** Oversampler's convolveHalfBand with eight outputs per register: four groups of eight side by
    side, then groups of eight; finish (sums, i, count) gets outputs i … i + 7, of which the first
    count are real.
*/
template <typename Finish>
inline void convolveHalfBand (const float* h, int span, const float* taps, int numTaps, int n, Finish&& finish) noexcept
{
    int i = 0;

    // Four independent accumulators over 32 outputs share each broadcast tap. Each accumulator
    // still adds its taps in the same order, so the bits match the eight-wide loop below.
    for (; i + 32 <= n; i += 32)
    {
        __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        const float* early = h + i;
        const float* late = h + i + span;

        for (int j = 0; j < numTaps; ++j)
        {
            // Taps are stored four times over for the four-lane code, so the stride is 4 and the
            // first copy is broadcast.
            const __m256 c = _mm256_broadcast_ss (taps + 4 * j);
            const auto pair = [&] (int offset)
            { return _mm256_add_ps (_mm256_loadu_ps (early + j + offset), _mm256_loadu_ps (late - j + offset)); };

            // Adding the symmetric pair before multiplying, then accumulating from j = 0 upward,
            // keeps each lane on the framework's scalar sequence; reordering would change the last
            // bits.
            s0 = _mm256_add_ps (s0, _mm256_mul_ps (pair (0), c));
            s1 = _mm256_add_ps (s1, _mm256_mul_ps (pair (8), c));
            s2 = _mm256_add_ps (s2, _mm256_mul_ps (pair (16), c));
            s3 = _mm256_add_ps (s3, _mm256_mul_ps (pair (24), c));
        }

        finish (s0, i, 8);
        finish (s1, i + 8, 8);
        finish (s2, i + 16, 8);
        finish (s3, i + 24, 8);
    }

    for (; i < n; i += 8)
    {
        __m256 s = _mm256_setzero_ps();
        const float* early = h + i;
        const float* late = h + i + span;

        for (int j = 0; j < numTaps; ++j)
        {
            const __m256 pair = _mm256_add_ps (_mm256_loadu_ps (early + j), _mm256_loadu_ps (late - j));
            s = _mm256_add_ps (s, _mm256_mul_ps (pair, _mm256_broadcast_ss (taps + 4 * j)));
        }

        // The last group may be partial. For example, n = 43 leaves i = 32 and then i = 40 with
        // count 3; lanes past count are computed but never stored.
        finish (s, i, n - i < 8 ? n - i : 8);
    }
}
} // namespace

void OversamplerAvx::upsample (const float* history, int span, const float* taps, int numTaps, float centreTap,
                               float* out, int numSamples) noexcept
{
    // The centre tap reads the history numTaps samples into it, so odd outputs are that sample
    // times the centre tap.
    const float* middle = history + numTaps;
    const __m256 centre = _mm256_set1_ps (centreTap);

    convolveHalfBand (history, span, taps, numTaps, numSamples,
                      [&] (__m256 even, int first, int count)
                      {
                          const __m256 odd = _mm256_mul_ps (_mm256_loadu_ps (middle + first), centre);
                          const __m256 low = _mm256_unpacklo_ps (even, odd);  // e0 o0 e1 o1 | e4 o4 e5 o5
                          const __m256 high = _mm256_unpackhi_ps (even, odd); // e2 o2 e3 o3 | e6 o6 e7 o7
                          // The 0x20 selector joins the low halves into e0 o0 … e3 o3, and 0x31
                          // joins the high halves into e4 o4 … e7 o7. With count 3, the first
                          // store writes 6 values and the second gets −2 and writes nothing.
                          storePartial (_mm256_permute2f128_ps (low, high, 0x20), out + 2 * first, 2 * count);
                          storePartial (_mm256_permute2f128_ps (low, high, 0x31), out + 2 * first + 8, 2 * count - 8);
                      });
}

void OversamplerAvx::downsample (const float* evenHistory, int span, const float* taps, int numTaps, float centreTap,
                                 const float* oddHistory, float* out, int numSamples) noexcept
{
    const __m256 centre = _mm256_set1_ps (centreTap);

    convolveHalfBand (evenHistory, span, taps, numTaps, numSamples,
                      [&] (__m256 sums, int first, int count)
                      {
                          // The centre-tap product is added last, after the outer-tap sum, as in
                          // the scalar sequence.
                          const __m256 odd = _mm256_mul_ps (_mm256_loadu_ps (oddHistory + first), centre);
                          storePartial (_mm256_add_ps (sums, odd), out + first, count);
                      });
}

#endif
