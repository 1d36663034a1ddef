// Cursor by mouse and time scrolling as rules of the chart state.
#include <gtest/gtest.h>

#include "chart/cursor.h"
#include "chart/layout.h"
#include "chart_fixture.h"

namespace {

TEST(Cursor, SampleAtOrAfterSnapsToTheRecording) {
    auto store = MakeStore({0, 10, 20, 30});
    const struct {
        int t, index;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {10, 1}, {29, 3}, {30, 3}, {1000, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(SampleAtOrAfter(*store, c.t), c.index) << c.t;
}

TEST(Cursor, MoveToSampleTakesItsTimeAndEveryReading) {
    auto store = MakeStore({0, 10, 20});
    SetChannel(*store, 0, {1.0f, 2.0f, 3.0f});
    SetChannel(*store, 63, {5.0f, kReadingError, 7.0f}, false);
    CChartState state;
    MoveCursorToSample(state, *store, 5);
    EXPECT_EQ(state.m_cursorTime, 10);
    EXPECT_EQ(state.m_currentValues[0], 2.0f);
    EXPECT_EQ(state.m_currentValues[63], kReadingError); // status codes included
}

TEST(Cursor, TimeFromViewX) {
    CChartState state;
    state.m_chartRect = CRect(100, 0, 330, 230); // units of 10 pixels
    RecomputeUnits(state);
    state.m_timeOffset = 60; // 300 s window
    EXPECT_EQ(CursorTimeFromX(state, 120), 60);
    EXPECT_EQ(CursorTimeFromX(state, 220), 210);
    EXPECT_EQ(CursorTimeFromX(state, 0), -120); // left of the chart before the first click
    EXPECT_EQ(CursorTimeFromX(state, 121), 61);
}

TEST(Cursor, MouseRules) {
    CChartState state;
    state.m_chartRect = CRect(100, 0, 330, 230); // plot band: 120 < x < 320
    RecomputeUnits(state);
    struct Case {
        int x, y;
        UINT flags;
        bool down;
        bool moves;
    };
    const Case cases[] = {
        {200, 100, MK_LBUTTON, false, true},
        {200, 100, MK_LBUTTON | MK_SHIFT, false, false},
        {200, 100, MK_LBUTTON | MK_CONTROL, false, false},
        {200, 100, MK_LBUTTON | MK_RBUTTON, false, false},
        {200, 100, 0, false, false},         // moving with no button
        {200, 100, MK_SHIFT, true, true},    // a click needs no flag test
        {120, 100, MK_LBUTTON, true, false}, // on the band's left edge
        {320, 100, MK_LBUTTON, true, false}, // on its right edge
        {121, 100, MK_LBUTTON, true, true},
        {319, 100, MK_LBUTTON, true, true},
        {200, 230, MK_LBUTTON, true, false}, // below the chart rectangle
        {200, -1, MK_LBUTTON, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " flags " << c.flags);
        EXPECT_EQ(MouseMovesCursor(state, CPoint{c.x, c.y}, c.flags, c.down), c.moves);
    }
}

TEST(Scroll, RequestsMoveAndClampTheWindow) {
    auto store = MakeStore(EvenTimes(1001, 10)); // end = 10000 s
    struct Case {
        const char* name;
        int offsetBefore;
        UINT code;
        int pos;
        bool handled;
        int offset, position;
    };
    // A division of 30 s: a line is 30 s, a page 300 s, the latest offset 10000 − 150. The bar
    // runs 0 … 32767 over offsets 0 … 9850, so its thumb reaches the end with the recording.
    const Case cases[] = {
        {"line right", 0, SB_LINERIGHT, 0, true, 30, 100},
        {"line left", 100, SB_LINELEFT, 0, true, 70, 233},
        {"line left at 0", 0, SB_LINELEFT, 0, true, 0, 0},
        {"page right", 1000, SB_PAGERIGHT, 0, true, 1300, 4325},
        {"page left", 1000, SB_PAGELEFT, 0, true, 700, 2329},
        {"page right at the end", 9800, SB_PAGERIGHT, 0, true, 9850, 32767},
        {"thumb position", 0, SB_THUMBPOSITION, 16384, true, 4925, 16384},
        {"thumb track", 0, SB_THUMBTRACK, 8192, true, 2462, 8191},
        {"thumb 0 keeps the window", 1234, SB_THUMBTRACK, 0, true, 1234, 4106},
        {"thumb at the end", 0, SB_THUMBPOSITION, 32767, true, 9850, 32767},
        {"thumb past the end", 0, SB_THUMBPOSITION, 40000, true, 9850, 32767},
        {"end of scroll", 1234, SB_ENDSCROLL, 0, false, 1234, 0},
        {"left", 1234, SB_LEFT, 0, false, 1234, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChartState state;
        state.m_timeOffset = c.offsetBefore;
        const CScrollResult r = ScrollTimeWindow(state, *store, c.code, c.pos);
        EXPECT_EQ(r.handled, c.handled);
        EXPECT_EQ(r.offset, c.offset);
        if (r.handled) {
            EXPECT_EQ(r.position, c.position);
        }
    }
}

TEST(Scroll, ShortRecordingsStayAtTheStart) {
    auto one = MakeStore({0}); // end = 0
    CChartState state;
    CScrollResult r = ScrollTimeWindow(state, *one, SB_PAGERIGHT, 0);
    EXPECT_EQ(r.offset, 0);
    EXPECT_EQ(r.position, 0);
    auto shortOne = MakeStore({0, 100}); // shorter than half a window of 300 s
    r = ScrollTimeWindow(state, *shortOne, SB_THUMBPOSITION, 9000);
    EXPECT_EQ(r.offset, 0);
    state.m_timePerDivision = 0; // typed 0: steps as one unit, no fault
    r = ScrollTimeWindow(state, *shortOne, SB_LINERIGHT, 0);
    EXPECT_EQ(r.offset, 1);
    EXPECT_EQ(r.position, 345); // 1 of the furthest offset 95, rounded up
}

} // namespace
