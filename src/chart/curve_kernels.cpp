// The scan kernels of the curve reduction: plain (SSE2 where the compiler targets it) and AVX2,
// the same results either way. The AVX2 ones are compiled for that instruction set alone and run
// only where the processor has it.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "chart/curve_reduction.h"

namespace {

// Extremes of v[a] … v[end−1] (v[a] alone when end ≤ a + 1), and whether all of them are
// drawable. NaN is never drawable, so the extremes matter only when the answer is true.
bool ScanColumnPlain(const float* v, int a, int end, float& lo, float& hi) {
    lo = hi = v[a];
    int k = a;
    bool ok = true;
#if defined(__SSE2__)
    if (end - a >= 8) {
        // Two accumulators of four, so the min and max chains overlap.
        const __m128 low = _mm_set1_ps(kDrawableLow), high = _mm_set1_ps(kDrawableHigh);
        __m128 lo0 = _mm_set1_ps(v[a]), hi0 = lo0, lo1 = lo0, hi1 = lo0;
        __m128 good0 = _mm_castsi128_ps(_mm_set1_epi32(-1)), good1 = good0;
        for (; k + 8 <= end; k += 8) {
            const __m128 x0 = _mm_loadu_ps(v + k), x1 = _mm_loadu_ps(v + k + 4);
            lo0 = _mm_min_ps(lo0, x0);
            hi0 = _mm_max_ps(hi0, x0);
            lo1 = _mm_min_ps(lo1, x1);
            hi1 = _mm_max_ps(hi1, x1);
            good0 = _mm_and_ps(good0, _mm_and_ps(_mm_cmpge_ps(x0, low), _mm_cmple_ps(x0, high)));
            good1 = _mm_and_ps(good1, _mm_and_ps(_mm_cmpge_ps(x1, low), _mm_cmple_ps(x1, high)));
        }
        ok = _mm_movemask_ps(_mm_and_ps(good0, good1)) == 0xF;
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, _mm_min_ps(lo0, lo1));
        _mm_store_ps(h, _mm_max_ps(hi0, hi1));
        lo = std::min({l[0], l[1], l[2], l[3]});
        hi = std::max({h[0], h[1], h[2], h[3]});
    }
#endif
    for (; k < end; ++k) {
        const float x = v[k];
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
        ok = ok && IsDrawable(x);
    }
    return ok && IsDrawable(v[a]);
}

void SummarisePlain(const float* v, const CPixelColumns& columns, CColumnSummary& summary) {
    const int n = columns.Count();
    const int* start = columns.start.data();
    unsigned char* clean = summary.clean.data();
    for (int i = 0; i < n; ++i) {
        const int a = start[i], b = start[i + 1];
        float lo, hi;
        const bool ok = ScanColumnPlain(v, a, b - 1, lo, hi);
        float* out = summary.values.data() + kSummaryValues * i;
        out[0] = v[a];
        out[1] = v[b - 1];
        out[2] = hi;
        out[3] = lo;
        out[4] = v[std::max(a, b - 2)];
        clean[i] = ok && IsDrawable(v[b - 1]);
    }
}

