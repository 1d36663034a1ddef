// The time cursor and the time scroll bar as plain rules of the chart state and the store.
#pragma once

#include "chart/chart_state.h"

// First sample 0 … N−1 whose time is at least t, else N.
int SampleAtOrAfter(const CRecordingStore& store, int t);

// Elapsed time under view x: the inverse of the time mapping, truncated toward zero.
int CursorTimeFromX(const CChartState& state, int viewX);

// Cursor time and current values from the sample at or after t.
void MoveCursorToSample(CChartState& state, const CRecordingStore& store, int t);

// Whether a mouse event at point p (view coordinates) moves the cursor: inside the chart
// rectangle, strictly inside the plot band, and for a move only with the left button alone.
bool MouseMovesCursor(const CChartState& state, CPoint p, UINT keyFlags, bool buttonDown);

// A scroll request of the time scroll bar. handled is false for codes that change nothing
// (left, right, end of scroll): no redraw then.
struct CScrollResult {
    bool handled = false;
    int offset = 0;
    int position = 0; // scroll bar position, 0 … 10000 over the recording
};
CScrollResult ScrollTimeWindow(const CChartState& state, const CRecordingStore& store, UINT code,
                               int thumbPos);

// Scroll bar position of an offset: offset · 10000 / end, 0 when end is 0.
int ScrollPosition(int offset, int end);
