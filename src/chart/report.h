// The printed report on a printer's device context: a title line and a footer on every page, the
// report header on page 1, then one chart page or the table of all samples over as many pages
// as it needs. Geometry is in device units of the page, on twelfths of its drawing area.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_state.h"
#include "chart/grid.h"
#include "chart/scale.h"

// On paper a reading is drawn only up to 600 degrees; above that the curve has a gap.
constexpr float kPrintDrawableHigh = 600.0f;
inline bool IsPrintDrawable(float v) { return v >= kDrawableLow && v <= kPrintDrawableHigh; }

// Legend entries of the chart page in one row.
constexpr int kLegendPerRow = 8;

// Table pages: 45 rows on the first page of rows (below the report header), 50 on later ones.
constexpr int kFirstPageRows = 45;
constexpr int kPageRows = 50;

struct CReportGeometry {
    int hU = 0, vU = 0;     // margin units: a twelfth of the width and of the height
    int M = 0, N = 0;       // left and right edge of the printed box
    int L = 0, K = 0;       // top and bottom edge
    int boxW = 0, boxH = 0; // its width and height
    float S = 0.0f;         // text line unit, a forty-seventh of boxH
    float V = 0.0f;         // horizontal text unit, a ninetieth of boxW
};
CReportGeometry ReportGeometry(const CRect& rectDraw);

// A multiple of a unit, truncated toward zero before it is added to an edge.
inline int Units(float count, float unit) { return TruncToPixel(count * unit); }

// Pages of rows of the table of samples 0 … lastIndex: (lastIndex + 55) / 50.
int TablePageCount(int lastIndex);
// Pages of the report in the view's mode on a page whose drawing area is pageRect: one chart
// page, or each page of rows times the pages its columns need.
int ReportPageCount(const CChartState& state, const CRecordingStore& store, const CRect& pageRect);

// The samples on page of rows p (from 1), inclusive; empty (last < first) past the table's end.
struct CSampleSpan {
    int first = 0;
    int last = -1;
    int Count() const { return last >= first ? last - first + 1 : 0; }
};
CSampleSpan TablePageSamples(int lastIndex, int rowPage);

// The channels a report prints, on the chart page and in the table: shown and used, in order.
std::vector<int> PrintedChannels(const CRecordingStore& store);

// How many channel columns one table page holds without a cell text wider than its column:
// measured with the table font of this geometry.
int TableColumnsPerPage(const CReportGeometry& g);
// Pages the columns of `channels` channels take side by side (at least 1).
int TableColumnPages(const CReportGeometry& g, int channels);

// One table page: the samples of its page of rows and the channels of its page of columns.
// Pages go through the columns first: every page of rows is followed by its further columns.
struct CTableLayout {
    float colW = 0.0f;         // column width
    float rowH = 0.0f;         // row height
    int top = 0;               // T0: top of the heading row
    int rowPage = 1;           // page of rows (TablePageSamples)
    int columnPage = 0;        // which page of columns, from 0
    int columnPages = 1;       // pages of columns per page of rows
    int right = 0;             // right edge of the table: N
    int pad = 0;               // least gap between a rule and a text
    std::vector<int> channels; // the channels of this page, one column each
    std::vector<int> lineX;    // left line of each column
    std::vector<int> textX;    // where each column's texts start
    int RowTop(int row) const { return top + TruncToPixel(static_cast<float>(row) * rowH); }
    // Where the texts of column j must end: the next column's line, or the table's edge.
    int TextLimit(std::size_t j) const {
        return (j + 1 < lineX.size() ? lineX[j + 1] : right) - pad;
    }
};
CTableLayout TableLayout(const CReportGeometry& g, const CRecordingStore& store, int page);

// "%0.1f" of a reading from -100 to 1000, written into buf without a format call: a table
// holds millions.
std::string_view OneDecimalText(float v, char (&buf)[32]);

// A text colour of the hue of `colour` with a contrast of at least 4.5 : 1 on white paper (the
// colour itself when it has it).
COLORREF LegibleOnWhite(COLORREF colour);

// Text as it fits width in the context's current font: whole, else the longest start (cut
// between characters) followed by "…", else (no room even for that) the longest start alone.
std::string FitText(CDC& dc, const std::string& text, int width);

// The legend of the chart page: rows of eight entries below the box. Two rows keep the line
// unit's spacing above the footer; more rows share the room down to a footer moved to the
// page's bottom, in a smaller font.
struct CLegendLayout {
    int rows = 0;
    int pitch = 0;     // from one row's top to the next
    int entryH = 0;    // height of a colour chip
    int fontH = 0;     // character height of the entry texts
    int footerTop = 0; // top of the page footer
    int RowTop(const CReportGeometry& g, int row) const;
};
CLegendLayout LegendLayout(const CReportGeometry& g, const CRect& rectDraw, int channels);

// The chart page's grid units: ux from the box width, uy from the chart height Hc = 9/10 of the
// box, grid position 0 at the left M of the box and the reference bottom B below the header.
using CPaperChart = CGridMap;
CPaperChart PaperChart(const CReportGeometry& g);

// One curve of a chart page as line segments, and where its last one ends.
struct CPrintedSegment {
    int x0, y0, x1, y1;
};
// Every segment k → k+1 whose two readings are printable: the reference.
std::vector<CPrintedSegment> PrintedCurveEverySegment(const CChartState& state,
                                                      const CRecordingStore& store,
                                                      const CPaperChart& paper, int channel);
// The same curve with each device column's run of points cut to its first, lowest, highest and
// last (and a line's second point): with round ends and joins the pen covers the same area, so
// the page prints the same pixels from a few points per column.
std::vector<CPrintedSegment> PrintedCurve(const CChartState& state, const CRecordingStore& store,
                                          const CPaperChart& paper, int channel);
// The segments in the selected pen, those that meet end to start as one line.
void DrawJoined(CDC& dc, const std::vector<CPrintedSegment>& segments);

// Draws page `page` of `pageCount` on the printer context whose drawing area is rectDraw. Leaves
// the paper units in m_unitX and m_unitY and sets m_timeEnd; the next screen drawing recomputes
// them.
void PrintReportPage(CDC& dc, const CRect& rectDraw, int page, int pageCount, CChartState& state,
                     const CRecordingStore& store);