void RowsPlain(const CTempWindow& window, const float* values, int* rows, int n) {
    for (int i = 0; i < n; ++i)
        rows[i] = ReadingToY(window, values[i]);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QMX_CHART_AVX2 1

// SummarisePlain eight lanes wide. All readings of a column are drawable exactly when the lowest
// and highest are and none is NaN; a NaN makes the running sum NaN for good, while min and max
// may drop it. A column's last, partial block is read again from its end: extremes do not mind.
__attribute__((target("avx2"))) void SummariseAvx2(const float* v, const CPixelColumns& columns,
                                                   CColumnSummary& summary) {
    const int n = columns.Count();
    const int* start = columns.start.data();
    unsigned char* clean = summary.clean.data();
    for (int i = 0; i < n; ++i) {
        const int a = start[i], b = start[i + 1], end = b - 1;
        float* out = summary.values.data() + kSummaryValues * i;
        out[0] = v[a];
        out[1] = v[end];
        out[4] = v[std::max(a, end - 1)];
        if (end - a < 8) {
            float lo, hi;
            const bool ok = ScanColumnPlain(v, a, end, lo, hi);
            out[2] = hi;
            out[3] = lo;
            clean[i] = ok && IsDrawable(v[end]);
            continue;
        }
        __m256 lo0 = _mm256_loadu_ps(v + a), hi0 = lo0, sum0 = lo0;
        __m256 lo1 = lo0, hi1 = lo0, sum1 = _mm256_setzero_ps();
        int k = a + 8;
        for (; k + 16 <= end; k += 16) {
            const __m256 x0 = _mm256_loadu_ps(v + k), x1 = _mm256_loadu_ps(v + k + 8);
            lo0 = _mm256_min_ps(lo0, x0);
            hi0 = _mm256_max_ps(hi0, x0);
            sum0 = _mm256_add_ps(sum0, x0);
            lo1 = _mm256_min_ps(lo1, x1);
            hi1 = _mm256_max_ps(hi1, x1);
            sum1 = _mm256_add_ps(sum1, x1);
        }
        if (k + 8 <= end) {
            const __m256 x = _mm256_loadu_ps(v + k);
            lo0 = _mm256_min_ps(lo0, x);
            hi0 = _mm256_max_ps(hi0, x);
            sum0 = _mm256_add_ps(sum0, x);
            k += 8;
        }
        if (k < end) {
            const __m256 x = _mm256_loadu_ps(v + end - 8);
            lo1 = _mm256_min_ps(lo1, x);
            hi1 = _mm256_max_ps(hi1, x);
            sum1 = _mm256_add_ps(sum1, x);
        }
        const __m256 lo8 = _mm256_min_ps(lo0, lo1), hi8 = _mm256_max_ps(hi0, hi1);
        __m128 l = _mm_min_ps(_mm256_castps256_ps128(lo8), _mm256_extractf128_ps(lo8, 1));
        __m128 h = _mm_max_ps(_mm256_castps256_ps128(hi8), _mm256_extractf128_ps(hi8, 1));
        l = _mm_min_ps(l, _mm_movehl_ps(l, l));
        h = _mm_max_ps(h, _mm_movehl_ps(h, h));
        l = _mm_min_ss(l, _mm_shuffle_ps(l, l, 1));
        h = _mm_max_ss(h, _mm_shuffle_ps(h, h, 1));
        const float lo = _mm_cvtss_f32(l), hi = _mm_cvtss_f32(h);
        out[2] = hi;
        out[3] = lo;
        const __m256 sum = _mm256_add_ps(sum0, sum1);
        const bool noNaN = _mm256_movemask_ps(_mm256_cmp_ps(sum, sum, _CMP_UNORD_Q)) == 0;
        clean[i] = noNaN && lo >= kDrawableLow && hi <= kDrawableHigh && IsDrawable(v[end]);
    }
}

// RowsPlain eight at a time, step for step as ReadingToY: clamp to the window, scale, truncate
// as TruncToPixel does (NaN to 0, far values to the bound), clamp to the plot.
__attribute__((target("avx2"))) void RowsAvx2(const CTempWindow& w, const float* values, int* rows,
                                              int n) {
    const __m256 lower = _mm256_set1_ps(w.lower), upper = _mm256_set1_ps(w.upper);
    const __m256 range = _mm256_set1_ps(w.range), scale = _mm256_set1_ps(20.0f * w.unitY);
    const __m256 bound = _mm256_set1_ps(1.0e9f), lowBound = _mm256_set1_ps(-1.0e9f);
    const __m256i intBound = _mm256_set1_epi32(1000000000);
    const __m256i intLowBound = _mm256_set1_epi32(-1000000000);
    const __m256i base = _mm256_set1_epi32(w.height - TruncToPixel(2.0f * w.unitY));
    const __m256i top = _mm256_set1_epi32(w.yTop), bottom = _mm256_set1_epi32(w.yBottom);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(values + i);
        __m256 c = _mm256_blendv_ps(v, upper, _mm256_cmp_ps(upper, v, _CMP_LT_OQ));
        c = _mm256_blendv_ps(c, lower, _mm256_cmp_ps(v, lower, _CMP_LT_OQ));
        const __m256 t = _mm256_div_ps(_mm256_mul_ps(scale, _mm256_sub_ps(c, lower)), range);
        const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(t, bound, _CMP_GT_OQ));
        const __m256i nan = _mm256_castps_si256(_mm256_cmp_ps(t, t, _CMP_UNORD_Q));
        const __m256i notAbove = _mm256_castps_si256(_mm256_cmp_ps(t, lowBound, _CMP_NGT_UQ));
        __m256i p = _mm256_blendv_epi8(_mm256_cvttps_epi32(t), intBound, above);
        const __m256i far = _mm256_blendv_epi8(intLowBound, _mm256_setzero_si256(), nan);
        p = _mm256_blendv_epi8(p, far, notAbove);
        const __m256i y = _mm256_sub_epi32(base, p);
        __m256i r = _mm256_blendv_epi8(y, bottom, _mm256_cmpgt_epi32(y, bottom));
        r = _mm256_blendv_epi8(r, top, _mm256_cmpgt_epi32(top, y));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows + i), r);
    }
    RowsPlain(w, values + i, rows + i, n - i);
}

#endif

} // namespace

const CCurveKernels& PlainCurveKernels() {
    static const CCurveKernels plain{SummarisePlain, RowsPlain};
    return plain;
}

const CCurveKernels& FastestCurveKernels() {
#if defined(QMX_CHART_AVX2)
    static const CCurveKernels avx2{SummariseAvx2, RowsAvx2};
    static const bool haveAvx2 = __builtin_cpu_supports("avx2");
    if (haveAvx2)
        return avx2;
#endif
    return PlainCurveKernels();
}
