#include "chart/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>

#include "acquisition/reading_text.h"
#include "chart/grid.h"
#include "chart/printed_curve.h"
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
                            int pageCount, bool titleLine, int footerTop) {
    dc.SelectObject(&tools.text);
    if (titleLine) {
        TextAt(dc, TA_RIGHT | TA_BOTTOM, g.N - Units(1, g.V), g.L,
               LoadResString(IDS_PRINT_TITLE_LINE));
        dc.SelectObject(&tools.frame);
        Line(dc, g.M, g.L, g.N, g.L);
    }
    TextAt(dc, TA_CENTER | TA_TOP, g.M + g.boxW / 2, footerTop,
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
    // A long field is cut short of the next column (or of the box's edge), not run into it.
    const int leftWidth = right - left - Units(1, g.V), rightWidth = g.N - right;
    const UINT align = TA_LEFT | TA_TOP;
    const struct {
        int x, width;
        float row;
        std::string text;
    } fields[] = {
        {left, leftWidth, 3, Field(IDS_HEADER_TYPE, store.m_instrumentType)},
        {right, rightWidth, 3, Field(IDS_HEADER_MANUFACTURER, store.m_manufacturer)},
        {left, leftWidth, 4, Field(IDS_HEADER_NUMBER, store.m_instrumentNumber)},
        {right, rightWidth, 4, Field(IDS_HEADER_HUMIDITY, store.m_humidity) + "%"},
        {left, leftWidth, 5, Field(IDS_HEADER_OPERATOR, store.m_operatorName)},
        {right, rightWidth, 5, Field(IDS_HEADER_DATE, store.m_testDate)},
    };
    for (const auto& f : fields)
        TextAt(dc, align, f.x, g.L + Units(f.row, g.S), FitText(dc, f.text, f.width));
}

// Rules of a page as two-point polylines, sent in one call.
struct CRules {
    std::vector<CPoint> points;
    std::vector<DWORD> counts;
    void Add(int x0, int y0, int x1, int y1) {
        points.push_back({x0, y0});
        points.push_back({x1, y1});
        counts.push_back(2);
    }
    void Draw(CDC& dc) const {
        if (!counts.empty())
            dc.PolyPolyline(points.data(), counts.data(), static_cast<int>(counts.size()));
    }
};

// "%0.1f" of a reading or the text of its status code, into buf; the status texts come from
// the language library once per page.
struct CCellTexts {
    std::string code7777 = LoadResString(IDS_READING_CODE7777);
    std::string error = LoadResString(IDS_READING_ERROR);
    std::string over = LoadResString(IDS_READING_OUT_OF_RANGE);
    std::string_view Of(float v, char (&buf)[32]) const {
        if (v == kReadingCode7777)
            return code7777;
        if (v == kReadingError)
            return error;
        if (!(v >= -100.0f && v <= 1000.0f))
            return over;
        return OneDecimalText(v, buf);
    }
};

// Where the index column ends and how far a time text may reach.
struct CTableEdges {
    int indexLine = 0;
    int timeLimit = 0;
};

// The caption over the readings: on the first page below the title line, else in the box's top.
void DrawReadingCaption(CDC& dc, const CReportGeometry& g, int rowPage) {
    const std::string caption = LoadResString(IDS_COL_READING);
    if (rowPage == 1) {
        // Left-aligned 5V short of the box's right edge, unless that would run past the edge.
        const int width = dc.GetTextExtent(caption).cx;
        TextAt(dc, TA_LEFT | TA_TOP, std::min(g.N - Units(5, g.V), g.N - width),
               g.L + Units(5.1f, g.S), caption);
    } else {
        TextAt(dc, TA_CENTER | TA_TOP, g.N - Units(5, g.V), g.L + Units(0.1f, g.S), caption);
    }
}

// Rules: across at the top of the heading and of every row and below the last; down the box
// edges, the index column and every column, a named column's from the heading's top.
void DrawTableRules(CDC& dc, const CReportGeometry& g, const CTableLayout& t,
                    const CRecordingStore& store, int rows, const CTableEdges& e) {
    const int headTop = t.RowTop(0), headBottom = t.RowTop(1), end = t.RowTop(rows + 1);
    CRules rules;
    for (int row = 0; row <= rows + 1; ++row)
        rules.Add(g.M, t.RowTop(row), g.N, t.RowTop(row));
    for (int x : {g.M, e.indexLine, g.N})
        rules.Add(x, headTop, x, end);
    for (std::size_t j = 0; j < t.channels.size(); ++j) {
        const bool named = !store.m_channelName[t.channels[j]].empty();
        rules.Add(t.lineX[j], named ? headTop : headBottom, t.lineX[j], end);
    }
    rules.Draw(dc);
}

// Heading row; a channel with an empty name keeps its column with an empty heading.
void DrawTableHeading(CDC& dc, const CReportGeometry& g, const CTableLayout& t,
                      const CRecordingStore& store, const CTableEdges& e) {
    const int y = t.RowTop(0) + Units(0.1f, g.S);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(
        g.M + Units(1, g.V), y,
        FitText(dc, LoadResString(IDS_COL_INDEX), e.indexLine - t.pad - g.M - Units(1, g.V)));
    dc.TextOut(g.M + Units(8, g.V), y,
               FitText(dc, LoadResString(IDS_COL_TIME), e.timeLimit - g.M - Units(8, g.V)));
    for (std::size_t j = 0; j < t.channels.size(); ++j) {
        const std::string& name = store.m_channelName[t.channels[j]];
        if (!name.empty())
            dc.TextOut(t.textX[j], y, FitText(dc, name, t.TextLimit(j) - t.textX[j]));
    }
}

// Data rows: every text of the page in one batch. A number or time too long for its place
// moves left to end inside its column.
void DrawTableRows(CDC& dc, const CReportGeometry& g, const CTableLayout& t,
                   const CRecordingStore& store, const CSampleSpan& span, const CTableEdges& e) {
    const int textDown = Units(0.1f, g.S);
    const int digit = dc.GetTextExtent("0").cx;
    const CCellTexts cells;
    CTextBatch batch;
    char buf[32];
    for (int r = 0; r < span.Count(); ++r) {
        const int i = span.first + r;
        const int y = t.RowTop(r + 1) + textDown;
        int n = std::snprintf(buf, sizeof buf, "%d", i);
        batch.Add(std::min(g.M + Units(2, g.V), e.indexLine - t.pad - n * digit), y,
                  std::string_view(buf, static_cast<std::size_t>(n)));
        const std::string time = FormatElapsed(store.m_sampleTime[i]);
        n = static_cast<int>(time.size());
        batch.Add(std::min(g.M + Units(6, g.V), e.timeLimit - n * digit), y, time);
        for (std::size_t j = 0; j < t.channels.size(); ++j)
            batch.Add(t.textX[j], y, cells.Of(store.Reading(t.channels[j], i), buf));
    }
    dc.SetTextColor(kBlack);
    dc.DrawTextBatch(batch);
}

void DrawTablePage(CDC& dc, const CReportGeometry& g, CPageTools& tools, int page,
                   CChartState& state, const CRecordingStore& store) {
    const CTableLayout t = TableLayout(g, store, page);
    state.m_unitX = t.colW;
    state.m_unitY = t.rowH;
    dc.SelectObject(&tools.text);
    DrawReadingCaption(dc, g, t.rowPage);

    const CTableEdges edges{g.M + Units(5, g.V), (t.lineX.empty() ? g.N : t.lineX.front()) - t.pad};
    const CSampleSpan span = TablePageSamples(LastIndex(store), t.rowPage);
    dc.SelectObject(&tools.frame);
    DrawTableRules(dc, g, t, store, span.Count(), edges);
    dc.SelectObject(&tools.table);
    DrawTableHeading(dc, g, t, store, edges);
    DrawTableRows(dc, g, t, store, span, edges);
    dc.SelectObject(&tools.frame);
}

} // namespace

