#include "chart/curve_reduction.h"

#include <algorithm>

// The steps of one channel's reduction keep their state in registers only when inlined.
#if defined(__GNUC__)
#define QMX_INLINE inline __attribute__((always_inline))
#else
#define QMX_INLINE inline
#endif

namespace {

std::size_t Index(int i) { return static_cast<std::size_t>(i); }

// Times out of order: a column starts wherever x changes from one sample to the next.
CPixelColumns ColumnsOfEverySample(const CChartState& state, const std::int32_t* t,
                                   const CVisibleRange& range) {
    CPixelColumns columns;
    int previous = 0;
    for (int k = range.first; k <= range.last; ++k) {
        const int x = TimeToX(state, t[k]);
        if (k == range.first || x != previous) {
            columns.start.push_back(k);
            columns.x.push_back(x);
        }
        previous = x;
    }
    columns.start.push_back(range.last + 1);
    return columns;
}

// The first sample after k (at x) beyond its column, up to last + 1. Times in order give x in
// order, so it is found by search, starting from the width of the column before.
int ColumnEnd(const CChartState& state, const std::int32_t* t, int k, int x, int last, int width) {
    auto same = [&](int j) { return j <= last && TimeToX(state, t[j]) == x; };
    int lo = k, hi = last + 1; // sample lo lies in the column, hi beyond it
    if (width > 1) {
        const int guess = std::min(k + width - 1, last);
        if (same(guess)) {
            lo = guess;
        } else {
            hi = guess;
            if (guess - 1 > k && same(guess - 1))
                lo = guess - 1;
        }
    }
    for (int step = 1; lo + step < hi; step *= 2) {
        if (!same(lo + step)) {
            hi = lo + step;
            break;
        }
        lo += step;
    }
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (same(mid) ? lo : hi) = mid;
    }
    return hi;
}

// Writes one channel's line runs. The rows one column receives mostly touch or overlap: they
// are held back while more rows of the same column may join them, and go out as one line.
class CRunWriter {
public:
    explicit CRunWriter(CLineRuns& lines) : m_lines(lines) {
        m_lines.Grow(0, 4);
        m_out = m_lines.points.data();
        m_end = m_out + m_lines.points.size();
    }

    // Room for n more lines.
    QMX_INLINE void Room(std::size_t n) {
        if (m_out + 2 * n > m_end) {
            m_lines.Grow(static_cast<std::size_t>(m_out - m_lines.points.data()), n);
            m_out = m_lines.points.data() + m_lines.size;
            m_end = m_lines.points.data() + m_lines.points.size();
        }
    }

    // Rows ya … yb (either way round) of column x.
    QMX_INLINE void Rows(int x, int ya, int yb) {
        const int top = std::min(ya, yb), bottom = std::max(ya, yb);
        if (m_holding && m_heldX == x && top <= m_heldBottom + 1 && bottom + 1 >= m_heldTop) {
            m_heldTop = std::min(m_heldTop, top);
            m_heldBottom = std::max(m_heldBottom, bottom);
            return;
        }
        Flush();
        m_holding = true;
        m_heldX = x;
        m_heldTop = top;
        m_heldBottom = bottom;
    }

    // The pixels of the line from (x0, y0) up to, not including, (x1, y1). Into the next column
    // the first half of the rows stays in its own column and the rest go to the next, as the
    // line rule does; a line further away is written as it is.
    QMX_INLINE void Segment(int x0, int y0, int x1, int y1) {
        if (static_cast<long long>(x0) + 1 != x1) {
            m_out[0] = CPoint{x0, y0};
            m_out[1] = CPoint{x1, y1};
            m_out += 2;
            return;
        }
        const int n = y1 > y0 ? y1 - y0 : y0 - y1;
        if (n <= 1) { // one step along x: its first pixel only
            Rows(x0, y0, y0);
            return;
        }
        // Step i of n lands on x0 + round(i / n), halves rounded up: the first ⌈n/2⌉ rows stay.
        const int dir = y1 > y0 ? 1 : -1;
        const int stay = (n + 1) / 2;
        Rows(x0, y0, y0 + dir * (stay - 1));
        Rows(x1, y0 + dir * stay, y0 + dir * (n - 1));
    }

    // The rows held back go out; the runs end here.
    void Finish() {
        Room(1);
        Flush();
        m_lines.size = static_cast<std::size_t>(m_out - m_lines.points.data());
    }

private:
    QMX_INLINE void Flush() {
        if (m_holding) {
            m_out[0] = CPoint{m_heldX, m_heldTop};
            m_out[1] = CPoint{m_heldX, m_heldBottom + 1};
            m_out += 2;
        }
        m_holding = false;
    }

    CLineRuns& m_lines;
    CPoint* m_out = nullptr;
    CPoint* m_end = nullptr;
    bool m_holding = false;
    int m_heldX = 0, m_heldTop = 0, m_heldBottom = 0;
};

// Samples s … e−1 of one column x, all drawable, the first and last on rows yFirst and yLast.
// When known, top, bottom and yBeforeLast are the rows of the highest and lowest of s … e−2
// and of e−2.
struct CColumnRun {
    int s, e, x, yFirst, yLast;
    int top = 0, bottom = 0, yBeforeLast = 0;
    bool known = false;
};

