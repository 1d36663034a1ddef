/*
 * Keeps the chart's time and temperature windows in CChartState and maps them to pixels and
 * labels. A window spans ten divisions, drawn as 20 grid units starting 2 units in from the left
 * and bottom edges; time divisions are a count in a unit of 1, 60 or 3600 seconds. The fits derive
 * both scales from the recording in the store. The remaining functions apply the edit fields,
 * their spins and zooming to the same state, and return what the dialog must update when the unit
 * changes.
 */
#include "chart/scale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <utility>

#include "acquisition/reading_text.h"
#include "config/config.h"
#include "resources/resource.h"

// Clearing m_curveRows makes the temperature fit read the store's readings again.
void ClearTestMarks(CChartState& state) {
    for (bool& has : state.m_hasLimit)
        has = false;
    state.m_marks.clear();
    state.m_curveRows = nullptr;
}

// Defaults: 30 s and 10 degrees per division, so a 300 s window over 0 to 100 degrees from the
// start.
void ResetChartScales(CChartState& state) {
    state.m_timeUnit = 1;
    state.m_timePerDivision = 30;
    state.m_tempPerDivision = 10.0f;
    state.m_tempBottom = 0;
    state.m_timeOffset = 0;
    for (float& shift : state.m_channelShift)
        shift = 0.0f;
    for (float& value : state.m_currentValues)
        value = 0.0f;
}

int GridX(float unitX, float i) { return TruncToPixel(i * unitX); }

// j counts up from the bottom, while pixel rows grow downward.
int GridY(int height, float unitY, float j) { return height - TruncToPixel(j * unitY); }

int EffectiveTimePerDivision(const CChartState& state) {
    return std::max(1, state.m_timePerDivision);
}

float EffectiveTempPerDivision(const CChartState& state) {
    return state.m_tempPerDivision > 0.0f ? state.m_tempPerDivision : 0.1f;
}

int TimeSpan(const CChartState& state) {
    // Computed in long long and capped: 30 per division in minutes spans 10 × 30 × 60 = 18000 s; a
    // unit of 0 or less counts as 1.
    const long long span = 10LL * EffectiveTimePerDivision(state) * std::max(1, state.m_timeUnit);
    return static_cast<int>(std::min<long long>(span, INT_MAX));
}

int TimeEnd(const CChartState& state) {
    const long long end = static_cast<long long>(state.m_timeOffset) + TimeSpan(state);
    return static_cast<int>(std::clamp<long long>(end, INT_MIN, INT_MAX));
}

int TimeToX(const CChartState& state, int t) {
    const float ux = state.m_unitX;
    // The difference is taken in long long, so t far from the offset does not overflow an int.
    const float delta = static_cast<float>(static_cast<long long>(t) - state.m_timeOffset);
    // Example: unitX 10, offset 0, span 300 s and t = 150 give 20 + 100 = 120.
    return TruncToPixel(2.0f * ux) +
           TruncToPixel(20.0f * ux * delta / static_cast<float>(TimeSpan(state)));
}

CTempWindow TempWindowOf(const CChartState& state, int channel, int height) {
    CTempWindow w;
    // Subtracting the channel's shift from the bottom draws that curve higher by the shift.
    w.lower = static_cast<float>(state.m_tempBottom) - state.m_channelShift[channel];
    w.range = 10.0f * EffectiveTempPerDivision(state);
    w.upper = w.lower + w.range;
    w.height = height;
    w.unitY = state.m_unitY;
    // The plot runs from 2 units above the window's bottom to 22 units, the ten divisions' 20
    // units.
    w.yTop = height - TruncToPixel(22.0f * w.unitY);
    w.yBottom = height - TruncToPixel(2.0f * w.unitY);
    return w;
}

CVisibleRange VisibleRange(const CRecordingStore& store, int offset, int end) {
    const int n = std::clamp(store.m_lastIndex, 0, kMaxSamples - 1);
    CVisibleRange range{n, n};
    // first is the first sample at or after offset, or n when none is.
    for (int k = 0; k < n; ++k) {
        if (store.m_sampleTime[k] >= offset) {
            range.first = k;
            break;
        }
    }
    // last is the first sample at or past end, or n, so the last segment reaches the window's
    // right edge. Example: times 0, 10, 20, 30 with n = 3, offset 15 and end 25 give 2 and 3.
    range.last = n;
    for (int k = range.first; k < n; ++k) {
        if (store.m_sampleTime[k] >= end) {
            range.last = k;
            break;
        }
    }
    return range;
}