namespace {

// A shape of a curve that shares its colour with an earlier printed channel (channels 1, 9,
// 17 … of the eight-colour palette, or two the user gave one colour): 0 none, 1 to 7 a
// square, a circle, a triangle, a diamond, a plus, a cross, a triangle pointing down.
constexpr int kShapeCount = 7;

std::vector<int> CurveShapes(const CRecordingStore& store, const std::vector<int>& channels) {
    std::vector<int> shapes;
    for (std::size_t j = 0; j < channels.size(); ++j) {
        int before = 0;
        for (std::size_t i = 0; i < j; ++i)
            before += store.m_channelColor[channels[i]] == store.m_channelColor[channels[j]];
        shapes.push_back(before == 0 ? 0 : (before - 1) % kShapeCount + 1);
    }
    return shapes;
}

// The shape centred on (x, y), r from its centre to its edge, in the selected pen.
void DrawShape(CDC& dc, int shape, int x, int y, int r) {
    const int d = r * 7 / 10; // the circle's diagonal points
    std::vector<CPoint> p;
    std::vector<DWORD> counts;
    switch (shape) {
    case 1:
        p = {{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}, {x - r, y - r}};
        break;
    case 2:
        p = {{x + r, y},     {x + d, y + d}, {x, y + r},     {x - d, y + d}, {x - r, y},
             {x - d, y - d}, {x, y - r},     {x + d, y - d}, {x + r, y}};
        break;
    case 3: p = {{x, y - r}, {x + r, y + r}, {x - r, y + r}, {x, y - r}}; break;
    case 4: p = {{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}, {x, y - r}}; break;
    case 5:
        p = {{x - r, y}, {x + r, y}, {x, y - r}, {x, y + r}};
        counts = {2, 2};
        break;
    case 6:
        p = {{x - r, y - r}, {x + r, y + r}, {x - r, y + r}, {x + r, y - r}};
        counts = {2, 2};
        break;
    case 7: p = {{x, y + r}, {x + r, y - r}, {x - r, y - r}, {x, y + r}}; break;
    default: return;
    }
    if (counts.empty())
        counts = {static_cast<DWORD>(p.size())};
    dc.PolyPolyline(p.data(), counts.data(), static_cast<int>(counts.size()));
}

// The shape along the curve, five times across the plot; the index-th of count printed channels
// at its own offset, so that curves close together do not stack their shapes.
void DrawCurveShapes(CDC& dc, const CPaperChart& paper, const std::vector<CPrintedSegment>& curve,
                     int shape, int r, int index, int count) {
    if (shape == 0 || curve.empty())
        return;
    const int step = std::max(1, paper.X(6) - paper.X(2));
    int target =
        paper.X(2) + static_cast<int>(static_cast<long long>(step) * (index + 1) / (count + 1));
    for (const CPrintedSegment& s : curve) {
        while (target < s.x0)
            target += step;
        for (; target <= s.x1; target += step) {
            const int y = s.x1 == s.x0
                              ? s.y1
                              : s.y0 + static_cast<int>(static_cast<long long>(s.y1 - s.y0) *
                                                        (target - s.x0) / (s.x1 - s.x0));
            DrawShape(dc, shape, target, y, r);
        }
    }
}

// A legend entry: a chip of the channel's colour, outlined in black so that a pale colour shows
// too, and beside it the name in black on white, cut to its slot.
void DrawLegendEntry(CDC& dc, const CReportGeometry& g, const CLegendLayout& legend, int index,
                     COLORREF colour, int shape, const std::string& name) {
    const int row = index / kLegendPerRow, column = index % kLegendPerRow;
    const int slot = g.M + static_cast<int>((static_cast<long long>(column) * g.boxW) / 8);
    const int top = legend.RowTop(g, row);
    CPen outline(PS_SOLID, 1, kBlack);
    CBrush chip(colour);
    CPen* previousPen = dc.SelectObject(&outline);
    CBrush* previousBrush = dc.SelectObject(&chip);
    dc.Rectangle(slot, top, slot + Units(2, g.V), top + legend.entryH);
    // The curve's shape on its chip, in black to show on any colour.
    CPen shapePen(PS_SOLID, std::max(1, legend.entryH / 12), kBlack);
    dc.SelectObject(&shapePen);
    DrawShape(dc, shape, slot + Units(1, g.V), top + legend.entryH / 2, legend.entryH * 3 / 10);
    dc.SelectObject(previousBrush);
    dc.SelectObject(previousPen);
    dc.SetTextColor(kBlack);
    dc.SetBkColor(kWhite);
    const int textX = slot + Units(2.5f, g.V);
    const int slotEnd = g.M + static_cast<int>((static_cast<long long>(column + 1) * g.boxW) / 8);
    TextAt(dc, TA_LEFT | TA_TOP, textX, top, FitText(dc, name, slotEnd - Units(0.5f, g.V) - textX));
    outline.DeleteObject();
    shapePen.DeleteObject();
    chip.DeleteObject();
}

// The axes, the reading caption above the temperature axis, and the grid.
void DrawPaperGrid(CDC& dc, const CReportGeometry& g, CPageTools& tools, const CPaperChart& paper,
                   CPen& axes) {
    dc.SelectObject(&axes);
    DrawGridAxes(dc, paper);
    dc.SelectObject(&tools.text);
    dc.SetTextColor(kBlack);
    TextAt(dc, TA_CENTER | TA_TOP, g.N - Units(10, g.V), g.L + Units(6.8f, g.S),
           LoadResString(IDS_COL_READING));
    // Short ticks on the axes, grey dots every 10 device units along the grid lines.
    DrawGridLines(dc, paper, kGridDot);
}

void DrawPaperLabels(CDC& dc, const CPaperChart& paper, CChartState& state) {
    state.m_timeEnd = TimeEnd(state);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    DrawGridLabels(dc, paper, state);
}

bool Overlap(const CRect& a, const CRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// One printed channel: its curve in a pen two units wide (with its shape when an earlier channel
// has its colour), its name at the curve's end when marks are printed and the place is free of
// the names before it, and its legend entry when printing in colour. Leaves the axes pen
// selected.
void DrawPrintedChannel(CDC& dc, const CReportGeometry& g, const CLegendLayout& legend,
                        CPageTools& tools, CFont& legendFont, CPen& axes, const CPaperChart& paper,
                        const CChartState& state, const CPrintedTimes& times,
                        const CRecordingStore& store, int c, int index, int shape, int count,
                        std::vector<CRect>& names) {
    const COLORREF colour = store.m_colorPrint ? store.m_channelColor[c] : kBlack;
    CPen pen(PS_SOLID, 2, colour);
    dc.SelectObject(&pen);
    const std::vector<CPrintedSegment> curve = PrintedCurveOf(state, times, store, paper, c);
    DrawJoined(dc, curve);
    DrawCurveShapes(dc, paper, curve, shape, std::max(2, Units(0.2f, g.S)), index, count);

    const std::string& name = store.m_channelName[c];
    // A channel with no segment on the page gets no mark: there is no curve end to name. A name
    // that would cover an earlier one is left out: the legend names the curve instead.
    // The name takes a darker shade of a pale curve colour, to be read on white.
    if (store.m_printChannelMark && !curve.empty()) {
        const CSize size = dc.GetTextExtent(name);
        const int x = curve.back().x1, y = curve.back().y1;
        const CRect place(x - size.cx / 2, y, x + size.cx - size.cx / 2, y + size.cy);
        if (std::none_of(names.begin(), names.end(),
                         [&](const CRect& taken) { return Overlap(taken, place); })) {
            names.push_back(place);
            dc.SetTextColor(LegibleOnWhite(colour));
            dc.SetBkColor(kWhite);
            TextAt(dc, TA_CENTER | TA_TOP, x, y, name);
        }
    }
    if (store.m_colorPrint) {
        dc.SelectObject(&legendFont);
        DrawLegendEntry(dc, g, legend, index, colour, shape, name);
        dc.SelectObject(&tools.text);
    }
    dc.SelectObject(&axes);
    pen.DeleteObject();
}

void DrawChartPage(CDC& dc, const CReportGeometry& g, const CLegendLayout& legend,
                   CPageTools& tools, CChartState& state, const CRecordingStore& store) {
    const CPaperChart paper = PaperChart(g);
    state.m_unitX = paper.ux;
    state.m_unitY = paper.uy;
    CPen axes(PS_SOLID, 1, kBlack);
    DrawPaperGrid(dc, g, tools, paper, axes);
    DrawPaperLabels(dc, paper, state);

    const std::vector<int> channels = PrintedChannels(store);
    CFont legendFont;
    if (legend.rows > 0)
        CreateReportFont(legendFont, legend.fontH);
    // Shapes tell apart the curves of one colour; in black and white the names do that.
    const std::vector<int> shapes =
        store.m_colorPrint ? CurveShapes(store, channels) : std::vector<int>(channels.size(), 0);
    std::vector<CRect> names;
    const CPrintedTimes times = PrintedTimes(state, store, paper);
    for (std::size_t j = 0; j < channels.size(); ++j)
        DrawPrintedChannel(dc, g, legend, tools, legendFont, axes, paper, state, times, store,
                           channels[j], static_cast<int>(j), shapes[j],
                           static_cast<int>(channels.size()), names);
    dc.SetTextColor(kBlack);
    dc.SelectObject(&tools.frame);
    legendFont.DeleteObject();
}

} // namespace

std::string_view OneDecimalText(float v, char (&buf)[32]) {
    // Ten times a float is exact in a double, and rounding it to an integer, ties to even,
    // gives the digits the format call gives.
    const double tenths = std::nearbyint(static_cast<double>(v) * 10.0);
    char* const end = buf + sizeof buf;
    char* p = end;
    auto n = static_cast<long long>(std::fabs(tenths));
    *--p = static_cast<char>('0' + n % 10);
    *--p = '.';
    n /= 10;
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    if (std::signbit(tenths))
        *--p = '-';
    return {p, static_cast<std::size_t>(end - p)};
}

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

int TablePageCount(int lastIndex) { return (std::max(lastIndex, 0) + 55) / kPageRows; }

int ReportPageCount(const CChartState& state, const CRecordingStore& store, const CRect& pageRect) {
    if (!state.m_tableOnly)
        return 1;
    const int columnPages =
        TableColumnPages(ReportGeometry(pageRect), static_cast<int>(PrintedChannels(store).size()));
    return TablePageCount(LastIndex(store)) * columnPages;
}

CSampleSpan TablePageSamples(int lastIndex, int rowPage) {
    CSampleSpan span;
    if (rowPage < 1)
        return span;
    // Page 1 holds samples 0 … 44, page p ≥ 2 samples 50p − 55 … 50p − 6.
    span.first = rowPage == 1 ? 0 : kPageRows * rowPage - 55;
    span.last = std::min(lastIndex, rowPage == 1 ? kFirstPageRows - 1 : kPageRows * rowPage - 6);
    return span;
}

std::vector<int> PrintedChannels(const CRecordingStore& store) {
    std::vector<int> channels;
    for (int c = 0; c < kMaxChannels; ++c)
        if (store.m_channelShown[c] && store.m_channelUsed[c])
            channels.push_back(c);
    return channels;
}

namespace {

int TableFontHeight(const CReportGeometry& g) { return g.boxH / 90; }

// Least gap between a column's rule and its texts: clear of the 2-unit pen with some air.
int TextPad(const CReportGeometry& g) { return std::max(2, Units(0.3f, g.V)); }

// Where the channel columns begin and how much of the box they share.
int ColumnsLeft(const CReportGeometry& g) { return g.M + Units(14, g.V); }
int ColumnsWidth(const CReportGeometry& g) { return g.N - ColumnsLeft(g); }

// The widest text a cell can hold in the table font: a reading has at most six characters
// ("-100.0", "1000.0"), a status code its text of the language library.
int WidestCellText(const CReportGeometry& g) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont font;
    CreateReportFont(font, TableFontHeight(g));
    CFont* previous = dc.SelectObject(&font);
    int widest = 0;
    for (const std::string& text :
         {std::string("-100.0"), std::string("1000.0"), LoadResString(IDS_READING_CODE7777),
          LoadResString(IDS_READING_ERROR), LoadResString(IDS_READING_OUT_OF_RANGE)})
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx));
    dc.SelectObject(previous);
    font.DeleteObject();
    return widest;
}

} // namespace

