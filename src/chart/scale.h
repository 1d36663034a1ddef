// The chart's time and temperature windows: mappings to pixels, the visible samples, the
// labels, the two fits and the rules of the three scale edit fields.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "chart/chart_state.h"

// A float of pixels or seconds into an int, truncating toward zero; far values stop at a bound
// that stays clear of overflow in later sums, and NaN gives 0.
inline int TruncToPixel(float v) {
    constexpr float kBound = 1.0e9f;
    if (!(v > -kBound))
        return v != v ? 0 : -static_cast<int>(kBound);
    if (v > kBound)
        return static_cast<int>(kBound);
    return static_cast<int>(v);
}

// Pixel of grid position (i, j) in a chart window of height h: i units right, j units up.
int GridX(float unitX, float i);
int GridY(int height, float unitY, float j);

// Divisions as the mappings use them: a division of 0 (or less) typed into an edit field draws
// as the smallest one its spin allows (1 time unit, 0.1 degree), so nothing divides by zero.
int EffectiveTimePerDivision(const CChartState& state);
float EffectiveTempPerDivision(const CChartState& state);

// Seconds the plot's ten divisions span (at least 1, at most what an int holds).
int TimeSpan(const CChartState& state);
// m_timeOffset plus the span, kept within an int.
int TimeEnd(const CChartState& state);

// x of elapsed time t in the chart window; not clamped, a later time lands right of the plot.
int TimeToX(const CChartState& state, int t);

inline bool IsDrawable(float v) { return v >= kDrawableLow && v <= kDrawableHigh; }

// y of a drawable reading of channel c in a chart window of height h, kept on the plot.
struct CTempWindow {
    float lower, range, upper;
    int height;
    float unitY;
    int yTop, yBottom; // the plot's top and bottom rows
};
CTempWindow TempWindowOf(const CChartState& state, int channel, int height);
inline int ReadingToY(const CTempWindow& w, float v) {
    v = std::clamp(v, w.lower, w.upper);
    const int y = w.height - TruncToPixel(2.0f * w.unitY) -
                  TruncToPixel(20.0f * w.unitY * (v - w.lower) / w.range);
    return std::clamp(y, w.yTop, w.yBottom);
}

// Samples P … Q of the time window [offset, end): segments k = P … Q−1 are the curve.
struct CVisibleRange {
    int first = 0; // P
    int last = 0;  // Q
};
CVisibleRange VisibleRange(const CRecordingStore& store, int offset, int end);

// The six chart labels at their grid positions, centred on x and hanging from y.
struct CChartLabel {
    std::string text;
    float i, j;
};
unsigned TimeUnitStringId(int timeUnit);
// unitText: the name of the time unit (a string of the language library).
std::vector<CChartLabel> ChartLabels(const CChartState& state, const std::string& unitText);

// Time fit: unit and units per division so that ten divisions cover the recording.
void FitTimeScale(CChartState& state, const CRecordingStore& store);
// Temperature fit: bottom and degrees per division from the shown channels' readings.
void FitTemperatureScale(CChartState& state, const CRecordingStore& store);

// The first change notification of a scale edit field after the view initialised only sets
// the field's ready flag: false then, true afterwards.
bool ScaleFieldReady(int& readyFlag);

void SetTempBottomFromField(CChartState& state, int value);
// The field holds tenths of a degree, read unsigned.
void SetTempDivFromField(CChartState& state, unsigned value);

// What the time-per-division field's change did besides storing n.
struct CTimeDivCascade {
    bool setLabel = false;
    unsigned labelId = 0;
    bool setSpin = false; // range and position
    int spinLow = 0, spinHigh = 0, spinPos = 0;
};
// Stores n; at n = 1 going down or n = 60 going up, changes the unit keeping the seconds.
CTimeDivCascade SetTimeDivFromField(CChartState& state, int n);
