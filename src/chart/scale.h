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

// The chart's scale labels at their grid positions: every second temperature grid line and
// every second time grid line with its value, and the size of a division with its unit on a row
// of its own below the time labels, where it cannot be taken for a value.
struct CChartLabel {
    enum Align { kLeft = -1, kCentre = 0, kRight = 1 };
    std::string text;
    float i, j;
    Align align = kCentre;
    // true: centred on j (a value beside its grid line); false: hanging down from j.
    bool middle = false;
};
unsigned TimeUnitStringId(int timeUnit);
// The formats of the two division sizes: %1 the degrees ("10"), and %1 the count and %2 the
// unit name ("30", "s").
struct CDivisionFormats {
    std::string temp = "%1 \u00B0C/div";
    std::string time = "%1 %2/div";
};
// unitText: the name of the time unit (a string of the language library); lineHeight: the
// height of a line of label text in grid units, which sets the division sizes' row just below the
// times (clear of what lies below the chart, such as the printed legend).
std::vector<CChartLabel> ChartLabels(const CChartState& state, const std::string& unitText,
                                     const CDivisionFormats& formats = {}, float lineHeight = 0.8f);
// A temperature as an axis label: whole degrees when the step has no tenths, else one decimal.
std::string AxisTemperature(float value, bool tenths);

// What the three scale edit fields (and their spins) hold. Every value a fit gives lies inside,
// so a field always shows what the chart draws: readings from -100 to 1000 need up to 110 degrees
// per division, and the longest recording the settings allow (100000 hours) 10000 hours.
constexpr int kTempBottomFieldLow = -100;
constexpr int kTempBottomFieldHigh = 1000;
constexpr int kTempDivFieldLow = 1; // tenths of a degree
constexpr int kTempDivFieldHigh = 1100;
constexpr int kTimeDivFieldLow = 1;
int TimeDivFieldHigh(int timeUnit); // 60 seconds or minutes, 10000 hours

// Time fit: unit and units per division so that ten divisions cover the recording.
void FitTimeScale(CChartState& state, const CRecordingStore& store);
// Temperature fit: bottom and degrees per division whose window holds every drawable reading
// of the shown channels (0.0 to 100.0 when there is none).
void FitTemperatureScale(CChartState& state, const CRecordingStore& store);
// Both fits.
void FitChartScales(CChartState& state, const CRecordingStore& store);
// A recording just read from a file or imported, prepared as the program shows it: the group
// count from its used channels (UsedGroupCount; unchanged when none is used), then both fits.
// The window and qmx-cli chart and report all take this one step.
void PrepareOpenedRecording(CChartState& state, const CRecordingStore& store);

// The first change notification of a scale edit field after the view initialised only sets
// the field's ready flag: false then, true afterwards.
bool ScaleFieldReady(int& readyFlag);

// A field's value outside its range is refused (false) and changes nothing, as the spin
// refuses it.
bool SetTempBottomFromField(CChartState& state, int value);
// The field holds tenths of a degree.
bool SetTempDivFromField(CChartState& state, int value);

// What the time-per-division field's change did besides storing n.
struct CTimeDivCascade {
    bool refused = false; // outside the field's range: nothing changed
    bool setLabel = false;
    unsigned labelId = 0;
    bool setSpin = false; // range and position
    int spinLow = 0, spinHigh = 0, spinPos = 0;
};
// Stores n; at n = 1 going down or n = 60 going up, changes the unit keeping the seconds.
// Typed and spun values alike; n outside the field's range is refused.
CTimeDivCascade SetTimeDivFromField(CChartState& state, int n);
// The time scale one step finer (in > 0) or coarser (in < 0) on the ladder 1, 2, 5, 10, 15,
// 20, 30 seconds, the same in minutes, then 1, 2, 5, 10, 20, 50 … 10000 hours, in the unit that
// shows it (60 seconds as 1 minute). False at an end of the ladder: nothing changes.
bool ZoomTimeScale(CChartState& state, int in);
// An arrow pressed at an end of the spin's range (direction +1 up, -1 down) goes on into the
// next unit, keeping the seconds: 1 min down gives 60 s, 60 s up 1 min, 1 h down 60 min,
// 60 min up 1 h. Nothing changes (no label) at 1 s or at the top of the hours.
CTimeDivCascade StepTimeDivPastEnd(CChartState& state, int direction);