// Any unit other than 1 or 60 is named hours.
unsigned TimeUnitStringId(int timeUnit) {
    if (timeUnit == 1)
        return IDS_UNIT_SECONDS;
    if (timeUnit == 60)
        return IDS_UNIT_MINUTES;
    return IDS_UNIT_HOURS;
}

namespace {

// The times hang just below the time axis.
constexpr float kTimeLabelRow = 1.85f;

} // namespace

std::string AxisTemperature(float value, bool tenths) {
    char buffer[32];
    if (tenths)
        std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(value));
    else
        std::snprintf(buffer, sizeof buffer, "%ld", std::lround(static_cast<double>(value)));
    return buffer;
}

namespace {

// %1 and %2 of format replaced by a and b.
std::string FillTwo(std::string format, const std::string& a, const std::string& b) {
    // Only the first occurrence of each mark is replaced; a missing mark leaves the format as it
    // is.
    for (const auto& [mark, text] : {std::pair<const char*, const std::string&>{"%1", a},
                                     std::pair<const char*, const std::string&>{"%2", b}}) {
        const std::size_t at = format.find(mark);
        if (at != std::string::npos)
            format.replace(at, 2, text);
    }
    return format;
}

} // namespace

std::vector<CChartLabel> ChartLabels(const CChartState& state, const std::string& unitText,
                                     const CDivisionFormats& formats, float lineHeight) {
    std::vector<CChartLabel> labels;
    // Time: the value of every second grid line; the last one ends at the chart's edge.
    const long long division =
        static_cast<long long>(EffectiveTimePerDivision(state)) * std::max(1, state.m_timeUnit);
    for (int k = 0; k <= 5; ++k) {
        // Labels go every second grid line at i = 2, 6 … 22, valued offset + 2k divisions: 30 s
        // per division gives 0, 60 … 300 s.
        const long long t = std::min<long long>(state.m_timeOffset + 2 * k * division, INT_MAX);
        CChartLabel label{FormatElapsed(static_cast<int>(t)), 2.0f + 4.0f * static_cast<float>(k),
                          kTimeLabelRow};
        if (k == 5) {
            // The last label is right-aligned at the plot's right edge so its text stays inside
            // the chart.
            label.i = 22.95f;
            label.align = CChartLabel::kRight;
        }
        labels.push_back(label);
    }
    // Temperature: every grid line, right-aligned beside the axis; the shifts are the curves'.
    const float per = EffectiveTempPerDivision(state);
    // Tenths show when the step is not whole: 2.5 gives 25 % 10 = 5, 10.0 gives 0.
    const bool tenths = std::lround(per * 10.0f) % 10 != 0;
    for (int k = 0; k <= 10; ++k) {
        const float value = static_cast<float>(state.m_tempBottom) + static_cast<float>(k) * per;
        labels.push_back({AxisTemperature(value, tenths), 1.85f,
                          2.0f + 2.0f * static_cast<float>(k), CChartLabel::kRight, true});
    }
    // The division sizes, on the row below the times.
    const float row = kTimeLabelRow - std::clamp(lineHeight, 0.1f, 0.9f);
    labels.push_back(
        {FillTwo(formats.temp, AxisTemperature(per, tenths), ""), 0.15f, row, CChartLabel::kLeft});
    labels.push_back(
        {FillTwo(formats.time, std::to_string(EffectiveTimePerDivision(state)), unitText), 12.0f,
         row});
    return labels;
}

