// The form's controls at fixed fractions of the client size, and the chart window's grid.
#pragma once

#include <vector>

#include "chart/chart_state.h"

struct CControlPlace {
    unsigned id = 0;
    CRect rect; // view coordinates; right = x + width, bottom = y + height
    bool shown = false;
};

// The controls left of the chart take their shares of paneWidth when the client is narrower:
// at a small window the chart gives up room rather than those controls cutting their texts. 0
// (or anything up to the client width) lays out by the client width alone.

// The chart window's place: from 22 % of the width to the right edge, 97.5 % of the height.
CRect ChartRectFor(int clientWidth, int clientHeight, int paneWidth = 0);

// Every control of the form in the order it is placed, with its rectangle and visibility.
std::vector<CControlPlace> LayoutControlTable(int clientWidth, int clientHeight, bool tableOnly,
                                              int paneWidth = 0);

// The smallest width whose share makes the control (one left of the chart) at least the given
// pixels wide; 0 for a control that takes no share of the width.
int PaneWidthFor(unsigned id, int pixels);

// Records the client size and recomputes the chart rectangle and its grid units.
void ApplyLayout(CChartState& state, int clientWidth, int clientHeight, int paneWidth = 0);

// One grid unit of a chart window side, in single precision.
float GridUnit(int size);

// Recomputes the grid units from the chart rectangle (printing leaves its own there).
void RecomputeUnits(CChartState& state);
