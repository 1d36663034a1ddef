// The chart's state as the main view keeps it: layout, scales, shifts, cursor. Plain data, so
// the geometry and drawing functions take it without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/store.h"
#include "platform/ui/dc.h"

// One grid unit is a twenty-third of the chart window, in single precision.
constexpr float kGridUnitFactor = 0.04347826f;

// A reading is drawn only inside this band; status codes lie far above it.
constexpr float kDrawableLow = -100.0f;
constexpr float kDrawableHigh = 1000.0f;

struct CChartState {
    // Layout, from the last layout of the view.
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_paneWidth = 0; // the width the controls left of the chart take their shares of
    CRect m_chartRect;
    float m_unitX = 0.0f;
    float m_unitY = 0.0f;
    int m_layoutDone = 0;
    int m_tableOnly = 0;

    // Scales.
    int m_timeUnit = 1;         // seconds per unit: 1, 60, 3600
    int m_timePerDivision = 30; // units per division
    float m_tempPerDivision = 10.0f;
    int m_tempBottom = 0;
    int m_timeOffset = 0; // seconds at the plot's left edge
    int m_timeEnd = 0;    // seconds at its right edge, recomputed at every draw

    float m_channelShift[kMaxChannels] = {};
    float m_currentValues[kMaxChannels] = {};

    int m_cursorX = 0; // view coordinates
    int m_cursorTime = 0;
    // Set by the first click into the plot, cleared with the store: the line then stands where
    // the cursor sample's time is; before, there is none.
    int m_cursorPlaced = 0;
    // The cursor names the newest sample and keeps naming it as samples arrive (a live
    // recording's cursor before any click, or one placed on its newest sample).
    int m_cursorOnNewest = 0;
    // The time window moves on when the newest sample passes its right edge; cleared while
    // the user has scrolled away from the end.
    int m_followNewest = 1;

    // Each scale edit field ignores its first change notification after the view initialises.
    int m_timeDivReady = 0;
    int m_tempDivReady = 0;
    int m_tempBottomReady = 0;

    CFont m_labelFont;
    // The recording's rise test, if any: a channel's maximum temperature drawn as a dashed line
    // in its colour, and the events as marks along the plot's top.
    bool m_hasLimit[kMaxChannels] = {};
    float m_limitTemp[kMaxChannels] = {};
    struct Mark {
        std::int32_t time = 0;
        bool alarm = false; // a limit crossed or the instrument lost
        std::string text;
    };
    std::vector<Mark> m_marks;
    // Readings drawn instead of the store's, laid out as the store's (kMaxSamples a channel):
    // the rises over the ambient. Null: the store's temperatures.
    const float* m_curveRows = nullptr;
};

// No limit lines, no marks and the store's own readings: the chart of a recording without a
// test.
void ClearTestMarks(CChartState& state);

// The scale fields' initial values, as the store's initialisation sets them.
void ResetChartScales(CChartState& state);