void FitTimeScale(CChartState& state, const CRecordingStore& store) {
    const int n = std::clamp(store.m_lastIndex, 0, kMaxSamples - 1);
    // The newest sample's time, at least 60 s, so the shortest window shows one minute.
    int d = store.m_sampleTime[n];
    if (d < 60)
        d = 60;
    state.m_timeUnit = 1;
    // Rounded up, so that the ten divisions reach the newest sample (6059 s would otherwise
    // get 100 minutes).
    if (d > 100) {
        state.m_timeUnit = 60;
        d = (d + 59) / 60;
        if (d > 100) {
            state.m_timeUnit = 3600;
            d = (d + 59) / 60;
        }
    }
    // A tenth of the span, rounded up and capped by the field. Example: 6059 s gives 101 minutes,
    // so 2 hours, and 1 hour per division; 250 s gives 5 minutes and 1 minute per division.
    state.m_timePerDivision = std::min((d + 9) / 10, TimeDivFieldHigh(state.m_timeUnit));
    // The window shows the whole recording from its start, not the scale over a later stretch.
    state.m_timeOffset = 0;
}

void FitTemperatureScale(CChartState& state, const CRecordingStore& store) {
    float max = 0.0f, min = 0.0f;
    bool found = false;
    const int n = std::clamp(store.m_lastIndex, 0, kMaxSamples - 1);
    for (int c = 0; c < kMaxChannels; ++c) {
        if (!store.m_channelShown[c])
            continue;
        // The curves drawn: the rises when the chart draws them.
        const float* rows = state.m_curveRows ? state.m_curveRows : store.m_reading.data();
        const float* row = rows + static_cast<std::ptrdiff_t>(c) * kMaxSamples;
        for (int k = 0; k < n; ++k) {
            const float v = row[k];
            if (!IsDrawable(v))
                continue; // status codes and readings the chart leaves out
            max = found ? std::max(max, v) : v;
            min = found ? std::min(min, v) : v;
            found = true;
        }
    }
    if (!found) {
        max = 100.0f;
        min = 0.0f;
    }
    // Truncation moves a negative bound inward, and a sum may round short: one more degree
    // outward keeps the readings inside.
    int bottom = static_cast<int>(min - 0.9f);
    if (static_cast<float>(bottom) > min)
        --bottom;
    int top = static_cast<int>(max + 0.9f);
    if (static_cast<float>(top) < max)
        ++top;
    // Degrees per division rounded up: bottom 11 and top 88 give 8, a window of 11 to 91. Only
    // equal bounds give 0, which becomes 1.
    const int per = (top - bottom + 9) / 10;
    state.m_tempBottom = bottom;
    state.m_tempPerDivision = per > 0 ? static_cast<float>(per) : 1.0f;
}

void FitChartScales(CChartState& state, const CRecordingStore& store) {
    FitTimeScale(state, store);
    FitTemperatureScale(state, store);
}

void PrepareOpenedRecording(CChartState& state, const CRecordingStore& store) {
    // A group count of 0 leaves the groups as they were.
    if (const int groups = UsedGroupCount(store))
        SetGroupCount(groups);
    FitChartScales(state, store);
}

int TimeDivFieldHigh(int timeUnit) { return timeUnit == 3600 ? 10000 : 60; }

// The first call sets the flag and returns false; every later call returns true.
bool ScaleFieldReady(int& readyFlag) {
    if (readyFlag)
        return true;
    readyFlag = 1;
    return false;
}

bool SetTempBottomFromField(CChartState& state, int value) {
    if (value < kTempBottomFieldLow || value > kTempBottomFieldHigh)
        return false;
    state.m_tempBottom = value;
    return true;
}

bool SetTempDivFromField(CChartState& state, int value) {
    if (value < kTempDivFieldLow || value > kTempDivFieldHigh)
        return false;
    // The field holds tenths: 25 gives 2.5 degrees per division.
    state.m_tempPerDivision = static_cast<float>(value) * 0.1f;
    return true;
}

namespace {

// The spin's range follows the new unit: 1 … 60, or 1 … 10000 in hours.
CTimeDivCascade ChangeUnit(CChartState& state, int unit, int perDivision) {
    state.m_timeUnit = unit;
    state.m_timePerDivision = perDivision;
    CTimeDivCascade result;
    result.setLabel = true;
    result.labelId = TimeUnitStringId(unit);
    result.setSpin = true;
    result.spinLow = kTimeDivFieldLow;
    result.spinHigh = TimeDivFieldHigh(unit);
    result.spinPos = perDivision;
    return result;
}

} // namespace

