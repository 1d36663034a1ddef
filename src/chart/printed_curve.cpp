#include "chart/printed_curve.h"

#include <algorithm>

#include "chart/curve_reduction.h"

// Segments that continue one another go out as one polyline: the same lines, but a page
// records a run of thousands of samples as one path.
void DrawJoined(CDC& dc, const std::vector<CPrintedSegment>& segments) {
    std::vector<CPoint> points;
    std::vector<DWORD> counts;
    for (const CPrintedSegment& s : segments) {
        if (counts.empty() || points.back().x != s.x0 || points.back().y != s.y0) {
            points.push_back({s.x0, s.y0});
            counts.push_back(1);
        }
        points.push_back({s.x1, s.y1});
        ++counts.back();
    }
    if (!counts.empty())
        dc.PolyPolyline(points.data(), counts.data(), static_cast<int>(counts.size()));
}

CPrintedTimes PrintedTimes(const CChartState& state, const CRecordingStore& store,
                           const CPaperChart& paper) {
    CChartState units = state;
    units.m_unitX = paper.ux;
    units.m_unitY = paper.uy;
    CPrintedTimes times;
    times.range = VisibleRange(store, state.m_timeOffset, TimeEnd(state));
    for (int k = times.range.first; k <= times.range.last; ++k)
        times.x.push_back(paper.left + TimeToX(units, store.m_sampleTime[k]));
    return times;
}

namespace {

// Each segment k → k+1 of the channel whose two readings are printable, in device units, to
// sink(a, b). Each sample's point is worked out once, the rows by the screen's row kernel: the
// same rows as ReadingToY.
template <typename Sink>
void ForEachPrintedSegment(const CChartState& state, const CPrintedTimes& times,
                           const CRecordingStore& store, const CPaperChart& paper, int channel,
                           Sink&& sink) {
    CChartState units = state;
    units.m_unitX = paper.ux;
    units.m_unitY = paper.uy;
    const CTempWindow window = TempWindowOf(units, channel, paper.bottom);
    const int first = times.range.first, last = times.range.last;
    if (last <= first)
        return;
    const int count = last - first + 1;
    const float* v = &store.m_reading[static_cast<long>(channel) * kMaxSamples + first];
    std::vector<int> rows(static_cast<std::size_t>(count));
    FastestCurveKernels().rows(window, v, rows.data(), count);
    const int* x = times.x.data();
    bool printable = IsPrintDrawable(v[0]);
    for (int i = 1; i < count; ++i) {
        const bool next = IsPrintDrawable(v[i]);
        if (printable && next)
            sink(CPoint{x[i - 1], rows[static_cast<std::size_t>(i - 1)]},
                 CPoint{x[i], rows[static_cast<std::size_t>(i)]});
        printable = next;
    }
}

bool SamePoint(CPoint a, CPoint b) { return a.x == b.x && a.y == b.y; }

// One line's points p cut column by column into out: a run of points along one x covers from
// its lowest to its highest, so its first, its two extremes in their order and its last cover
// the same. The line's first segment stays as it was: the shapes along a curve take their
// height from the first segment that reaches their x.
void AppendReducedLine(const std::vector<CPoint>& p, std::vector<CPrintedSegment>& out) {
    const std::size_t n = p.size();
    if (n < 2)
        return;
    CPoint at = p[0];
    auto to = [&](CPoint q, bool evenIfSame) {
        if (!evenIfSame && SamePoint(q, at))
            return;
        out.push_back({at.x, at.y, q.x, q.y});
        at = q;
    };
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i, low = i, high = i;
        while (j + 1 < n && p[j + 1].x == p[i].x) {
            ++j;
            low = p[j].y < p[low].y ? j : low;
            high = p[j].y > p[high].y ? j : high;
        }
        if (j > i) {
            if (i == 0)
                to(p[1], true);
            to(p[std::min(low, high)], false);
            to(p[std::max(low, high)], false);
            to(p[j], false);
        }
        if (j + 1 < n)
            to(p[j + 1], i == 0 && j == 0);
        i = j + 1;
    }
}

} // namespace

std::vector<CPrintedSegment> PrintedCurveEverySegment(const CChartState& state,
                                                      const CRecordingStore& store,
                                                      const CPaperChart& paper, int channel) {
    // Point by point through TimeToX and ReadingToY: the reference shares nothing with the cut.
    CChartState units = state;
    units.m_unitX = paper.ux;
    units.m_unitY = paper.uy;
    const CTempWindow window = TempWindowOf(units, channel, paper.bottom);
    const CVisibleRange range = VisibleRange(store, state.m_timeOffset, TimeEnd(state));
    const float* v = &store.m_reading[static_cast<long>(channel) * kMaxSamples];
    std::vector<CPrintedSegment> segments;
    for (int k = range.first; k < range.last; ++k) {
        if (IsPrintDrawable(v[k]) && IsPrintDrawable(v[k + 1]))
            segments.push_back({paper.left + TimeToX(units, store.m_sampleTime[k]),
                                ReadingToY(window, v[k]),
                                paper.left + TimeToX(units, store.m_sampleTime[k + 1]),
                                ReadingToY(window, v[k + 1])});
    }
    return segments;
}

std::vector<CPrintedSegment> PrintedCurveOf(const CChartState& state, const CPrintedTimes& times,
                                            const CRecordingStore& store, const CPaperChart& paper,
                                            int channel) {
    std::vector<CPrintedSegment> segments;
    std::vector<CPoint> line;
    // A segment that does not start where the last one ended begins a new line.
    ForEachPrintedSegment(state, times, store, paper, channel, [&](CPoint a, CPoint b) {
        if (line.empty() || !SamePoint(line.back(), a)) {
            AppendReducedLine(line, segments);
            line.assign(1, a);
        }
        line.push_back(b);
    });
    AppendReducedLine(line, segments);
    return segments;
}

std::vector<CPrintedSegment> PrintedCurve(const CChartState& state, const CRecordingStore& store,
                                          const CPaperChart& paper, int channel) {
    return PrintedCurveOf(state, PrintedTimes(state, store, paper), store, paper, channel);
}
