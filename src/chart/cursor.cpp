/*
 * Maps view x to elapsed time and time to sample indices for the chart's cursor, and turns time
 * scroll bar requests into time offsets. PlaceCursor handles a click: x becomes a time, that time
 * becomes the first sample at or after it, and the line snaps to that sample's own time.
 * SettleCursor repeats this at each drawing, so a placed line follows its sample under changed
 * scales. FollowNewestSample moves m_timeOffset by whole ten-division pages, and ScrollTimeWindow
 * moves it by divisions. The offset is kept within 0 and the newest sample's time less five
 * divisions, and ScrollPosition maps it to 0 … kScrollRangeMax.
 */
#include "chart/cursor.h"

#include <algorithm>
#include <climits>

#include "chart/scale.h"

namespace {

// m_lastIndex is clamped into the arrays, so an out-of-range index still addresses a stored
// sample.
int NewestIndex(const CRecordingStore& store) {
    return std::clamp(store.m_lastIndex, 0, kMaxSamples - 1);
}

// The test !(v > INT_MIN) catches NaN, which becomes 0, and values at or below INT_MIN; other
// values truncate toward zero.
int ToIntClamped(double v) {
    if (!(v > INT_MIN))
        return v != v ? 0 : INT_MIN;
    if (v >= INT_MAX)
        return INT_MAX;
    return static_cast<int>(v);
}

} // namespace

// A linear scan of samples 0 … n−1. When none qualifies it returns n, so the newest sample stands
// for any later time.
int SampleAtOrAfter(const CRecordingStore& store, int t) {
    const int n = NewestIndex(store);
    for (int k = 0; k < n; ++k) {
        if (store.m_sampleTime[k] >= t)
            return k;
    }
    return n;
}

// Grid unit 2 is the offset and unit 22 is offset plus TimeSpan. Example: unitX 10, left 0, span
// 300, offset 0, viewX 120 gives (120 − 20) · 300 / 200 = 150.
int CursorTimeFromX(const CChartState& state, int viewX) {
    const float ux = state.m_unitX;
    if (!(ux > 0.0f))
        return state.m_timeOffset; // a chart window without width shows no time
    const float xc = static_cast<float>(viewX - state.m_chartRect.left);
    const float t = (xc - 2.0f * ux) * static_cast<float>(TimeSpan(state)) / (20.0f * ux) +
                    static_cast<float>(state.m_timeOffset);
    return ToIntClamped(t);
}

void MoveCursorToSample(CChartState& state, const CRecordingStore& store, int t) {
    const int i = SampleAtOrAfter(store, t);
    state.m_cursorTime = store.m_sampleTime[i];
    for (int c = 0; c < kMaxChannels; ++c)
        state.m_currentValues[c] = store.Reading(c, i);
}

// The sum is taken in long long and clamped to half the int range, leaving room for the
// subtraction in CursorLineOnPlot.
int CursorLineX(const CChartState& state, int t) {
    const long long x = static_cast<long long>(state.m_chartRect.left) + TimeToX(state, t);
    return static_cast<int>(std::clamp<long long>(x, INT_MIN / 2, INT_MAX / 2));
}

bool CursorLineOnPlot(const CChartState& state, int viewX) {
    const int x = viewX - state.m_chartRect.left;
    return x >= GridX(state.m_unitX, 2) && x <= GridX(state.m_unitX, 22);
}

void PlaceCursor(CChartState& state, const CRecordingStore& store, int viewX) {
    const int t = CursorTimeFromX(state, viewX);
    MoveCursorToSample(state, store, t);
    // Records whether the click landed on the newest sample, so that later live samples keep
    // carrying the cursor along.
    state.m_cursorOnNewest = SampleAtOrAfter(store, t) == NewestIndex(store);
    state.m_cursorPlaced = 1;
    state.m_cursorX = CursorLineX(state, state.m_cursorTime);
}

bool SettleCursor(CChartState& state, const CRecordingStore& store) {
    if (state.m_cursorOnNewest) {
        const int i = NewestIndex(store); // no search: this runs with every live sample
        state.m_cursorTime = store.m_sampleTime[i];
        for (int c = 0; c < kMaxChannels; ++c)
            state.m_currentValues[c] = store.Reading(c, i);
        if (!state.m_cursorPlaced)
            return false;
        state.m_cursorX = CursorLineX(state, state.m_cursorTime);
        return CursorLineOnPlot(state, state.m_cursorX);
    }
    // An unplaced cursor only refreshes the readouts from the time under m_cursorX, and it draws
    // no line.
    if (!state.m_cursorPlaced) {
        MoveCursorToSample(state, store, CursorTimeFromX(state, state.m_cursorX));
        return false;
    }
    // The search by the cursor's own time finds the same sample while sample times are unchanged;
    // only x is remapped.
    MoveCursorToSample(state, store, state.m_cursorTime);
    state.m_cursorX = CursorLineX(state, state.m_cursorTime);
    return CursorLineOnPlot(state, state.m_cursorX);
}