CTimeDivCascade StepTimeDivPastEnd(CChartState& state, int direction) {
    const int unit = state.m_timeUnit, per = state.m_timePerDivision;
    // Each step keeps the seconds per division: 1 minute down becomes 60 s, 60 s up becomes 1
    // minute. At 1 s, in hours going up, or with direction 0, the empty cascade changes nothing.
    if (direction < 0 && per <= kTimeDivFieldLow && unit == 60)
        return ChangeUnit(state, 1, 60);
    if (direction < 0 && per <= kTimeDivFieldLow && unit == 3600)
        return ChangeUnit(state, 60, 60);
    if (direction > 0 && per >= 60 && unit == 1)
        return ChangeUnit(state, 60, 1);
    if (direction > 0 && per >= 60 && unit == 60)
        return ChangeUnit(state, 3600, 1);
    return {};
}

bool ZoomTimeScale(CChartState& state, int in) {
    // Seconds per division, finest first; 36000000 is 10000 hours, the hours field's top.
    static const long long kLadder[] = {
        1,     2,      5,      10,     15,      20,      30,      60,       120,
        300,   600,    900,    1200,   1800,    3600,    7200,    18000,    36000,
        72000, 180000, 360000, 720000, 1800000, 3600000, 7200000, 18000000, 36000000};
    const long long now =
        static_cast<long long>(EffectiveTimePerDivision(state)) * std::max(1, state.m_timeUnit);
    long long next = 0;
    if (in > 0) {
        // Zooming in takes the largest step below the current seconds per division; a value off
        // the ladder, such as 45 s, goes to 30 s.
        for (long long v : kLadder)
            if (v < now)
                next = v;
    } else {
        // Walking from the top down, the last value above the current one is the smallest: 45 s
        // zooms out to 60 s.
        for (auto it = std::rbegin(kLadder); it != std::rend(kLadder); ++it)
            if (*it > now)
                next = *it;
    }
    if (next == 0)
        return false;
    // The step shows in the largest unit that divides it whole: 60 s as 1 minute, 7200 s as 2
    // hours.
    state.m_timeUnit = next < 60 ? 1 : next < 3600 ? 60 : 3600;
    state.m_timePerDivision = static_cast<int>(next / state.m_timeUnit);
    return true;
}

CTimeDivCascade SetTimeDivFromField(CChartState& state, int n) {
    // The range is the current unit's, checked before anything is stored.
    if (n < kTimeDivFieldLow || n > TimeDivFieldHigh(state.m_timeUnit)) {
        CTimeDivCascade refused;
        refused.refused = true;
        return refused;
    }
    // The direction compares with the previous value, so typing 1 when 1 is already stored does
    // not change the unit.
    const bool up = n > state.m_timePerDivision;
    const bool down = n < state.m_timePerDivision;
    state.m_timePerDivision = n;
    CTimeDivCascade result;
    auto cascade = [&](int unit, int perDivision, unsigned label, int spinHigh) {
        state.m_timeUnit = unit;
        state.m_timePerDivision = perDivision;
        result.setLabel = true;
        result.labelId = label;
        if (spinHigh > 0) {
            result.setSpin = true;
            result.spinLow = 1;
            result.spinHigh = spinHigh;
            result.spinPos = perDivision;
        }
    };
    // At 1 going down, hours become 60 minutes and minutes become 60 seconds; at 1 second only the
    // label is set (spinHigh 0 leaves the spin).
    if (n == 1 && down) {
        if (state.m_timeUnit == 3600)
            cascade(60, 60, IDS_UNIT_MINUTES, 60);
        else if (state.m_timeUnit == 60)
            cascade(1, 60, IDS_UNIT_SECONDS, 60);
        else if (state.m_timeUnit == 1)
            cascade(1, 1, IDS_UNIT_SECONDS, 0);
    } else if (n == 60 && up) {
        // At 60 going up, seconds become 1 minute, minutes become 1 hour with the hours' range,
        // and in hours 60 stays with only the label set.
        if (state.m_timeUnit == 1)
            cascade(60, 1, IDS_UNIT_MINUTES, 60);
        else if (state.m_timeUnit == 60)
            cascade(3600, 1, IDS_UNIT_HOURS, TimeDivFieldHigh(3600));
        else if (state.m_timeUnit == 3600)
            cascade(3600, 60, IDS_UNIT_HOURS, 0);
    }
    return result;
}