int TableColumnsPerPage(const CReportGeometry& g) {
    // Measured once per page size and language: every page of a job asks again.
    static std::mutex lock;
    static std::map<std::tuple<int, int, std::string>, int> known;
    const std::string language = LoadResString(IDS_READING_OUT_OF_RANGE) + '\n' +
                                 LoadResString(IDS_READING_ERROR) + '\n' +
                                 LoadResString(IDS_READING_CODE7777);
    const auto key = std::make_tuple(g.boxW, g.boxH, language);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const auto it = known.find(key); it != known.end())
            return it->second;
    }
    // A glyph may be placed up to half a unit off its advance: one unit per character of slack.
    const int need = WidestCellText(g) + 6 + 2 * TextPad(g);
    const int columns = std::max(1, ColumnsWidth(g) / std::max(1, need));
    std::lock_guard<std::mutex> guard(lock);
    known[key] = columns;
    return columns;
}

int TableColumnPages(const CReportGeometry& g, int channels) {
    if (channels <= 1)
        return 1;
    const int perPage = TableColumnsPerPage(g);
    return (channels + perPage - 1) / perPage;
}

CTableLayout TableLayout(const CReportGeometry& g, const CRecordingStore& store, int page) {
    CTableLayout t;
    const std::vector<int> all = PrintedChannels(store);
    const int total = static_cast<int>(all.size());
    t.columnPages = TableColumnPages(g, total);
    const int index = std::max(page, 1) - 1;
    t.rowPage = index / t.columnPages + 1;
    t.columnPage = index % t.columnPages;
    // The columns spread evenly over their pages; every page has the width of the fullest.
    const int perPage = (total + t.columnPages - 1) / t.columnPages;
    const int first = std::min(total, t.columnPage * perPage);
    const int last = std::min(total, first + perPage);
    t.channels.assign(all.begin() + first, all.begin() + last);
    const bool narrow = perPage > 7;
    // Up to seven columns keep the width eight would have; more share the box right of the
    // time column, so that the last ends on the box's edge rather than past it.
    t.colW = narrow ? static_cast<float>(ColumnsWidth(g)) / static_cast<float>(perPage)
                    : static_cast<float>(g.boxW) * 0.10714286f;
    t.rowH = static_cast<float>(g.boxH) * 0.02f;
    t.top = t.rowPage == 1 ? g.L + Units(6, g.S) : g.L + Units(1, g.S);
    t.right = g.N;
    t.pad = TextPad(g);
    for (int j = 0; j < static_cast<int>(t.channels.size()); ++j) {
        const float left = static_cast<float>(j) * t.colW;
        t.lineX.push_back(g.M + TruncToPixel(left + 14.0f * g.V));
        t.textX.push_back(narrow ? t.lineX.back() + t.pad : g.M + TruncToPixel(left + 16.0f * g.V));
    }
    return t;
}