bool WindowShowsNewest(const CChartState& state, const CRecordingStore& store, int offset) {
    const long long newest = store.m_sampleTime[NewestIndex(store)];
    return newest <= static_cast<long long>(offset) + TimeSpan(state);
}

// Moves by whole pages, rounding up. Example: page 300, offset 0, t 650 gives (650 − 300 + 299) /
// 300 = 2 pages, so offset 600 shows 650.
int OffsetShowing(const CChartState& state, int t) {
    const long long page = TimeSpan(state); // ten divisions: the scroll bar's page step
    long long offset = state.m_timeOffset;
    if (t < offset)
        offset -= (offset - t + page - 1) / page * page;
    else if (t > offset + page)
        offset += (t - offset - page + page - 1) / page * page;
    return static_cast<int>(std::clamp<long long>(offset, 0, INT_MAX));
}

bool FollowNewestSample(CChartState& state, const CRecordingStore& store) {
    if (!state.m_followNewest || WindowShowsNewest(state, store, state.m_timeOffset))
        return false;
    state.m_timeOffset = OffsetShowing(state, store.m_sampleTime[NewestIndex(store)]);
    return true;
}

bool MouseMovesCursor(const CChartState& state, CPoint p, UINT keyFlags, bool buttonDown) {
    const CRect& r = state.m_chartRect;
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom)
        return false;
    // For a move, keyFlags must equal MK_LBUTTON exactly, so holding any other key or button
    // excludes the event.
    if (!buttonDown && keyFlags != MK_LBUTTON)
        return false;
    const float x = static_cast<float>(p.x);
    const float left = static_cast<float>(r.left);
    // The strict bounds exclude the plot's edge grid lines, unlike CursorLineOnPlot's inclusive
    // test.
    return left + 2.0f * state.m_unitX < x && x < left + 22.0f * state.m_unitX;
}

namespace {

// The furthest offset scrolling allows: the newest sample's time less five divisions.
long long FurthestOffset(long long step, long long end) { return std::max(0LL, end - 5 * step); }

// A time unit below 1 counts as 1, so the step never collapses to zero from the unit.
long long DivisionSeconds(const CChartState& state) {
    return static_cast<long long>(EffectiveTimePerDivision(state)) * std::max(1, state.m_timeUnit);
}

} // namespace

int ScrollPosition(const CChartState& state, int offset, int end) {
    const long long furthest = FurthestOffset(DivisionSeconds(state), end);
    if (furthest <= 0)
        return 0;
    // Rounded up, so that the thumb's position read back (rounded down) gives the same offset:
    // the bar reports its position again when it is let go.
    const long long position =
        (static_cast<long long>(offset) * kScrollRangeMax + furthest - 1) / furthest;
    return static_cast<int>(std::clamp<long long>(position, 0, kScrollRangeMax));
}

CScrollResult ScrollTimeWindow(const CChartState& state, const CRecordingStore& store, UINT code,
                               int thumbPos) {
    CScrollResult result;
    const long long step = DivisionSeconds(state);
    const long long end = store.m_sampleTime[NewestIndex(store)];
    long long offset = state.m_timeOffset;
    switch (code) {
    case SB_LINELEFT: offset -= step; break;
    case SB_LINERIGHT: offset += step; break;
    case SB_PAGELEFT: offset -= 10 * step; break;
    case SB_PAGERIGHT: offset += 10 * step; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        if (thumbPos != 0)
            offset = FurthestOffset(step, end) * std::clamp(thumbPos, 0, kScrollRangeMax) /
                     kScrollRangeMax;
        break;
    default: result.offset = state.m_timeOffset; return result;
    }
    // The end clamp runs before the zero clamp, so a recording shorter than five divisions always
    // ends at offset 0.
    if (offset > end - 5 * step)
        offset = end - 5 * step;
    if (offset < 0)
        offset = 0;
    result.handled = true;
    result.offset = static_cast<int>(std::min<long long>(offset, INT_MAX));
    result.position = ScrollPosition(state, result.offset, static_cast<int>(end));
    return result;
}
