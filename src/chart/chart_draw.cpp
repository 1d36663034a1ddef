#include "chart/chart_draw.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// Extremes of v[a] … v[end−1] (v[a] alone when end ≤ a + 1), and whether all of them are
// drawable. NaN is never drawable, so the extremes matter only when the answer is true.
bool ScanColumn(const float* v, int a, int end, float& lo, float& hi) {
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

// One channel by pixel columns. Within a column a run's segments are vertical, and what they
// cover is the span from the lowest to the highest point, except the run's last point when the
// path reaches it only at its end (it lies beyond every earlier point). The segments between
// columns are drawn as they are. So the pixels are exactly those of every segment.
class ColumnReducer {
public:
    ColumnReducer(CDC& dc, const CTempWindow& window, const float* v)
        : m_dc(dc), m_window(window), m_v(v) {}

    void Column(int a, int b, int x) {
        // The common case, every reading drawable, in one pass that also gives the extremes of
        // all but the last point.
        float lo, hi;
        if (ScanColumn(m_v, a, b - 1, lo, hi) && IsDrawable(m_v[b - 1])) {
            Piece(a, b, x, lo, hi);
            return;
        }
        for (int k = a; k < b;) {
            while (k < b && !IsDrawable(m_v[k]))
                ++k;
            const int start = k;
            while (k < b && IsDrawable(m_v[k]))
                ++k;
            if (k > start)
                Piece(start, k, x, 0.0f, 0.0f, false);
        }
    }

private:
    int Y(float v) const { return ReadingToY(m_window, v); }

    // Samples s … e−1, all drawable, in column x; lo and hi, when known, are the extremes of
    // s … e−2.
    void Piece(int s, int e, int x, float lo, float hi, bool known = true) {
        const int yFirst = Y(m_v[s]);
        if (m_havePrevious && m_previousIndex == s - 1) {
            m_dc.MoveTo(m_previousX, m_previousY);
            m_dc.LineTo(x, yFirst);
        }
        int yLast = yFirst;
        if (e - s >= 2) {
            yLast = Y(m_v[e - 1]);
            int top = 0, bottom = 0; // y of the highest and lowest earlier point
            if (known) {
                top = Y(hi);
                bottom = Y(lo);
            }
            bool haveEarlier = true;
            // A last point strictly inside the earlier span leaves it whole; otherwise points
            // equal to the last one at the run's tail add nothing and must not count.
            if (!known || !(top < yLast && yLast < bottom)) {
                int j = e - 2;
                while (j >= s && Y(m_v[j]) == yLast)
                    --j;
                haveEarlier = j >= s;
                if (haveEarlier && (!known || j != e - 2)) {
                    lo = hi = m_v[s];
                    for (int k = s + 1; k <= j; ++k) {
                        const float v = m_v[k];
                        lo = v < lo ? v : lo;
                        hi = v > hi ? v : hi;
                    }
                    top = Y(hi);
                    bottom = Y(lo);
                }
            }
            if (haveEarlier) {
                if (yLast > bottom) {
                    m_dc.MoveTo(x, top);
                    m_dc.LineTo(x, yLast);
                } else if (yLast < top) {
                    m_dc.MoveTo(x, bottom);
                    m_dc.LineTo(x, yLast);
                } else {
                    m_dc.MoveTo(x, top);
                    m_dc.LineTo(x, bottom + 1);
                }
            }
        }
        m_havePrevious = true;
        m_previousIndex = e - 1;
        m_previousX = x;
        m_previousY = yLast;
    }

    CDC& m_dc;
    const CTempWindow& m_window;
    const float* m_v;
    bool m_havePrevious = false;
    int m_previousIndex = 0;
    int m_previousX = 0;
    int m_previousY = 0;
};

} // namespace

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
    // Pixel columns are shared by all channels: runs of samples with one x.
    std::vector<int> xs;
    std::vector<int> columnStarts;
    if (curves == CurveDrawing::PerColumn) {
        xs.resize(static_cast<std::size_t>(range.last - range.first + 1));
        for (int k = range.first; k <= range.last; ++k) {
            xs[k - range.first] = TimeToX(state, store.m_sampleTime[k]);
            if (k == range.first || xs[k - range.first] != xs[k - range.first - 1])
                columnStarts.push_back(k);
        }
        columnStarts.push_back(range.last + 1);
    }
    const int channels = ChartChannelCount();
    for (int c = 0; c < channels; ++c) {
        if (!store.m_channelShown[c])
            continue;
        CPen pen(PS_SOLID, 1, store.m_channelColor[c]);
        CPen* previous = dc.SelectObject(&pen);
        const CTempWindow window = TempWindowOf(state, c, height);
        const float* v = ChannelRow(store, c);
        if (curves == CurveDrawing::EverySegment) {
            DrawChannelEverySegment(dc, state, store, range, window, v);
        } else {
            ColumnReducer reducer(dc, window, v);
            for (std::size_t i = 0; i + 1 < columnStarts.size(); ++i) {
                const int a = columnStarts[i];
                reducer.Column(a, columnStarts[i + 1], xs[a - range.first]);
            }
        }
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
    CBrush background(kBackground);
    const CRect all(0, 0, width, height);
    dc.FillRect(&all, &background);

    CPen frame(PS_SOLID, 1, kFrame);
    CPen* previous = dc.SelectObject(&frame);
    RecomputeUnits(state);
    DrawAxesAndGrid(dc, state, height);

    state.m_timeEnd = TimeEnd(state);
    DrawLabels(dc, state, height);

    const CVisibleRange range = VisibleRange(store, state.m_timeOffset, state.m_timeEnd);
    DrawCurves(dc, state, store, range, height, curves);

    DrawCursorLine(dc, state, state.m_cursorX, height);
    MoveCursorToSample(state, store, CursorTimeFromX(state, state.m_cursorX));
    dc.SelectObject(previous);
}

bool RedrawChart(CDC& windowDc, int width, int height, CChartState& state,
                 const CRecordingStore& store, CurveDrawing curves) {
    if (width <= 0 || height <= 0)
        return false;
    CDC memory;
    memory.CreateCompatibleDC(&windowDc);
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&windowDc, width, height))
        return false;
    CBitmap* previous = memory.SelectObject(&bitmap);
    memory.BitBlt(0, 0, width, height, &windowDc, 0, 0, SRCCOPY);
    DrawChart(memory, state, store, curves);
    windowDc.BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(previous);
    bitmap.DeleteObject();
    memory.DeleteDC();
    return true;
}
