#include "chart/report.h"

#include <algorithm>
#include <cstdio>

#include "acquisition/reading_text.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGridDot = RGB(150, 150, 150);
constexpr const char* kReportFace = "Courier New";

int LastIndex(const CRecordingStore& store) {
    return std::clamp<int>(store.m_lastIndex, 0, kMaxSamples - 1);
}

// The report's fonts: bold, fixed pitch, by negative character height in device units.
void CreateReportFont(CFont& font, int height) {
    font.CreateFont(-height, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, kReportFace);
}

// The fonts and the frame pen of one page, created and deleted with it.
struct CPageTools {
    CFont title, text, table;
    CPen frame{PS_SOLID, 2, kBlack};
    explicit CPageTools(const CReportGeometry& g) {
        CreateReportFont(title, g.boxH / 40);
        CreateReportFont(text, g.boxH / 68);
        CreateReportFont(table, g.boxH / 90);
    }
    ~CPageTools() {
        title.DeleteObject();
        text.DeleteObject();
        table.DeleteObject();
        frame.DeleteObject();
    }
};

void Line(CDC& dc, int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

void TextAt(CDC& dc, UINT align, int x, int y, const std::string& text) {
    dc.SetTextAlign(align);
    dc.TextOut(x, y, text);
}

void DrawTitleLineAndFooter(CDC& dc, const CReportGeometry& g, CPageTools& tools, int page,
                            int pageCount, bool titleLine) {
    dc.SelectObject(&tools.text);
    if (titleLine) {
        TextAt(dc, TA_RIGHT | TA_BOTTOM, g.N - Units(1, g.V), g.L,
               LoadResString(IDS_PRINT_TITLE_LINE));
        dc.SelectObject(&tools.frame);
        Line(dc, g.M, g.L, g.N, g.L);
    }
    TextAt(dc, TA_CENTER | TA_TOP, g.M + g.boxW / 2, g.K + Units(3, g.S),
           FormatResString(IDS_PRINT_FOOTER, page, pageCount));
}

std::string Field(unsigned labelId, const std::string& value) {
    return LoadResString(labelId) + ":" + value;
}

void DrawReportHeader(CDC& dc, const CReportGeometry& g, CPageTools& tools,
                      const CRecordingStore& store) {
    dc.SelectObject(&tools.title);
    TextAt(dc, TA_CENTER | TA_TOP, g.M + g.boxW / 2, g.L + Units(1, g.S),
           LoadResString(IDS_REPORT_TITLE));
    dc.SelectObject(&tools.text);
    const int left = g.M + Units(2, g.V);
    const int right = g.M + (g.boxW - Units(8, g.V)) / 2 + Units(2, g.V);
    const UINT align = TA_LEFT | TA_TOP;
    TextAt(dc, align, left, g.L + Units(3, g.S), Field(IDS_HEADER_TYPE, store.m_instrumentType));
    TextAt(dc, align, right, g.L + Units(3, g.S),
           Field(IDS_HEADER_MANUFACTURER, store.m_manufacturer));
    TextAt(dc, align, left, g.L + Units(4, g.S),
           Field(IDS_HEADER_NUMBER, store.m_instrumentNumber));
    TextAt(dc, align, right, g.L + Units(4, g.S),
           Field(IDS_HEADER_HUMIDITY, store.m_humidity) + "%");
    TextAt(dc, align, left, g.L + Units(5, g.S), Field(IDS_HEADER_OPERATOR, store.m_operatorName));
    TextAt(dc, align, right, g.L + Units(5, g.S), Field(IDS_HEADER_DATE, store.m_testDate));
}

void DrawTablePage(CDC& dc, const CReportGeometry& g, CPageTools& tools, int page,
                   CChartState& state, const CRecordingStore& store) {
    const CTableLayout t = TableLayout(g, store, page);
    state.m_unitX = t.colW;
    state.m_unitY = t.rowH;

    dc.SelectObject(&tools.text);
    if (page == 1)
        TextAt(dc, TA_LEFT | TA_TOP, g.N - Units(5, g.V), g.L + Units(5.1f, g.S),
               LoadResString(IDS_COL_READING));
    else
        TextAt(dc, TA_CENTER | TA_TOP, g.N - Units(5, g.V), g.L + Units(0.1f, g.S),
               LoadResString(IDS_COL_READING));

    const int indexLine = g.M + Units(5, g.V);
    const int textDown = Units(0.1f, g.S);
    const std::size_t columns = t.channels.size();

    // Heading row.
    dc.SelectObject(&tools.frame);
    const int headTop = t.RowTop(0), headBottom = t.RowTop(1);
    Line(dc, g.M, headTop, g.N, headTop);
    Line(dc, g.M, headBottom, g.N, headBottom);
    for (int x : {g.M, indexLine, g.N})
        Line(dc, x, headTop, x, headBottom);
    dc.SelectObject(&tools.table);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(g.M + Units(1, g.V), headTop + textDown, LoadResString(IDS_COL_INDEX));
    dc.TextOut(g.M + Units(8, g.V), headTop + textDown, LoadResString(IDS_COL_TIME));
    for (std::size_t j = 0; j < columns; ++j) {
        const std::string& name = store.m_channelName[t.channels[j]];
        if (name.empty())
            continue; // the column stays, with an empty heading
        dc.TextOut(t.textX[j], headTop + textDown, name);
        dc.SelectObject(&tools.frame);
        Line(dc, t.lineX[j], headTop, t.lineX[j], headBottom);
        dc.SelectObject(&tools.table);
    }

    // Data rows.
    const CSampleSpan span = TablePageSamples(LastIndex(store), page);
    char number[16];
    int row = 1;
    for (int i = span.first; i <= span.last; ++i, ++row) {
        const int top = t.RowTop(row), bottom = t.RowTop(row + 1);
        dc.SelectObject(&tools.frame);
        Line(dc, g.M, top, g.N, top);
        for (int x : {g.M, indexLine, g.N})
            Line(dc, x, top, x, bottom);
        for (int x : t.lineX)
            Line(dc, x, top, x, bottom);
        dc.SelectObject(&tools.table);
        std::snprintf(number, sizeof number, "%d", i);
        dc.TextOut(g.M + Units(2, g.V), top + textDown, number);
        dc.TextOut(g.M + Units(6, g.V), top + textDown, FormatElapsed(store.m_sampleTime[i]));
        for (std::size_t j = 0; j < columns; ++j)
            dc.TextOut(t.textX[j], top + textDown, ReadingText(store.Reading(t.channels[j], i)));
    }
    // The rule that closes the table.
    dc.SelectObject(&tools.frame);
    const int end = t.RowTop(row);
    Line(dc, g.M, end, g.N, end);
}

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

void DrawChartPage(CDC& dc, const CReportGeometry& g, CPageTools& tools, CChartState& state,
                   const CRecordingStore& store) {
    const CPaperChart paper = PaperChart(g);
    state.m_unitX = paper.ux;
    state.m_unitY = paper.uy;

    CPen axes(PS_SOLID, 1, kBlack);
    dc.SelectObject(&axes);
    Line(dc, paper.X(2), paper.Y(22), paper.X(2), paper.Y(2));
    dc.LineTo(paper.X(22), paper.Y(2));

    dc.SelectObject(&tools.text);
    dc.SetTextColor(kBlack);
    TextAt(dc, TA_CENTER | TA_TOP, g.N - Units(10, g.V), g.L + Units(6.8f, g.S),
           LoadResString(IDS_COL_READING));

    // Grid: short ticks on the axes, grey dots every 10 device units along the grid lines.
    const int left = paper.X(2), right = paper.X(22);
    for (int j = 4; j <= 22; j += 2) {
        const int y = paper.Y(static_cast<float>(j));
        Line(dc, left, y, paper.X(2.2f), y);
        for (int x = left; x < right; x += 10)
            dc.SetPixel(x, y, kGridDot);
    }
    const int top = paper.Y(22), bottom = paper.Y(2);
    for (int i = 4; i <= 22; i += 2) {
        const int x = paper.X(static_cast<float>(i));
        Line(dc, x, bottom, x, paper.Y(2.2f));
        for (int y = top; y < bottom; y += 10)
            dc.SetPixel(x, y, kGridDot);
    }

    state.m_timeEnd = TimeEnd(state);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    for (const CChartLabel& label :
         ChartLabels(state, LoadResString(TimeUnitStringId(state.m_timeUnit))))
        dc.TextOut(paper.X(label.i), paper.Y(label.j), label.text);

    const std::vector<int> channels = ChartPageChannels(store);
    for (std::size_t j = 0; j < channels.size(); ++j) {
        const int c = channels[j];
        const COLORREF colour = store.m_colorPrint ? store.m_channelColor[c] : kBlack;
        CPen pen(PS_SOLID, 2, colour);
        CBrush brush(colour);
        dc.SelectObject(&pen);
        const std::vector<CPrintedSegment> curve = PrintedCurve(state, store, paper, c);
        DrawJoined(dc, curve);

        const std::string& name = store.m_channelName[c];
        // A channel with no segment on the page gets no mark: there is no curve end to name.
        if (store.m_printChannelMark && !curve.empty()) {
            dc.SetTextColor(colour);
            dc.SetBkColor(kWhite);
            TextAt(dc, TA_CENTER | TA_TOP, curve.back().x1, curve.back().y1, name);
        }
        if (store.m_colorPrint) {
            dc.SetTextColor(kBlack);
            const int slot = g.M + static_cast<int>((static_cast<long long>(j) * g.boxW) / 8);
            CBrush* previousBrush = dc.SelectObject(&brush);
            dc.Rectangle(slot, g.K, slot + Units(7, g.V), g.K + Units(1, g.S));
            dc.SelectObject(previousBrush);
            dc.SetBkColor(colour);
            TextAt(dc, TA_CENTER | TA_TOP, slot + Units(3, g.V), g.K, name);
            dc.SetBkColor(kWhite);
        }
        dc.SelectObject(&axes);
        pen.DeleteObject();
        brush.DeleteObject();
    }
    dc.SetTextColor(kBlack);
    dc.SelectObject(&tools.frame);
}

} // namespace