// The rows a run covers before its last point: the span from its lowest to its highest point,
// except the last point when the path reaches it only at its end. False when nothing is left.
QMX_INLINE bool EarlierSpan(const float* v, const CTempWindow& window, const CColumnRun& run,
                            int& top, int& bottom) {
    top = run.top;
    bottom = run.bottom;
    // A last point strictly inside the earlier span leaves it whole.
    if (run.known && run.top < run.yLast && run.yLast < run.bottom)
        return true;
    // Otherwise points equal to the last one at the run's tail add nothing and must not count.
    int j = run.e - 2;
    if (!run.known || run.yBeforeLast == run.yLast) {
        if (run.known)
            --j;
        while (j >= run.s && ReadingToY(window, v[j]) == run.yLast)
            --j;
    }
    if (j < run.s)
        return false;
    if (!run.known || j != run.e - 2) {
        float lo = v[run.s], hi = v[run.s];
        for (int k = run.s + 1; k <= j; ++k) {
            lo = v[k] < lo ? v[k] : lo;
            hi = v[k] > hi ? v[k] : hi;
        }
        top = ReadingToY(window, hi);
        bottom = ReadingToY(window, lo);
    }
    return true;
}

// One channel, run by run: the segment from the previous run when it is the sample before,
// then the run's own span, stretched toward its last point but not onto it.
class CChannelReduction {
public:
    CChannelReduction(const float* v, const CTempWindow& window, CLineRuns& lines)
        : m_v(v), m_window(window), m_writer(lines) {}

    QMX_INLINE void Run(const CColumnRun& run) {
        m_writer.Room(3); // the segment from the previous run, the span, and rows held back
        if (m_havePrevious && m_previousIndex == run.s - 1)
            m_writer.Segment(m_previousX, m_previousY, run.x, run.yFirst);
        int top = 0, bottom = 0;
        if (run.e - run.s >= 2 && EarlierSpan(m_v, m_window, run, top, bottom))
            m_writer.Rows(run.x, std::min(top, run.yLast + 1), std::max(bottom, run.yLast - 1));
        m_havePrevious = true;
        m_previousIndex = run.e - 1;
        m_previousX = run.x;
        m_previousY = run.yLast;
    }

    // A column of drawable readings only, as one run with the summary's rows.
    QMX_INLINE void CleanColumn(int a, int b, int x, const int* r) {
        Run(CColumnRun{a, b, x, r[0], r[1], r[2], r[3], r[4], true});
    }

    // A column with readings left out: each unbroken run of drawable ones on its own.
    QMX_INLINE void BrokenColumn(int a, int b, int x) {
        for (int k = a; k < b;) {
            while (k < b && !IsDrawable(m_v[k]))
                ++k;
            const int start = k;
            while (k < b && IsDrawable(m_v[k]))
                ++k;
            if (k > start)
                Run(CColumnRun{start, k, x, ReadingToY(m_window, m_v[start]),
                               ReadingToY(m_window, m_v[k - 1])});
        }
    }

    void Finish() { m_writer.Finish(); }

private:
    const float* m_v;
    const CTempWindow& m_window;
    CRunWriter m_writer;
    bool m_havePrevious = false;
    int m_previousIndex = 0, m_previousX = 0, m_previousY = 0;
};

} // namespace

CPixelColumns ColumnsOf(const CChartState& state, const std::int32_t* t,
                        const CVisibleRange& range) {
    const int first = range.first, last = range.last;
    bool ordered = true;
    for (int k = first; k < last; ++k)
        ordered &= t[k] <= t[k + 1];
    if (!ordered)
        return ColumnsOfEverySample(state, t, range);
    CPixelColumns columns;
    int width = 1;
    for (int k = first; k <= last;) {
        const int x = TimeToX(state, t[k]);
        columns.start.push_back(k);
        columns.x.push_back(x);
        const int end = ColumnEnd(state, t, k, x, last, width);
        width = end - k;
        k = end;
    }
    columns.start.push_back(last + 1);
    return columns;
}

// Within a column a run's segments are vertical, and what they cover is the span from the
// lowest to the highest point, except the run's last point when the path reaches it only at its
// end (it lies beyond every earlier point). A segment into the next column splits its rows as
// the line rule does; one further away is drawn as it is. So the pixels are exactly those of
// every segment.
void ReduceCurve(const float* v, const CTempWindow& window, const CPixelColumns& columns,
                 const CCurveKernels& kernels, CColumnSummary& summary, CLineRuns& lines) {
    const int n = columns.Count();
    const int values = kSummaryValues * n;
    summary.values.resize(Index(values));
    summary.rows.resize(Index(values));
    summary.clean.resize(Index(n));
    kernels.summarise(v, columns, summary);
    kernels.rows(window, summary.values.data(), summary.rows.data(), values);

    CChannelReduction reduction(v, window, lines);
    for (int i = 0; i < n; ++i) {
        const int a = columns.start[Index(i)], b = columns.start[Index(i + 1)];
        const int x = columns.x[Index(i)];
        if (summary.clean[Index(i)])
            reduction.CleanColumn(a, b, x, &summary.rows[Index(kSummaryValues * i)]);
        else
            reduction.BrokenColumn(a, b, x);
    }
    reduction.Finish();
}
