// The printed report on a printer's device context: a title line and a footer on every page, the
// report header on page 1, then one chart page or the table of all samples over as many pages
// as it needs. Geometry is in device units of the page, on twelfths of its drawing area.
#pragma once

#include <string>
#include <vector>

#include "chart/chart_state.h"
#include "chart/scale.h"

// On paper a reading is drawn only up to 600 degrees; above that the curve has a gap.
constexpr float kPrintDrawableHigh = 600.0f;
inline bool IsPrintDrawable(float v) { return v >= kDrawableLow && v <= kPrintDrawableHigh; }

// At most this many curves share a chart page (and its one row of legend entries).
constexpr int kMaxPrintedChannels = 8;

// Table pages: 45 rows on page 1 (below the report header), 50 on each later page.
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

// Pages of the table of samples 1 … lastIndex; sample 0 is not printed.
int TablePageCount(int lastIndex);
// Pages of the report in the view's mode: one chart page, or the table's pages.
int ReportPageCount(const CChartState& state, const CRecordingStore& store);

// The samples on table page p (from 1), inclusive; empty (last < first) past the table's end.
struct CSampleSpan {
    int first = 1;
    int last = 0;
    int Count() const { return last >= first ? last - first + 1 : 0; }
};
CSampleSpan TablePageSamples(int lastIndex, int page);

// Columns of the table: every shown channel (of all 64) in channel order.
struct CTableLayout {
    float colW = 0.0f;         // column width
    float rowH = 0.0f;         // row height
    int top = 0;               // T0: top of the heading row
    std::vector<int> channels; // shown channels, one column each
    std::vector<int> lineX;    // left line of each column
    std::vector<int> textX;    // where each column's texts start
    int RowTop(int row) const { return top + TruncToPixel(static_cast<float>(row) * rowH); }
};
CTableLayout TableLayout(const CReportGeometry& g, const CRecordingStore& store, int page);

// The channels a chart page prints: the first eight shown, in channel order.
std::vector<int> ChartPageChannels(const CRecordingStore& store);

// The chart page's grid units: ux from the box width, uy from the chart height Hc = 9/10 of the
// box, the reference bottom B below the header.
struct CPaperChart {
    float ux = 0.0f, uy = 0.0f;
    int left = 0;   // M: x of grid position 0
    int bottom = 0; // B: y of grid position 0
    int X(float i) const { return left + TruncToPixel(i * ux); }
    int Y(float j) const { return bottom - TruncToPixel(j * uy); }
};
CPaperChart PaperChart(const CReportGeometry& g);

// One curve of a chart page as line segments, and where its last one ends.
struct CPrintedSegment {
    int x0, y0, x1, y1;
};
std::vector<CPrintedSegment> PrintedCurve(const CChartState& state, const CRecordingStore& store,
                                          const CPaperChart& paper, int channel);

// Draws page `page` of `pageCount` on the printer context whose drawing area is rectDraw. Leaves
// the paper units in m_unitX and m_unitY and sets m_timeEnd; the next screen drawing recomputes
// them.
void PrintReportPage(CDC& dc, const CRect& rectDraw, int page, int pageCount, CChartState& state,
                     const CRecordingStore& store);