CReportGeometry ReportGeometry(const CRect& rectDraw) {
    CReportGeometry g;
    const int width = rectDraw.Width(), height = rectDraw.Height();
    g.hU = width / 12;
    g.vU = height / 12;
    g.M = g.hU;
    g.N = 11 * g.hU;
    g.L = g.vU;
    g.K = 11 * g.vU;
    g.boxW = 10 * g.hU;
    g.boxH = 10 * g.vU;
    g.S = static_cast<float>(g.boxH) * 0.021276595f;
    g.V = static_cast<float>(g.boxW) * 0.011111111f;
    return g;
}

int TablePageCount(int lastIndex) {
    if (lastIndex <= kFirstPageRows)
        return 1;
    return (lastIndex + 54) / 50;
}

int ReportPageCount(const CChartState& state, const CRecordingStore& store) {
    return state.m_tableOnly ? TablePageCount(LastIndex(store)) : 1;
}

CSampleSpan TablePageSamples(int lastIndex, int page) {
    CSampleSpan span;
    if (page < 1)
        return span;
    if (page == 1) {
        span.first = 1;
        span.last = std::min(lastIndex, kFirstPageRows);
    } else {
        span.first = kPageRows * page - 54;
        span.last = std::min(lastIndex, kPageRows * page - 5);
    }
    return span;
}

