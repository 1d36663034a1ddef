#include "chart/chart_draw.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "chart/cursor.h"
#include "chart/curve_reduction.h"
#include "chart/grid.h"
#include "chart/layout.h"
#include "chart/two_ended_work.h"

namespace {

constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr COLORREF kFrame = RGB(255, 255, 255);
constexpr COLORREF kGridDot = RGB(150, 150, 150);
constexpr COLORREF kLabel = RGB(255, 255, 255);
constexpr COLORREF kAlarmMark = RGB(255, 64, 64);
constexpr COLORREF kEventMark = RGB(255, 255, 0);

const float* ChannelRow(const CChartState& state, const CRecordingStore& store, int c) {
    const float* rows = state.m_curveRows ? state.m_curveRows : store.m_reading.data();
    return rows + static_cast<std::ptrdiff_t>(c) * kMaxSamples;
}

// What every piece of one drawing reads: the surface, the chart, the samples in view and the
// grid of the chart window (its height is the plot's bottom).
struct CChartFrame {
    CDC& dc;
    const CChartState& state;
    const CRecordingStore& store;
    int height;
    CGridMap grid;
    CVisibleRange range;
};

CGridMap ScreenGrid(const CChartState& state, int height) {
    return CGridMap{state.m_unitX, state.m_unitY, 0, height};
}

void PaintBackground(const CChartFrame& f) {
    CBrush background(kBackground);
    const CRect all(0, 0, f.state.m_chartRect.Width(), f.height);
    f.dc.FillRect(&all, &background);
}

void PaintGrid(const CChartFrame& f) {
    DrawGridAxes(f.dc, f.grid);
    DrawGridLines(f.dc, f.grid, kGridDot);
}

void PaintLabels(const CChartFrame& f) {
    f.dc.SetBkMode(TRANSPARENT);
    f.dc.SetTextAlign(TA_CENTER | TA_TOP);
    f.dc.SetTextColor(kLabel);
    CFont* previous = nullptr;
    if (f.state.m_labelFont.IsCreated())
        previous = f.dc.SelectObject(const_cast<CFont*>(&f.state.m_labelFont));
    DrawGridLabels(f.dc, f.grid, f.state);
    if (previous)
        f.dc.SelectObject(previous);
}

// The reference: every segment k → k+1 whose two readings are drawable, each through
// MoveTo/LineTo, channel by channel.
void PaintEverySegment(const CChartFrame& f) {
    const int channels = ChartChannelCount();
    for (int c = 0; c < channels; ++c) {
        if (!f.store.m_channelShown[c])
            continue;
        CPen pen(PS_SOLID, 1, f.store.m_channelColor[c]);
        CPen* previous = f.dc.SelectObject(&pen);
        const CTempWindow window = TempWindowOf(f.state, c, f.height);
        const float* v = ChannelRow(f.state, f.store, c);
        const std::int32_t* t = f.store.m_sampleTime.data();
        for (int k = f.range.first; k < f.range.last; ++k) {
            if (!IsDrawable(v[k]))
                continue;
            f.dc.MoveTo(TimeToX(f.state, t[k]), ReadingToY(window, v[k]));
            if (IsDrawable(v[k + 1]))
                f.dc.LineTo(TimeToX(f.state, t[k + 1]), ReadingToY(window, v[k + 1]));
        }
        f.dc.SelectObject(previous);
    }
}

// A dashed line across the plot at each shown channel's maximum temperature, shifted as its
// curve is; none for a limit outside the channel's window.
void PaintLimits(const CChartFrame& f) {
    const int channels = ChartChannelCount();
    for (int c = 0; c < channels; ++c) {
        if (!f.state.m_hasLimit[c] || !f.store.m_channelShown[c])
            continue;
        const CTempWindow window = TempWindowOf(f.state, c, f.height);
        const float v = f.state.m_limitTemp[c];
        if (!(v >= window.lower && v <= window.upper))
            continue;
        CPen pen(PS_SOLID, 1, f.store.m_channelColor[c]);
        CPen* previous = f.dc.SelectObject(&pen);
        const int y = ReadingToY(window, v);
        // Dashes of 4 pixels, 3 apart: a limit is not read as a curve.
        const int right = f.grid.X(22);
        for (int x = f.grid.X(2) + 1; x < right; x += 7) {
            f.dc.MoveTo(x, y);
            f.dc.LineTo(std::min(x + 4, right), y);
        }
        f.dc.SelectObject(previous);
    }
}

// A small triangle pointing down from the plot's top at each event in the time window: red for
// an alarm, yellow for the rest.
void PaintMarks(const CChartFrame& f) {
    const int top = f.grid.Y(22);
    for (const CChartState::Mark& m : f.state.m_marks) {
        if (m.time < f.state.m_timeOffset || m.time > f.state.m_timeEnd)
            continue;
        const int x = TimeToX(f.state, m.time);
        const COLORREF colour = m.alarm ? kAlarmMark : kEventMark;
        CPen pen(PS_SOLID, 1, colour);
        CPen* previous = f.dc.SelectObject(&pen);
        for (int row = 0; row < kMarkSize; ++row) {
            f.dc.MoveTo(x - (kMarkSize - row), top + 1 + row);
            f.dc.LineTo(x + (kMarkSize - row) + 1, top + 1 + row);
        }
        f.dc.SelectObject(previous);
    }
}

// Inverts the cursor line at chart-window x.
void PaintCursor(CDC& dc, const CGridMap& grid, int x) {
    const int old = dc.SetROP2(R2_NOT);
    dc.MoveTo(x, grid.Y(22));
    dc.LineTo(x, grid.Y(2));
    dc.SetROP2(old);
}

void DrawLineRuns(CDC& dc, const CLineRuns& lines, std::vector<DWORD>& counts) {
    const std::size_t n = lines.size / 2;
    if (n == 0)
        return;
    if (counts.size() < n)
        counts.assign(n, 2);
    dc.PolyPolyline(lines.points.data(), counts.data(), static_cast<int>(n));
}

// Buffers kept from one drawing to the next on the drawing thread: the line runs of the
// channels the helper reduces, the drawing thread's own, the line counts, and a summary for
// each of the two threads.
struct CCurveBuffers {
    std::vector<CLineRuns> lines;
    CLineRuns own;
    std::vector<DWORD> counts;
    CColumnSummary summaries[2];
};

// The curves of one chart by pixel columns, each shown channel reduced to its line runs. The
// drawing thread reduces channels from the first on and draws each at once; a helper reduces
// channels from the last on, which the drawing thread draws when it gets there. Channels are
// drawn in order, so the picture does not depend on who reduced what. The store is not written
// while the drawing thread is in here.
class CColumnCurves {
public:
    CColumnCurves(const CChartFrame& f, const CCurveKernels& kernels)
        : m_state(f.state), m_store(f.store), m_kernels(kernels),
          m_buffers(std::exchange(Spare(), CCurveBuffers{})) {
        if (f.range.last <= f.range.first)
            return;
        m_columns = ColumnsOf(f.state, f.store.m_sampleTime.data(), f.range);
        const int channels = ChartChannelCount();
        for (int c = 0; c < channels; ++c) {
            if (f.store.m_channelShown[c])
                m_channels.push_back(Channel{c, TempWindowOf(f.state, c, f.height)});
        }
        if (m_buffers.lines.size() < m_channels.size())
            m_buffers.lines.resize(m_channels.size());
        m_work.emplace(static_cast<int>(m_channels.size()), kHelperPoints, [this](int i) {
            CLineRuns& lines = m_buffers.lines[static_cast<std::size_t>(i)];
            Reduce(i, m_buffers.summaries[1], lines);
            return lines.size;
        });
    }

