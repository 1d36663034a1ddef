#include "chart/chart_draw.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "chart/cursor.h"
#include "chart/layout.h"
#include "platform/core/reslib.h"

namespace {

constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr COLORREF kFrame = RGB(255, 255, 255);
constexpr COLORREF kGridDot = RGB(150, 150, 150);
constexpr COLORREF kLabel = RGB(255, 255, 255);

const float* ChannelRow(const CRecordingStore& store, int c) {
    return &store.m_reading[static_cast<long>(c) * kMaxSamples];
}

// Pixel columns shared by all channels: column i holds samples start[i] … start[i+1]−1, at x[i].
struct PixelColumns {
    std::vector<int> start;
    std::vector<int> x;
    int Count() const { return static_cast<int>(x.size()); }
};

PixelColumns ColumnsOf(const CChartState& state, const CRecordingStore& store,
                       const CVisibleRange& range) {
    PixelColumns columns;
    const std::int32_t* t = store.m_sampleTime.data();
    const int first = range.first, last = range.last;
    bool ordered = true;
    for (int k = first; k < last; ++k)
        ordered &= t[k] <= t[k + 1];
    if (!ordered) { // x of every sample
        int previous = 0;
        for (int k = first; k <= last; ++k) {
            const int x = TimeToX(state, t[k]);
            if (k == first || x != previous) {
                columns.start.push_back(k);
                columns.x.push_back(x);
            }
            previous = x;
        }
        columns.start.push_back(last + 1);
        return columns;
    }
    // Times in order give x in order, so a column ends where x first changes: found by search,
    // starting from the width of the column before.
    auto same = [&](int k, int x) { return k <= last && TimeToX(state, t[k]) == x; };
    int width = 1;
    for (int k = first; k <= last;) {
        const int x = TimeToX(state, t[k]);
        columns.start.push_back(k);
        columns.x.push_back(x);
        int lo = k, hi = last + 1; // sample lo lies in the column, hi beyond it
        if (width > 1) {
            const int guess = std::min(k + width - 1, last);
            if (same(guess, x)) {
                lo = guess;
            } else {
                hi = guess;
                if (guess - 1 > k && same(guess - 1, x))
                    lo = guess - 1;
            }
        }
        for (int step = 1; lo + step < hi; step *= 2) {
            if (!same(lo + step, x)) {
                hi = lo + step;
                break;
            }
            lo += step;
        }
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            (same(mid, x) ? lo : hi) = mid;
        }
        width = hi - k;
        k = hi;
    }
    columns.start.push_back(last + 1);
    return columns;
}

// One channel's columns, read in one pass: per column its first and last reading, the highest
// and lowest of all but the last, and the one before the last (the first in a column of one),
// then the rows of these five; and whether every reading of the column is drawable (the five
// matter only then).
constexpr int kSummaryValues = 5;
struct ColumnSummary {
    std::vector<float> values; // first, last, highest, lowest, before last
    std::vector<int> rows;
    std::vector<unsigned char> clean;
};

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