CTableLayout TableLayout(const CReportGeometry& g, const CRecordingStore& store, int page) {
    CTableLayout t;
    for (int c = 0; c < kMaxChannels; ++c)
        if (store.m_channelShown[c])
            t.channels.push_back(c);
    const int k = static_cast<int>(t.channels.size());
    const bool narrow = k > 7;
    // Up to seven columns keep the width eight would have; more share six sevenths of the box.
    t.colW = narrow ? static_cast<float>(g.boxW) * 0.85714287f / static_cast<float>(k)
                    : static_cast<float>(g.boxW) * 0.10714286f;
    t.rowH = static_cast<float>(g.boxH) * 0.02f;
    t.top = page == 1 ? g.L + Units(6, g.S) : g.L + Units(1, g.S);
    for (int j = 0; j < k; ++j) {
        const float left = static_cast<float>(j) * t.colW;
        t.lineX.push_back(g.M + TruncToPixel(left + 14.0f * g.V));
        t.textX.push_back(narrow ? t.lineX.back() : g.M + TruncToPixel(left + 16.0f * g.V));
    }
    return t;
}

std::vector<int> ChartPageChannels(const CRecordingStore& store) {
    std::vector<int> channels;
    for (int c = 0; c < kMaxChannels && channels.size() < kMaxPrintedChannels; ++c)
        if (store.m_channelShown[c])
            channels.push_back(c);
    return channels;
}

CPaperChart PaperChart(const CReportGeometry& g) {
    CPaperChart p;
    p.ux = static_cast<float>(g.boxW) * kGridUnitFactor;
    const int chartHeight = (9 * g.boxH) / 10;
    p.uy = static_cast<float>(chartHeight) * kGridUnitFactor;
    p.left = g.M;
    p.bottom = g.L + chartHeight + Units(6, g.S);
    return p;
}

std::vector<CPrintedSegment> PrintedCurve(const CChartState& state, const CRecordingStore& store,
                                          const CPaperChart& paper, int channel) {
    CChartState units = state;
    units.m_unitX = paper.ux;
    units.m_unitY = paper.uy;
    const CTempWindow window = TempWindowOf(units, channel, paper.bottom);
    const CVisibleRange range = VisibleRange(store, state.m_timeOffset, TimeEnd(state));
    std::vector<CPrintedSegment> segments;
    const float* v = &store.m_reading[static_cast<long>(channel) * kMaxSamples];
    for (int k = range.first; k < range.last; ++k) {
        if (!IsPrintDrawable(v[k]) || !IsPrintDrawable(v[k + 1]))
            continue;
        segments.push_back(
            {paper.left + TimeToX(units, store.m_sampleTime[k]), ReadingToY(window, v[k]),
             paper.left + TimeToX(units, store.m_sampleTime[k + 1]), ReadingToY(window, v[k + 1])});
    }
    return segments;
}

void PrintReportPage(CDC& dc, const CRect& rectDraw, int page, int pageCount, CChartState& state,
                     const CRecordingStore& store) {
    const CReportGeometry g = ReportGeometry(rectDraw);
    CPageTools tools(g);
    CPen* previousPen = dc.SelectObject(&tools.frame);
    CFont* previousFont = dc.SelectObject(&tools.text);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kWhite);
    dc.SetTextColor(kBlack);

    DrawTitleLineAndFooter(dc, g, tools, page, pageCount, store.m_printHeader != 0);
    if (page == 1)
        DrawReportHeader(dc, g, tools, store);
    if (state.m_tableOnly)
        DrawTablePage(dc, g, tools, page, state, store);
    else
        DrawChartPage(dc, g, tools, state, store);

    dc.SelectObject(previousFont);
    dc.SelectObject(previousPen);
}
