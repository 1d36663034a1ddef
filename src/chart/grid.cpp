/*
 * Draws the chart grid onto any device context through a CGridMap, which turns grid positions into
 * device pixels, with y growing downward so larger grid j lies higher. DrawGridAxes and
 * DrawGridLines draw in whatever pen the caller has selected, and DrawGridLabels draws the scale
 * texts that ChartLabels derives from the chart state. The functions keep no state and can be
 * called in any order.
 */
#include "chart/grid.h"

#include <string>
#include <utility>

#include "platform/core/reslib.h"
#include "resources/resource.h"

void DrawGridAxes(CDC& dc, const CGridMap& grid) {
    // One pen path: up the vertical axis from 22 to the corner at (2, 2), then LineTo carries on
    // along the horizontal axis.
    dc.MoveTo(grid.X(2), grid.Y(22));
    dc.LineTo(grid.X(2), grid.Y(2));
    dc.LineTo(grid.X(22), grid.Y(2));
}

void DrawGridLines(CDC& dc, const CGridMap& grid, COLORREF dotColour) {
    const int left = grid.X(2), right = grid.X(22);
    // Ten rows (j = 4, 6, …, 22), each with a tick from the axis out to 2.2 and dots from left up
    // to, but not including, right.
    for (int j = 4; j <= 22; j += 2) {
        const int y = grid.Y(static_cast<float>(j));
        dc.MoveTo(left, y);
        dc.LineTo(grid.X(2.2f), y);
        for (int x = left; x < right; x += 10)
            dc.SetPixel(x, y, dotColour);
    }
    // Y(22) is above Y(2), so top < bottom, and the dots stop short of the horizontal axis.
    const int top = grid.Y(22), bottom = grid.Y(2);
    for (int i = 4; i <= 22; i += 2) {
        const int x = grid.X(static_cast<float>(i));
        dc.MoveTo(x, bottom);
        dc.LineTo(x, grid.Y(2.2f));
        for (int y = top; y < bottom; y += 10)
            dc.SetPixel(x, y, dotColour);
    }
}

void DrawGridLabels(CDC& dc, const CGridMap& grid, const CChartState& state) {
    const std::string unitText = LoadResString(TimeUnitStringId(state.m_timeUnit));
    CDivisionFormats formats;
    // Rises are differences of temperatures: kelvin.
    const unsigned tempFormat = state.m_curveRows ? IDS_RISE_DIVISION : IDS_TEMP_DIVISION;
    // A string that loads empty leaves the default format of CDivisionFormats in place.
    if (std::string temp = LoadResString(tempFormat); !temp.empty())
        formats.temp = std::move(temp);
    if (std::string time = LoadResString(IDS_TIME_DIVISION); !time.empty())
        formats.time = std::move(time);
    // The caller's vertical alignment and mode stay; only the horizontal one changes per label.
    const UINT vertical = dc.SetTextAlign(TA_CENTER | TA_TOP) & ~(TA_LEFT | TA_RIGHT | TA_CENTER);
    // The text height in grid units. For example, 16 pixels at uy = 20 gives 0.8. When uy is not
    // positive, 0.8 is used instead.
    const float lineHeight =
        grid.uy > 0.0f ? static_cast<float>(dc.GetTextExtent("0").cy) / grid.uy : 0.8f;
    for (const CChartLabel& label : ChartLabels(state, unitText, formats, lineHeight)) {
        const UINT horizontal = label.align == CChartLabel::kLeft    ? TA_LEFT
                                : label.align == CChartLabel::kRight ? TA_RIGHT
                                                                     : TA_CENTER;
        dc.SetTextAlign(horizontal | vertical);
        int y = grid.Y(label.j);
        // Raised by half the label's own height, so that it sits centred on row j.
        if (label.middle)
            y -= dc.GetTextExtent(label.text).cy / 2;
        dc.TextOut(grid.X(label.i), y, label.text);
    }
    // Leaves horizontal centring with the caller's vertical bits.
    dc.SetTextAlign(TA_CENTER | vertical);
}
