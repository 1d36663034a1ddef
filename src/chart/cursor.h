// The time cursor and the time scroll bar as plain rules of the chart state and the store.
#pragma once

#include "chart/chart_state.h"

// Key flags of mouse messages and request codes of a horizontal scroll bar.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;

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
