// The time cursor and the time scroll bar as plain rules of the chart state and the store.
#pragma once

#include "chart/chart_state.h"

// First sample 0 … N−1 whose time is at least t, else N.
int SampleAtOrAfter(const CRecordingStore& store, int t);

// Elapsed time under view x: the inverse of the time mapping, truncated toward zero.
int CursorTimeFromX(const CChartState& state, int viewX);

// Cursor time and current values from the sample at or after t.
void MoveCursorToSample(CChartState& state, const CRecordingStore& store, int t);

// The cursor line's view x for elapsed time t (the time mapping plus the chart's left).
int CursorLineX(const CChartState& state, int t);
// Whether a line at view x lies on the plot, between its left and right edges.
bool CursorLineOnPlot(const CChartState& state, int viewX);
// A click or drag at view x: the cursor takes the sample at or after x's time, and its line
// moves to where that sample's time is.
void PlaceCursor(CChartState& state, const CRecordingStore& store, int viewX);
// At every drawing: a placed cursor keeps its sample and its line follows that sample's time
// under the present scales; an unplaced one takes the sample under m_cursorX and has no line.
// A cursor on the newest sample (m_cursorOnNewest) takes the newest one.
// True when a line is to be drawn at m_cursorX.
bool SettleCursor(CChartState& state, const CRecordingStore& store);

// The offset of a time window moved by whole page steps (ten divisions, the scroll bar's page
// step) until it shows time t; the offset itself when it shows t already. Never below 0.
int OffsetShowing(const CChartState& state, int t);
// A live recording's newest sample passed the right edge of the time window: the window moves
// on by whole page steps until it shows that sample, unless the user scrolled away from the
// end. True when the offset changed.
bool FollowNewestSample(CChartState& state, const CRecordingStore& store);
// Whether the window at offset shows the newest sample: scrolling there resumes following.
bool WindowShowsNewest(const CChartState& state, const CRecordingStore& store, int offset);

// Whether a mouse event at point p (view coordinates) moves the cursor: inside the chart
// rectangle, strictly inside the plot band, and for a move only with the left button alone.
bool MouseMovesCursor(const CChartState& state, CPoint p, UINT keyFlags, bool buttonDown);

// A scroll request of the time scroll bar. handled is false for codes that change nothing
// (left, right, end of scroll): no redraw then.
struct CScrollResult {
    bool handled = false;
    int offset = 0;
    int position = 0; // scroll bar position, 0 … kScrollRangeMax
};
CScrollResult ScrollTimeWindow(const CChartState& state, const CRecordingStore& store, UINT code,
                               int thumbPos);

// The time scroll bar's range is 0 … kScrollRangeMax; its thumb stands at the end of the bar
// when the window shows the end of the recording (the furthest offset scrolling allows, the
// newest sample's time less five divisions), and at the start for offset 0.
constexpr int kScrollRangeMax = 32767;
// Scroll bar position of an offset over that furthest offset; 0 when there is no room to scroll.
int ScrollPosition(const CChartState& state, int offset, int end);