    ~CColumnCurves() {
        m_work.reset(); // the helper is done with the buffers
        Spare() = std::move(m_buffers);
    }

    CColumnCurves(const CColumnCurves&) = delete;
    CColumnCurves& operator=(const CColumnCurves&) = delete;

    void Draw(CDC& dc) {
        if (!m_work)
            return;
        const int count = static_cast<int>(m_channels.size());
        for (int i = 0; i < count; ++i) {
            const CLineRuns* lines = &m_buffers.lines[static_cast<std::size_t>(i)];
            if (m_work->CallerTakes(i)) {
                Reduce(i, m_buffers.summaries[0], m_buffers.own);
                lines = &m_buffers.own;
            }
            CPen pen(PS_SOLID, 1,
                     m_store.m_channelColor[m_channels[static_cast<std::size_t>(i)].c]);
            CPen* previous = dc.SelectObject(&pen);
            DrawLineRuns(dc, *lines, m_buffers.counts);
            dc.SelectObject(previous);
        }
    }

private:
    // Points the helper may hold in its buffers before it leaves the rest to the drawing
    // thread, which needs none: curves of ordinary recordings need a small part of it.
    static constexpr std::size_t kHelperPoints = std::size_t{1} << 20;

    struct Channel {
        int c;
        CTempWindow window;
    };

