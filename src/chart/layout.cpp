/*
 * Places the form's controls at fixed fractions of the client size. The chart takes the right
 * part, and the panel left of it takes its shares of paneWidth whenever that is wider than the
 * client. LayoutControlTable places the chart, the scroll bar and the data list first, then the
 * rows of kRows. ApplyLayout records the size in the chart state and recomputes the grid units
 * from the new chart rectangle. PaneWidthFor works backwards from a wanted width to the pane
 * width.
 */
#include "chart/layout.h"

#include <algorithm>
#include <cmath>

#include "resources/resource.h"

namespace {

// Fractions of the client size convert in double precision and truncate.
int Frac(double fraction, int size) { return static_cast<int>(fraction * size); }

// One control left of the chart: x and w are fractions of the pane width, y and h of the client
// height.
struct Row {
    unsigned id;
    double x, y, w, h;
    int yTwentyFifths; // 18 or 21: y is the integer (n·cy)/25 instead of a fraction
    // No row is shown in table mode, so table-only mode hides the whole panel.
    bool inChartMode;
    bool inTableMode;
};

// IDC_CHART, IDC_TIME_SCROLL and IDC_DATA_LIST are placed apart, before these rows.
constexpr Row kRows[] = {
    {IDC_CHANNEL_LIST, 0.005, 0.008, 0.205, 0.7, 0, true, false},
    {IDC_SCALE_FRAME, 0.005, 0.752, 0.2, 0.255, 0, true, false},
    {IDC_SHOW_ALL, 0.01, 0, 0.06, 0.03, 18, false, false},
    {IDC_ELAPSED_LABEL, 0.09, 0.728, 0.03, 0.03, 0, true, false},
    {IDC_ELAPSED_TIME, 0.125, 0, 0.085, 0.03, 18, true, false},
    {IDC_TIME_UNIT, 0.01, 0.78, 0.05, 0.03, 0, true, false},
    {IDC_TIME_DIV_EDIT, 0.06, 0.78, 0.04, 0.03, 0, true, false},
    {IDC_TIME_DIV_SPIN, 0.1, 0.78, 0.02, 0.03, 0, true, false},
    {IDC_FIT_TIME, 0.13, 0.78, 0.07, 0.03, 0, true, false},
    {IDC_TEMP_DIV_LABEL, 0.005, 0, 0.055, 0.03, 21, true, false},
    {IDC_TEMP_DIV_EDIT, 0.06, 0, 0.04, 0.03, 21, true, false},
    {IDC_TEMP_DIV_SPIN, 0.1, 0, 0.02, 0.03, 21, true, false},
    {IDC_FIT_TEMP, 0.13, 0, 0.07, 0.03, 21, true, false},
    {IDC_TEMP_BOTTOM_LABEL, 0.005, 0.888, 0.05, 0.06, 0, true, false},
    {IDC_TEMP_BOTTOM_EDIT, 0.06, 0.9, 0.04, 0.03, 0, true, false},
    {IDC_TEMP_BOTTOM_SPIN, 0.1, 0.9, 0.02, 0.03, 0, true, false},
    {IDC_FIT_TEMP2, 0.13, 0.9, 0.07, 0.03, 0, true, false},
    {IDC_APPLY, 0.08, 0.952, 0.06, 0.03, 0, true, false},
};

CRect Place(int x, int y, int w, int h) { return CRect(x, y, x + w, y + h); }

} // namespace

CRect ChartRectFor(int cx, int cy, int paneWidth) {
    // The left edge follows the wider of client and pane. For example, cx = 1000 with paneWidth
    // 1200 gives 264; cy = 600 gives a bottom of 585.
    return CRect(Frac(0.22, std::max(cx, paneWidth)), 0, cx, Frac(0.975, cy));
}

float GridUnit(int size) { return static_cast<float>(size) * kGridUnitFactor; }

std::vector<CControlPlace> LayoutControlTable(int cx, int cy, bool tableOnly, int paneWidth) {
    const int px = std::max(cx, paneWidth);
    const CRect chart = ChartRectFor(cx, cy, paneWidth);
    std::vector<CControlPlace> places;
    places.push_back({IDC_CHART, Place(chart.left, 0, cx - chart.left, chart.bottom), !tableOnly});
    // With no wider pane, the scroll bar runs from 22 % to 22 % + 78 % of cx, which is the right
    // edge: at cx = 1000, from 220 with width 780. Otherwise it spans to the right edge directly.
    places.push_back({IDC_TIME_SCROLL,
                      Place(chart.left, Frac(0.975, cy),
                            px == cx ? Frac(0.78, cx) : cx - chart.left, Frac(0.025, cy)),
                      !tableOnly});
    // The data list covers the whole client and is shown only in table-only mode.
    places.push_back({IDC_DATA_LIST, Place(0, 0, cx, cy), tableOnly});
    for (const Row& row : kRows) {
        // Integer arithmetic: 18 with cy = 600 gives 432, and 21 gives 504.
        const int y = row.yTwentyFifths ? (row.yTwentyFifths * cy) / 25 : Frac(row.y, cy);
        places.push_back({row.id, Place(Frac(row.x, px), y, Frac(row.w, px), Frac(row.h, cy)),
                          tableOnly ? row.inTableMode : row.inChartMode});
    }
    return places;
}

int PaneWidthFor(unsigned id, int pixels) {
    for (const Row& row : kRows)
        if (row.id == id && pixels > 0) {
            // For example, 100 pixels at w = 0.06 gives ceil(1666.7) = 1667. The loop adds pixels
            // while the truncated share still falls short.
            int width = static_cast<int>(std::ceil(pixels / row.w));
            while (Frac(row.w, width) < pixels) // the share truncates
                ++width;
            return width;
        }
    // Controls outside kRows, or a pixels value that is not positive, give 0.
    return 0;
}

void RecomputeUnits(CChartState& state) {
    state.m_unitX = GridUnit(state.m_chartRect.Width());
    state.m_unitY = GridUnit(state.m_chartRect.Height());
}

void ApplyLayout(CChartState& state, int cx, int cy, int paneWidth) {
    state.m_clientWidth = cx;
    state.m_clientHeight = cy;
    // The stored pane width is never below cx.
    state.m_paneWidth = std::max(cx, paneWidth);
    state.m_chartRect = ChartRectFor(cx, cy, paneWidth);
    RecomputeUnits(state);
}
