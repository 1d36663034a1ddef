// The on-screen chart, drawn on any device context: background, axes, grid, labels, curves and
// the inverted cursor line, in that order.
#pragma once

#include "chart/chart_state.h"
#include "chart/scale.h"

// How curves reach the surface. PerColumn reduces the samples that share a pixel column to the
// first, lowest, highest and last point of each unbroken run and gives the same pixels as
// EverySegment, which draws each segment on its own and is kept as the reference.
// PerColumnPlain is PerColumn without the processor's wide vector instructions, as on a
// processor that lacks them. Both per-column ways keep each channel's runs on the drawing
// thread and draw them again while the store's sample stamps, the samples in view, the time
// mapping and the channel's window are unchanged (a cursor move, a repaint); rows in place of
// the readings (the rises) are reduced at every drawing.
enum class CurveDrawing { PerColumn, PerColumnPlain, EverySegment };

// Channels the chart considers: 8 per configured group.
int ChartChannelCount();

// Creates the label font from the client width, once per state.
void EnsureLabelFont(CChartState& state, const char* face = "Thimes New Roman");

// Draws the chart in the chart window's client coordinates (its size from m_chartRect), with
// the cursor line where the cursor sample's time is (SettleCursor). The caller refreshes the
// readouts afterwards.
void DrawChart(CDC& dc, CChartState& state, const CRecordingStore& store,
               CurveDrawing curves = CurveDrawing::PerColumn);

// Draws the chart through a memory bitmap of width × height and copies it to windowDc in one
// block. False when there is nothing to draw on (an empty window).
bool RedrawChart(CDC& windowDc, int width, int height, CChartState& state,
                 const CRecordingStore& store, CurveDrawing curves = CurveDrawing::PerColumn);

// The events' marks: half their width and their height in pixels.
constexpr int kMarkSize = 5;
// The mark (an index into m_marks) under a point of the chart window, as last drawn; -1 for
// none.
int MarkAt(const CChartState& state, CPoint chartPoint);

// Inverts the cursor line at view x; a second call at the same x restores the pixels.
void DrawCursorLine(CDC& dc, const CChartState& state, int viewX, int height);