    static CCurveBuffers& Spare() {
        thread_local CCurveBuffers spare;
        return spare;
    }

    void Reduce(int i, CColumnSummary& summary, CLineRuns& lines) const {
        const Channel& channel = m_channels[static_cast<std::size_t>(i)];
        ReduceCurve(ChannelRow(m_state, m_store, channel.c), channel.window, m_columns, m_kernels,
                    summary, lines);
    }

    const CChartState& m_state;
    const CRecordingStore& m_store;
    const CCurveKernels& m_kernels;
    CCurveBuffers m_buffers;
    CPixelColumns m_columns;
    std::vector<Channel> m_channels;
    std::optional<CTwoEndedWork> m_work; // last: its helper uses everything above
};

} // namespace

int ChartChannelCount() {
    return kChannelsPerGroup * std::clamp<int>(g_groupCount.load(), 1, kMaxGroups);
}

void EnsureLabelFont(CChartState& state, const char* face) {
    if (!state.m_labelFont.IsCreated())
        state.m_labelFont.CreatePointFont(state.m_clientWidth / 7, face);
}

int MarkAt(const CChartState& state, CPoint p) {
    const int top = ScreenGrid(state, state.m_chartRect.Height()).Y(22);
    if (p.y < top || p.y > top + kMarkSize + 1)
        return -1;
    for (std::size_t i = 0; i < state.m_marks.size(); ++i) {
        const CChartState::Mark& m = state.m_marks[i];
        if (m.time < state.m_timeOffset || m.time > state.m_timeEnd)
            continue;
        if (std::abs(p.x - TimeToX(state, m.time)) <= kMarkSize)
            return static_cast<int>(i);
    }
    return -1;
}

void DrawCursorLine(CDC& dc, const CChartState& state, int viewX, int height) {
    PaintCursor(dc, ScreenGrid(state, height), viewX - state.m_chartRect.left);
}

void DrawChart(CDC& dc, CChartState& state, const CRecordingStore& store, CurveDrawing curves) {
    const int height = state.m_chartRect.Height();
    RecomputeUnits(state);
    state.m_timeEnd = TimeEnd(state);
    const CChartFrame frame{dc,
                            state,
                            store,
                            height,
                            ScreenGrid(state, height),
                            VisibleRange(store, state.m_timeOffset, state.m_timeEnd)};
    // Reducing the curves starts at once and goes on beside the background, axes and labels.
    std::optional<CColumnCurves> columnCurves;
    if (curves != CurveDrawing::EverySegment && frame.range.last > frame.range.first)
        columnCurves.emplace(frame, curves == CurveDrawing::PerColumnPlain ? PlainCurveKernels()
                                                                           : FastestCurveKernels());
    PaintBackground(frame);
    CPen framePen(PS_SOLID, 1, kFrame);
    CPen* previous = dc.SelectObject(&framePen);
    PaintGrid(frame);
    PaintLabels(frame);
    if (columnCurves)
        columnCurves->Draw(dc);
    else if (curves == CurveDrawing::EverySegment && frame.range.last > frame.range.first)
        PaintEverySegment(frame);
    PaintLimits(frame);
    PaintMarks(frame);
    if (SettleCursor(state, store))
        PaintCursor(dc, frame.grid, state.m_cursorX - state.m_chartRect.left);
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
