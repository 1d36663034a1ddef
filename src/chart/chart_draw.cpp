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

// What a channel's line runs were reduced from, besides its own row and window: the samples
// (by their stamps), the samples in view and where their times land. Equal keys give equal runs.
struct CCurveKey {
    const CRecordingStore* store = nullptr;
    CSampleStamp times, readings;
    int first = 0, last = 0;
    float unitX = 0.0f;
    int timeOffset = 0, timeSpan = 0;
    const CCurveKernels* kernels = nullptr;
    bool operator==(const CCurveKey&) const = default;
};

bool SameWindow(const CTempWindow& a, const CTempWindow& b) {
    return a.lower == b.lower && a.range == b.range && a.upper == b.upper && a.height == b.height &&
           a.unitY == b.unitY && a.yTop == b.yTop && a.yBottom == b.yBottom;
}

// A channel's runs as last reduced, in its window then.
struct CCachedCurve {
    CTempWindow window{};
    bool valid = false;
};

// Buffers kept from one drawing to the next on the drawing thread: each shown channel's line
// runs by channel with the window they were reduced in, the columns they share, the line counts,
// and a summary for each of the two threads. A redraw of unchanged samples in the same window (the
// cursor moved, the window repainted) reduces nothing.
struct CCurveBuffers {
    std::vector<CLineRuns> lines;
    std::vector<CCachedCurve> curves;
    std::optional<CCurveKey> key; // none: nothing is kept
    CPixelColumns columns;
    std::vector<DWORD> counts;
    CColumnSummary summaries[2];
};

// The curves of one chart by pixel columns, each shown channel reduced to its line runs unless
// the runs kept from the last drawing still hold. The drawing thread reduces channels from the
// first on and draws each at once; a helper reduces channels from the last on, which the
// drawing thread draws when it gets there. Channels are drawn in order, so the picture does not
// depend on who reduced what. The store is not written while the drawing thread is in here.
class CColumnCurves {
public:
    CColumnCurves(const CChartFrame& f, const CCurveKernels& kernels)
        : m_state(f.state), m_store(f.store), m_kernels(kernels),
          m_buffers(std::exchange(Spare(), CCurveBuffers{})) {
        if (f.range.last <= f.range.first)
            return;
        KeepOrForget(f);
        const int channels = ChartChannelCount();
        for (int c = 0; c < channels; ++c) {
            if (f.store.m_channelShown[c])
                m_channels.push_back(Channel{c, TempWindowOf(f.state, c, f.height)});
        }
        m_buffers.lines.resize(kMaxChannels);
        m_buffers.curves.resize(kMaxChannels);
        for (std::size_t i = 0; i < m_channels.size(); ++i) {
            const Channel& channel = m_channels[i];
            CCachedCurve& kept = m_buffers.curves[static_cast<std::size_t>(channel.c)];
            if (kept.valid && SameWindow(kept.window, channel.window))
                continue;
            kept = CCachedCurve{channel.window, false};
            m_todo.push_back(static_cast<int>(i));
        }
        if (m_todo.empty())
            return;
        if (m_buffers.columns.x.empty())
            m_buffers.columns = ColumnsOf(f.state, f.store.m_sampleTime.data(), f.range);
        m_work.emplace(static_cast<int>(m_todo.size()), kHelperPoints, [this](int j) {
            const int i = m_todo[static_cast<std::size_t>(j)];
            return Reduce(i, m_buffers.summaries[1]);
        });
    }

    ~CColumnCurves() {
        m_work.reset(); // the helper is done with the buffers
        Spare() = std::move(m_buffers);
    }

    CColumnCurves(const CColumnCurves&) = delete;
    CColumnCurves& operator=(const CColumnCurves&) = delete;

    void Draw(CDC& dc) {
        const std::size_t count = m_channels.size();
        std::size_t next = 0; // into m_todo
        for (std::size_t i = 0; i < count; ++i) {
            if (next < m_todo.size() && m_todo[next] == static_cast<int>(i)) {
                if (m_work->CallerTakes(static_cast<int>(next)))
                    Reduce(static_cast<int>(i), m_buffers.summaries[0]);
                ++next;
            }
            const int c = m_channels[i].c;
            CPen pen(PS_SOLID, 1, m_store.m_channelColor[c]);
            CPen* previous = dc.SelectObject(&pen);
            DrawLineRuns(dc, m_buffers.lines[static_cast<std::size_t>(c)], m_buffers.counts);
            dc.SelectObject(previous);
        }
    }

private:
    // Points the helper may hold in its buffers before it leaves the rest to the drawing
    // thread: curves of ordinary recordings need a small part of it.
    static constexpr std::size_t kHelperPoints = std::size_t{1} << 20;

    struct Channel {
        int c;
        CTempWindow window;
    };

    static CCurveBuffers& Spare() {
        thread_local CCurveBuffers spare;
        return spare;
    }

    // Keeps the runs of the last drawing when they were reduced from the same samples in the
    // same time window; readings other than the store's (the rises) are not kept.
    void KeepOrForget(const CChartFrame& f) {
        const CCurveKey key{&f.store,
                            f.store.m_sampleTime.Stamp(),
                            f.store.m_reading.Stamp(),
                            f.range.first,
                            f.range.last,
                            f.state.m_unitX,
                            f.state.m_timeOffset,
                            TimeSpan(f.state),
                            &m_kernels};
        const bool keep = f.state.m_curveRows == nullptr && m_buffers.key == key;
        if (!keep) {
            m_buffers.curves.clear();
            m_buffers.columns = CPixelColumns{};
        }
        if (f.state.m_curveRows == nullptr)
            m_buffers.key = key;
        else
            m_buffers.key.reset();
    }

    // Reduces shown channel i into its kept runs; their size in points.
    std::size_t Reduce(int i, CColumnSummary& summary) {
        const Channel& channel = m_channels[static_cast<std::size_t>(i)];
        const std::size_t c = static_cast<std::size_t>(channel.c);
        ReduceCurve(ChannelRow(m_state, m_store, channel.c), channel.window, m_buffers.columns,
                    m_kernels, summary, m_buffers.lines[c]);
        m_buffers.curves[c].valid = true;
        return m_buffers.lines[c].size;
    }

    const CChartState& m_state;
    const CRecordingStore& m_store;
    const CCurveKernels& m_kernels;
    CCurveBuffers m_buffers;
    std::vector<Channel> m_channels;
    std::vector<int> m_todo; // the channels (indices into m_channels) to reduce, in order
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
