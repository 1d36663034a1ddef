// The chart's grid, the same on the screen and on paper: grid positions (0 … 23 units) to
// device pixels, and the axes, ticks and dots drawn over them.
#pragma once

#include "chart/scale.h"
#include "platform/ui/dc.h"

// Grid position i along x from `left`, j up from `bottom`, in units of ux and uy pixels.
struct CGridMap {
    float ux = 0.0f, uy = 0.0f;
    int left = 0;   // x of grid position 0
    int bottom = 0; // y of grid position 0
    int X(float i) const { return left + TruncToPixel(i * ux); }
    int Y(float j) const { return bottom - TruncToPixel(j * uy); }
};

// The two axes at position 2, from 2 to 22, in the selected pen.
void DrawGridAxes(CDC& dc, const CGridMap& grid);
// A short tick on an axis at every even position from 4 to 22, in the selected pen, and a dot
// of dotColour every 10 pixels along those grid lines.
void DrawGridLines(CDC& dc, const CGridMap& grid, COLORREF dotColour);
// The scale labels of state (ChartLabels) at their grid positions, in the text mode, alignment
// and font the caller has set.
void DrawGridLabels(CDC& dc, const CGridMap& grid, const CChartState& state);