void SummarisePlain(const float* v, const PixelColumns& columns, ColumnSummary& summary) {
    const int n = columns.Count();
    for (int i = 0; i < n; ++i) {
        const int a = columns.start[AsIndex(i)], b = columns.start[AsIndex(i + 1)];
        float lo, hi;
        const bool ok = ScanColumnPlain(v, a, b - 1, lo, hi);
        float* out = &summary.values[AsIndex(kSummaryValues * i)];
        out[0] = v[a];
        out[1] = v[b - 1];
        out[2] = hi;
        out[3] = lo;
        out[4] = v[std::max(a, b - 2)];
        summary.clean[AsIndex(i)] = ok && IsDrawable(v[b - 1]);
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
__attribute__((target("avx2"))) void SummariseAvx2(const float* v, const PixelColumns& columns,
                                                   ColumnSummary& summary) {
    const int n = columns.Count();
    for (int i = 0; i < n; ++i) {
        const int a = columns.start[AsIndex(i)], b = columns.start[AsIndex(i + 1)], end = b - 1;
        float* out = &summary.values[AsIndex(kSummaryValues * i)];
        out[0] = v[a];
        out[1] = v[end];
        out[4] = v[std::max(a, end - 1)];
        if (end - a < 8) {
            float lo, hi;
            const bool ok = ScanColumnPlain(v, a, end, lo, hi);
            out[2] = hi;
            out[3] = lo;
            summary.clean[AsIndex(i)] = ok && IsDrawable(v[end]);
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
        summary.clean[AsIndex(i)] =
            noNaN && lo >= kDrawableLow && hi <= kDrawableHigh && IsDrawable(v[end]);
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

const bool g_haveAvx2 = __builtin_cpu_supports("avx2");
#endif

std::atomic<bool> g_plainScan{false};

void Summarise(const float* v, const PixelColumns& columns, const CTempWindow& window,
               ColumnSummary& summary) {
    const int n = columns.Count();
    const int values = kSummaryValues * n;
    summary.values.resize(static_cast<std::size_t>(values));
    summary.rows.resize(static_cast<std::size_t>(values));
    summary.clean.resize(static_cast<std::size_t>(n));
#if defined(QMX_CHART_AVX2)
    if (g_haveAvx2 && !g_plainScan.load(std::memory_order_relaxed)) {
        SummariseAvx2(v, columns, summary);
        RowsAvx2(window, summary.values.data(), summary.rows.data(), values);
        return;
    }
#endif
    SummarisePlain(v, columns, summary);
    RowsPlain(window, summary.values.data(), summary.rows.data(), values);
}

// Every segment k → k+1 whose two readings are drawable, each through MoveTo/LineTo.
void DrawChannelEverySegment(CDC& dc, const CChartState& state, const CRecordingStore& store,
                             const CVisibleRange& range, const CTempWindow& window,
                             const float* v) {
    for (int k = range.first; k < range.last; ++k) {
        if (!IsDrawable(v[k]))
            continue;
        dc.MoveTo(TimeToX(state, store.m_sampleTime[k]), ReadingToY(window, v[k]));
        if (IsDrawable(v[k + 1]))
            dc.LineTo(TimeToX(state, store.m_sampleTime[k + 1]), ReadingToY(window, v[k + 1]));
    }
}

// Lines for one PolyPolyline call, as pairs of points; the buffer is kept from one drawing to
// the next and only grows.
struct Lines {
    std::vector<CPoint> points;
    std::size_t size = 0; // points in use

    // Room for n more lines after the first `used` points; the points may move.
    void Grow(std::size_t used, std::size_t n) {
        size = used;
        if (size + 2 * n > points.size())
            points.resize(std::max(2 * points.size(), size + 2 * n));
    }
    void Draw(CDC& dc, std::vector<DWORD>& counts) const {
        const std::size_t lines = size / 2;
        if (lines == 0)
            return;
        if (counts.size() < lines)
            counts.assign(lines, 2);
        dc.PolyPolyline(points.data(), counts.data(), static_cast<int>(lines));
    }
};

// The steps of one channel's reduction keep their state in registers only when inlined.
#if defined(__GNUC__)
#define QMX_INLINE __attribute__((always_inline))
#else
#define QMX_INLINE
#endif

// One channel by pixel columns. Within a column a run's segments are vertical, and what they
// cover is the span from the lowest to the highest point, except the run's last point when the
// path reaches it only at its end (it lies beyond every earlier point). A segment into the next
// column puts its first half of rows in its own column and the rest in the next, as the line
// rule does; one further away is drawn as it is. The rows one column receives mostly touch or
// overlap and go out as one vertical line. So the pixels are exactly those of every segment.
void ReduceChannel(const float* v, const CTempWindow& window, const PixelColumns& columns,
                   const ColumnSummary& summary, Lines& lines) {
    auto Y = [&window](float value) QMX_INLINE { return ReadingToY(window, value); };
    lines.Grow(0, 4);
    CPoint* out = lines.points.data();
    CPoint* end = out + lines.points.size();
    // Room for n more lines.
    auto room = [&](std::size_t n) QMX_INLINE {
        if (out + 2 * n > end) {
            lines.Grow(static_cast<std::size_t>(out - lines.points.data()), n);
            out = lines.points.data() + lines.size;
            end = lines.points.data() + lines.points.size();
        }
    };

    // Rows of one column held back while more rows of it may join them.
    bool holding = false;
    int heldX = 0, heldTop = 0, heldBottom = 0;
    auto flush = [&]() QMX_INLINE {
        if (holding) {
            out[0] = CPoint{heldX, heldTop};
            out[1] = CPoint{heldX, heldBottom + 1};
            out += 2;
        }
        holding = false;
    };
    // Rows ya … yb (either way round) of column x.
    auto rows = [&](int x, int ya, int yb) QMX_INLINE {
        const int top = std::min(ya, yb), bottom = std::max(ya, yb);
        if (holding && heldX == x && top <= heldBottom + 1 && bottom + 1 >= heldTop) {
            heldTop = std::min(heldTop, top);
            heldBottom = std::max(heldBottom, bottom);
            return;
        }
        flush();
        holding = true;
        heldX = x;
        heldTop = top;
        heldBottom = bottom;
    };
    // The pixels of the line from (x0, y0) up to, not including, (x1, y1).
    auto segment = [&](int x0, int y0, int x1, int y1) QMX_INLINE {
        if (static_cast<long long>(x0) + 1 != x1) {
            out[0] = CPoint{x0, y0};
            out[1] = CPoint{x1, y1};
            out += 2;
            return;
        }
        const int n = y1 > y0 ? y1 - y0 : y0 - y1;
        if (n <= 1) { // one step along x: its first pixel only
            rows(x0, y0, y0);
            return;
        }
        // Step i of n lands on x0 + round(i / n), halves rounded up: the first ⌈n/2⌉ rows stay.
        const int dir = y1 > y0 ? 1 : -1;
        const int stay = (n + 1) / 2;
        rows(x0, y0, y0 + dir * (stay - 1));
        rows(x1, y0 + dir * stay, y0 + dir * (n - 1));
    };

    bool havePrevious = false;
    int previousIndex = 0, previousX = 0, previousY = 0;
    // Samples s … e−1, all drawable, in column x, the first and last on rows yFirst and yLast;
    // top, bottom and yBeforeLast, when known, are the rows of the highest and lowest of
    // s … e−2 and of e−2.
    auto piece = [&](int s, int e, int x, int yFirst, int yLast, int top, int bottom,
                     int yBeforeLast, bool known) QMX_INLINE {
        room(3); // the segment from the previous piece, the span, and rows held back
        if (havePrevious && previousIndex == s - 1)
            segment(previousX, previousY, x, yFirst);
        if (e - s >= 2) {
            bool haveEarlier = true;
            // A last point strictly inside the earlier span leaves it whole; otherwise points
            // equal to the last one at the run's tail add nothing and must not count.
            if (!known || !(top < yLast && yLast < bottom)) {
                int j = e - 2;
                if (!known || yBeforeLast == yLast) {
                    if (known)
                        --j;
                    while (j >= s && Y(v[j]) == yLast)
                        --j;
                }
                haveEarlier = j >= s;
                if (haveEarlier && (!known || j != e - 2)) {
                    float lo = v[s], hi = v[s];
                    for (int k = s + 1; k <= j; ++k) {
                        lo = v[k] < lo ? v[k] : lo;
                        hi = v[k] > hi ? v[k] : hi;
                    }
                    top = Y(hi);
                    bottom = Y(lo);
                }
            }
            if (haveEarlier) // the earlier span, stretched toward the last point but not onto it
                rows(x, std::min(top, yLast + 1), std::max(bottom, yLast - 1));
        }
        havePrevious = true;
        previousIndex = e - 1;
        previousX = x;
        previousY = yLast;
    };

    for (int i = 0; i < columns.Count(); ++i) {
        const int a = columns.start[AsIndex(i)], b = columns.start[AsIndex(i + 1)],
                  x = columns.x[AsIndex(i)];
        if (summary.clean[AsIndex(i)]) {
            const int* r = &summary.rows[AsIndex(kSummaryValues * i)];
            piece(a, b, x, r[0], r[1], r[2], r[3], r[4], true);
        } else {
            for (int k = a; k < b;) {
                while (k < b && !IsDrawable(v[k]))
                    ++k;
                const int start = k;
                while (k < b && IsDrawable(v[k]))
                    ++k;
                if (k > start)
                    piece(start, k, x, Y(v[start]), Y(v[k - 1]), 0, 0, 0, false);
            }
        }
    }
    room(1);
    flush();
    lines.size = static_cast<std::size_t>(out - lines.points.data());
}

// Buffers kept from one drawing to the next on the drawing thread: the lines of the channels
// the helper reduces, the drawing thread's own lines, the line counts, and a summary for each
// of the two threads.
struct CurveBuffers {
    std::vector<Lines> lines;
    Lines own;
    std::vector<DWORD> counts;
    ColumnSummary summaries[2];
};

// The curves of one chart by pixel columns. Each shown channel becomes its list of lines, a
// function of the store alone. The drawing thread reduces channels from the first on and draws
// each at once; a helper thread reduces channels from the last on into buffers, which the
// drawing thread draws when it gets there. They meet somewhere; channels are drawn in order,
// so the picture does not depend on who reduced what. The store is not written while the
// drawing thread is in here.
class ColumnCurves {
public:
    ColumnCurves(const CChartState& state, const CRecordingStore& store, const CVisibleRange& range,
                 int height)
        : m_store(store), m_buffers(std::exchange(Spare(), CurveBuffers{})) {
        if (range.last <= range.first)
            return;
        m_columns = ColumnsOf(state, store, range);
        const int channels = ChartChannelCount();
        for (int c = 0; c < channels; ++c) {
            if (store.m_channelShown[c])
                m_channels.push_back(Channel{c, TempWindowOf(state, c, height)});
        }
        m_count = m_back = static_cast<int>(m_channels.size());
        if (m_buffers.lines.size() < m_channels.size())
            m_buffers.lines.resize(m_channels.size());
        m_status = std::make_unique<std::atomic<int>[]>(m_channels.size());
        if (m_count >= 2) {
            try {
                m_helper = std::thread([this] { Help(); });
            } catch (const std::system_error&) {
                // No second thread: the drawing thread reduces every channel itself.
            }
        }
    }

    ~ColumnCurves() {
        {
            std::lock_guard<std::mutex> lock(m_claims);
            m_front = m_count;
        }
        if (m_helper.joinable())
            m_helper.join();
        Spare() = std::move(m_buffers);
    }

    ColumnCurves(const ColumnCurves&) = delete;
    ColumnCurves& operator=(const ColumnCurves&) = delete;

    void Draw(CDC& dc) {
        for (int i = 0; i < m_count; ++i) {
            bool mine;
            {
                std::lock_guard<std::mutex> lock(m_claims);
                mine = i < m_back;
                if (mine)
                    m_front = i + 1;
            }
            const Lines* lines = &m_buffers.own;
            if (mine) {
                Reduce(i, m_buffers.summaries[0], m_buffers.own);
            } else {
                m_status[AsIndex(i)].wait(kPending, std::memory_order_acquire);
                if (m_status[AsIndex(i)].load(std::memory_order_acquire) == kReady)
                    lines = &m_buffers.lines[AsIndex(i)];
                else // the helper ran out of memory
                    Reduce(i, m_buffers.summaries[0], m_buffers.own);
            }
            CPen pen(PS_SOLID, 1, m_store.m_channelColor[m_channels[AsIndex(i)].c]);
            CPen* previous = dc.SelectObject(&pen);
            lines->Draw(dc, m_buffers.counts);
            dc.SelectObject(previous);
        }
    }

private:
    static constexpr int kPending = 0, kReady = 1, kFailed = 2;
    // Points the helper may hold in its buffers before it leaves the rest to the drawing
    // thread, which needs none: curves of ordinary recordings need a small part of it.
    static constexpr std::size_t kHelperPoints = std::size_t{1} << 20;

    struct Channel {
        int c;
        CTempWindow window;
    };

    static CurveBuffers& Spare() {
        thread_local CurveBuffers spare;
        return spare;
    }

    void Reduce(int i, ColumnSummary& summary, Lines& lines) {
        const float* v = ChannelRow(m_store, m_channels[AsIndex(i)].c);
        Summarise(v, m_columns, m_channels[AsIndex(i)].window, summary);
        ReduceChannel(v, m_channels[AsIndex(i)].window, m_columns, summary, lines);
    }

    void Help() {
        std::size_t held = 0;
        for (;;) {
            int j;
            {
                std::lock_guard<std::mutex> lock(m_claims);
                if (m_back <= m_front || held > kHelperPoints)
                    return;
                j = --m_back;
            }
            int status = kReady;
            try {
                Reduce(j, m_buffers.summaries[1], m_buffers.lines[AsIndex(j)]);
                held += m_buffers.lines[AsIndex(j)].size;
            } catch (...) {
                status = kFailed;
            }
            m_status[AsIndex(j)].store(status, std::memory_order_release);
            m_status[AsIndex(j)].notify_one();
            if (status == kFailed)
                return;
        }
    }

    const CRecordingStore& m_store;
    CurveBuffers m_buffers;
    PixelColumns m_columns;
    std::vector<Channel> m_channels;
    int m_count = 0;
    std::unique_ptr<std::atomic<int>[]> m_status;
    std::mutex m_claims;
    int m_front = 0; // channels below are the drawing thread's
    int m_back = 0;  // channels from here on are the helper's
    std::thread m_helper;
};

} // namespace

void UsePlainColumnScan(bool plain) { g_plainScan = plain; }

int ChartChannelCount() {
    return kChannelsPerGroup * std::clamp<int>(g_groupCount.load(), 1, kMaxGroups);
}

void EnsureLabelFont(CChartState& state, const char* face) {
    if (!state.m_labelFont.IsCreated())
        state.m_labelFont.CreatePointFont(state.m_clientWidth / 7, face);
}

void DrawAxesAndGrid(CDC& dc, const CChartState& state, int height) {
    const float ux = state.m_unitX, uy = state.m_unitY;
    const int h = height;
    dc.MoveTo(GridX(ux, 2), GridY(h, uy, 22));
    dc.LineTo(GridX(ux, 2), GridY(h, uy, 2));
    dc.LineTo(GridX(ux, 22), GridY(h, uy, 2));

    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    dc.SetTextColor(kLabel);

    const int left = GridX(ux, 2), right = GridX(ux, 22);
    for (int j = 4; j <= 22; j += 2) {
        const int y = GridY(h, uy, static_cast<float>(j));
        dc.MoveTo(left, y);
        dc.LineTo(GridX(ux, 2.2f), y);
        for (int x = left; x < right; x += 10)
            dc.SetPixel(x, y, kGridDot);
    }
    const int top = GridY(h, uy, 22), bottom = GridY(h, uy, 2);
    for (int i = 4; i <= 22; i += 2) {
        const int x = GridX(ux, static_cast<float>(i));
        dc.MoveTo(x, bottom);
        dc.LineTo(x, GridY(h, uy, 2.2f));
        for (int y = top; y < bottom; y += 10)
            dc.SetPixel(x, y, kGridDot);
    }
}

void DrawLabels(CDC& dc, const CChartState& state, int height) {
    CFont* previous = nullptr;
    if (state.m_labelFont.IsCreated())
        previous = dc.SelectObject(const_cast<CFont*>(&state.m_labelFont));
    const std::string unitText = LoadResString(TimeUnitStringId(state.m_timeUnit));
    for (const CChartLabel& label : ChartLabels(state, unitText))
        dc.TextOut(GridX(state.m_unitX, label.i), GridY(height, state.m_unitY, label.j),
                   label.text);
    if (previous)
        dc.SelectObject(previous);
}

void DrawCurves(CDC& dc, const CChartState& state, const CRecordingStore& store,
                const CVisibleRange& range, int height, CurveDrawing curves) {
    if (range.last <= range.first)
        return;
    if (curves == CurveDrawing::PerColumn) {
        ColumnCurves(state, store, range, height).Draw(dc);
        return;
    }
    const int channels = ChartChannelCount();
    for (int c = 0; c < channels; ++c) {
        if (!store.m_channelShown[c])
            continue;
        CPen pen(PS_SOLID, 1, store.m_channelColor[c]);
        CPen* previous = dc.SelectObject(&pen);
        DrawChannelEverySegment(dc, state, store, range, TempWindowOf(state, c, height),
                                ChannelRow(store, c));
        dc.SelectObject(previous);
    }
}

void DrawCursorLine(CDC& dc, const CChartState& state, int viewX, int height) {
    const int x = viewX - state.m_chartRect.left;
    const int old = dc.SetROP2(R2_NOT);
    dc.MoveTo(x, GridY(height, state.m_unitY, 22));
    dc.LineTo(x, GridY(height, state.m_unitY, 2));
    dc.SetROP2(old);
}

void DrawChart(CDC& dc, CChartState& state, const CRecordingStore& store, CurveDrawing curves) {
    const int width = state.m_chartRect.Width(), height = state.m_chartRect.Height();
    RecomputeUnits(state);
    state.m_timeEnd = TimeEnd(state);
    const CVisibleRange range = VisibleRange(store, state.m_timeOffset, state.m_timeEnd);
    // Reducing the curves starts at once and goes on beside the background, axes and labels.
    std::optional<ColumnCurves> columnCurves;
    if (curves == CurveDrawing::PerColumn)
        columnCurves.emplace(state, store, range, height);

    CBrush background(kBackground);
    const CRect all(0, 0, width, height);
    dc.FillRect(&all, &background);

    CPen frame(PS_SOLID, 1, kFrame);
    CPen* previous = dc.SelectObject(&frame);
    DrawAxesAndGrid(dc, state, height);
    DrawLabels(dc, state, height);

    if (columnCurves)
        columnCurves->Draw(dc);
    else
        DrawCurves(dc, state, store, range, height, curves);

    if (SettleCursor(state, store))
        DrawCursorLine(dc, state, state.m_cursorX, height);
    dc.SelectObject(previous);
}

bool RedrawChart(CDC& windowDc, int width, int height, CChartState& state,
                 const CRecordingStore& store, CurveDrawing curves) {
    if (width <= 0 || height <= 0)
        return false;
    CDC memory;
    memory.CreateCompatibleDC(&windowDc);
    // The bitmap of the last redraw on this thread serves again at the same size: making one
    // clears it to black, and DrawChart paints it black once more anyway.
    thread_local CBitmap bitmap;
    if (bitmap.Width() != width || bitmap.Height() != height) {
        bitmap.DeleteObject();
        if (!bitmap.CreateCompatibleBitmap(&windowDc, width, height))
            return false;
    }
    CBitmap* previous = memory.SelectObject(&bitmap);
    // The window's present picture shows where the chart does not cover the bitmap.
    if (width > state.m_chartRect.Width() || height > state.m_chartRect.Height())
        memory.BitBlt(0, 0, width, height, &windowDc, 0, 0, SRCCOPY);
    DrawChart(memory, state, store, curves);
    windowDc.BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(previous);
    memory.DeleteDC();
    return true;
}