COLORREF LegibleOnWhite(COLORREF colour) {
    constexpr double kEnough = 4.5; // the usual least contrast for small text
    if (ContrastRatio(colour, kWhite) >= kEnough)
        return colour;
    // The same hue, darker by a common factor, the lightest shade that has the contrast.
    auto scaled = [&](int f) { // f in 256ths
        return RGB(GetRValue(colour) * f / 256, GetGValue(colour) * f / 256,
                   GetBValue(colour) * f / 256);
    };
    int lo = 0, hi = 256; // scaled(lo) has the contrast, scaled(hi) has not
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (ContrastRatio(scaled(mid), kWhite) >= kEnough ? lo : hi) = mid;
    }
    return scaled(lo);
}

namespace {

// The longest start of text, cut between characters, that is no wider than width.
std::string LongestStart(CDC& dc, const std::string& text, int width) {
    if (dc.GetTextExtent(text).cx <= width)
        return text;
    // Cut between UTF-8 characters: never before a continuation byte.
    std::size_t lo = 0, hi = text.size();
    auto boundary = [&](std::size_t n) {
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        return n;
    };
    while (lo < hi) { // the longest start that fits: lo fits, hi is the bound
        const std::size_t mid = boundary((lo + hi + 1) / 2);
        if (mid <= lo) {
            // No boundary between lo and hi besides lo: try the next character.
            std::size_t next = lo + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
            if (next <= hi && dc.GetTextExtent(text.substr(0, next)).cx <= width)
                lo = next;
            else
                hi = lo;
            continue;
        }
        if (dc.GetTextExtent(text.substr(0, mid)).cx <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return text.substr(0, lo);
}

} // namespace

std::string FitText(CDC& dc, const std::string& text, int width) {
    if (dc.GetTextExtent(text).cx <= width)
        return text;
    // A cut text says so: "Oven to…" and "Oven t…" are not read as two whole names.
    static const std::string kEllipsis = "\u2026";
    const int room = width - dc.GetTextExtent(kEllipsis).cx;
    if (room < 0)
        return LongestStart(dc, text, width);
    return LongestStart(dc, text, room) + kEllipsis;
}

int CLegendLayout::RowTop(const CReportGeometry& g, int row) const {
    if (rows <= 2)
        return g.K + Units(1.2f * static_cast<float>(row), g.S);
    return g.K + row * pitch;
}

CLegendLayout LegendLayout(const CReportGeometry& g, const CRect& rectDraw, int channels) {
    CLegendLayout l;
    l.rows = (channels + kLegendPerRow - 1) / kLegendPerRow;
    l.footerTop = g.K + Units(3, g.S);
    l.fontH = g.boxH / 68; // the text font
    l.entryH = Units(1, g.S);
    l.pitch = Units(1.2f, g.S);
    if (l.rows > 2) {
        // Down to a line unit above the page's bottom, where the footer then goes.
        l.footerTop = std::max(l.footerTop, rectDraw.bottom - Units(1, g.S));
        l.pitch = std::max(1, (l.footerTop - Units(0.2f, g.S) - g.K) / l.rows);
        l.entryH = std::max(1, l.pitch * 4 / 5);
        l.fontH = std::max(1, std::min(l.fontH, l.pitch * 2 / 3));
    }
    return l;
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

void PrintReportPage(CDC& dc, const CRect& rectDraw, int page, int pageCount, CChartState& state,
                     const CRecordingStore& store) {
    const CReportGeometry g = ReportGeometry(rectDraw);
    CPageTools tools(g);
    CPen* previousPen = dc.SelectObject(&tools.frame);
    CFont* previousFont = dc.SelectObject(&tools.text);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kWhite);
    dc.SetTextColor(kBlack);

    // The chart page's legend may take the footer's room and move it down.
    const CLegendLayout legend = LegendLayout(
        g, rectDraw,
        state.m_tableOnly || !store.m_colorPrint ? 0
                                                 : static_cast<int>(PrintedChannels(store).size()));
    DrawTitleLineAndFooter(dc, g, tools, page, pageCount, store.m_printHeader != 0,
                           legend.footerTop);
    if (page == 1)
        DrawReportHeader(dc, g, tools, store);
    if (state.m_tableOnly)
        DrawTablePage(dc, g, tools, page, state, store);
    else
        DrawChartPage(dc, g, legend, tools, state, store);

    dc.SelectObject(previousFont);
    dc.SelectObject(previousPen);
}
