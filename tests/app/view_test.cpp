// The main view as a window, driven as a user would: the form laid out at its first paint, the
// chart drawn into its window, table mode, the time scroll bar, the cursor by mouse, the scale
// fields with their unit cascade, and the fit buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "acquisition/reading_text.h"
#include "acquisition/store.h"
#include "app/app.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "app_fixture.h"
#include "chart/cursor.h"
#include "chart/layout.h"
#include "platform/testing/testing.h"
#include "resources/resource.h"
#include "support/program_folder.h"

namespace {

namespace test = platform::test;

constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

class ViewTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        setenv("LC_ALL", "en_US.UTF-8", 1);
        app = std::make_unique<CQMXApp>();
        ASSERT_TRUE(app->InitInstance());
        view = ActiveView();
        ASSERT_NE(view, nullptr);
        // The first paint lays the form out and, 10 ms later, draws the chart.
        ASSERT_TRUE(test::RunEventsUntil([this] { return ChartDrawn(); }));
    }
    void TearDown() override {
        AppFixture::TearDown();
        unsetenv("LC_ALL");
        g_groupCount = 1;
    }

    CChartState& Chart() { return view->Chart(); }
    CRecordingStore& Store() { return view->Store(); }

    bool ChartDrawn() {
        test::Picture p = test::WindowImage(IDC_CHART);
        return Chart().m_layoutDone == 1 && !p.Empty() && p.At(1, 1) == kBlack;
    }

    // Samples every 10 s up to the given end; channel 0 climbs one degree per sample.
    void Record(int endSeconds) {
        CRecordingStore& s = Store();
        s.m_lastIndex = endSeconds / 10;
        for (int k = 0; k <= s.m_lastIndex; ++k) {
            s.m_sampleTime[k] = k * 10;
            s.Reading(0, k) = static_cast<float>(k);
        }
        s.m_channelUsed[0] = s.m_channelShown[0] = 1;
    }

    // The time of the sample at or after t, as the cursor snaps to it.
    int SampleTimeAtOrAfter(int t) { return Store().m_sampleTime[SampleAtOrAfter(Store(), t)]; }

    // x of the plot's left edge and one grid unit, in view coordinates.
    float Left() { return static_cast<float>(Chart().m_chartRect.left); }
    float Unit() { return Chart().m_unitX; }

    uitest::ProgramFolder folder;
    test::MessageBoxLog messages;
    CQMXView* view = nullptr;
};

TEST_F(ViewTest, FirstPaintLaysOutTheFormAndDrawsTheChartWithItsAxes) {
    CRect client, chart;
    view->GetClientRect(&client);
    view->GetDlgItem(IDC_CHART)->GetWindowRect(&chart);
    const int cx = client.Width(), cy = client.Height();
    // 22 % of the width, or of the wider width the controls left of it need at a small window.
    EXPECT_GE(Chart().m_paneWidth, cx);
    EXPECT_EQ(chart, CRect(static_cast<int>(0.22 * Chart().m_paneWidth), 0, cx,
                           static_cast<int>(0.975 * cy)));
    EXPECT_EQ(view->GetTotalSize().cx, cx); // the form never scrolls
    EXPECT_EQ(view->GetTotalSize().cy, cy);
    for (UINT id : {IDC_CHART, IDC_TIME_SCROLL, IDC_CHANNEL_LIST, IDC_APPLY, IDC_FIT_TIME})
        EXPECT_TRUE(test::ControlVisible(id)) << id;
    EXPECT_FALSE(test::ControlVisible(IDC_DATA_LIST));
    EXPECT_FALSE(test::ControlVisible(IDC_SHOW_ALL));

    test::Picture p = test::WindowImage(IDC_CHART);
    ASSERT_EQ(p.width, chart.Width());
    ASSERT_EQ(p.height, chart.Height());
    const int h = p.height;
    const int axisX = static_cast<int>(2 * Chart().m_unitX);
    const int axisY = h - static_cast<int>(2 * Chart().m_unitY);
    EXPECT_EQ(p.At(axisX, h / 2), kWhite);       // temperature axis
    EXPECT_EQ(p.At(p.width / 2, axisY), kWhite); // time axis
    EXPECT_EQ(p.At(axisX + 5, h / 2 + 3), kBlack);
}

TEST_F(ViewTest, TableModeShowsOnlyTheDataListOverTheWholeFormAndBackRedrawsTheChart) {
    const UINT controls[] = {IDC_CHART,       IDC_TIME_SCROLL,   IDC_CHANNEL_LIST,
                             IDC_SCALE_FRAME, IDC_TIME_DIV_EDIT, IDC_TEMP_BOTTOM_SPIN,
                             IDC_APPLY,       IDC_FIT_TEMP2,     IDC_ELAPSED_TIME};
    std::vector<bool> enabled;
    for (UINT id : controls)
        enabled.push_back(test::ControlEnabled(id));

    ASSERT_TRUE(test::ChooseMenuItem(ID_VIEW_TABLE));
    EXPECT_EQ(Chart().m_tableOnly, 1);
    for (UINT id : controls)
        EXPECT_FALSE(test::ControlVisible(id)) << id;
    EXPECT_TRUE(test::ControlVisible(IDC_DATA_LIST));
    CRect client, list;
    view->GetClientRect(&client);
    view->GetDlgItem(IDC_DATA_LIST)->GetWindowRect(&list);
    EXPECT_EQ(list, client);

    // Spoil the chart's picture while it is hidden: coming back must draw it anew.
    CWnd* chart = view->GetDlgItem(IDC_CHART);
    CDC* dc = chart->GetDC();
    CBrush white(RGB(255, 255, 255));
    CRect all;
    chart->GetClientRect(&all);
    dc->FillRect(&all, &white);
    chart->ReleaseDC(dc);
    ASSERT_EQ(test::WindowImage(IDC_CHART).At(1, 1), kWhite);

    ASSERT_TRUE(test::ChooseMenuItem(ID_VIEW_TABLE));
    EXPECT_EQ(Chart().m_tableOnly, 0);
    EXPECT_FALSE(test::ControlVisible(IDC_DATA_LIST));
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        EXPECT_TRUE(test::ControlVisible(controls[i])) << controls[i];
        EXPECT_EQ(test::ControlEnabled(controls[i]), enabled[i]) << controls[i];
    }
    EXPECT_TRUE(test::RunEventsUntil([this] { return ChartDrawn(); }));
}

TEST_F(ViewTest, FileNewInTableModeLaysOutTheChartAndOnePressShowsTheTableAgain) {
    ASSERT_TRUE(test::ChooseMenuItem(ID_VIEW_TABLE));
    ASSERT_TRUE(test::ControlVisible(IDC_DATA_LIST));
    ASSERT_TRUE(test::SendCommand(ID_FILE_NEW));
    EXPECT_EQ(Chart().m_tableOnly, 0);
    EXPECT_FALSE(test::ControlVisible(IDC_DATA_LIST));
    for (UINT id : {IDC_CHART, IDC_CHANNEL_LIST, IDC_TEMP_DIV_EDIT, IDC_APPLY})
        EXPECT_TRUE(test::ControlVisible(id)) << id;
    ASSERT_TRUE(test::ChooseMenuItem(ID_VIEW_TABLE));
    EXPECT_EQ(Chart().m_tableOnly, 1);
    EXPECT_TRUE(test::ControlVisible(IDC_DATA_LIST));
    EXPECT_FALSE(test::ControlVisible(IDC_CHART));
}

// The form follows the window's size: every control at its proportional place in the client
// area, made smaller as on a laptop, larger again, and never below the form's minimum.
TEST_F(ViewTest, FormFollowsTheWindowSizeDownToItsMinimum) {
    const struct {
        int width, height;
    } sizes[] = {{1366, 700}, {1180, 640}, {1600, 900}, {400, 300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        test::ResizeMainWindow(size.width, size.height);
        CRect client;
        view->GetClientRect(&client);
        EXPECT_GE(client.Width(), 900);
        EXPECT_GE(client.Height(), 480);
        EXPECT_EQ(Chart().m_clientWidth, client.Width());
        EXPECT_EQ(Chart().m_clientHeight, client.Height());
        for (const CControlPlace& place :
             LayoutControlTable(client.Width(), client.Height(), false, Chart().m_paneWidth)) {
            CRect rect;
            view->GetDlgItem(place.id)->GetWindowRect(&rect);
            EXPECT_EQ(rect, place.rect) << place.id;
            // The scale frame's own rectangle runs 0.7 % past the bottom; it is drawn, not used.
            if (place.shown && place.id != IDC_SCALE_FRAME) {
                EXPECT_TRUE(test::ControlVisible(place.id)) << place.id;
                EXPECT_LE(rect.right, client.right) << place.id;
                EXPECT_LE(rect.bottom, client.bottom) << place.id;
            }
        }
        // The channel list's four columns fitted again to its new width.
        EXPECT_EQ(test::ClippedListHeadings(IDC_CHANNEL_LIST), std::vector<std::string>{});
    }
}

TEST_F(ViewTest, ScrollRequestsMoveTheTimeWindowWithinTheRecording) {
    Record(3000); // one division is 30 s; the offset stops at 3000 - 5 * 30
    using Part = test::ScrollBarPart;
    struct Case {
        const char* request;
        std::function<bool()> send;
        int offset;
        bool positioned; // the bar's position then shows the offset
    };
    const Case cases[] = {
        {"line right", [] { return test::ClickScrollBar(IDC_TIME_SCROLL, Part::LineRight); }, 630,
         true},
        {"line left", [] { return test::ClickScrollBar(IDC_TIME_SCROLL, Part::LineLeft); }, 570,
         true},
        {"page right", [] { return test::ClickScrollBar(IDC_TIME_SCROLL, Part::PageRight); }, 900,
         true},
        {"page left", [] { return test::ClickScrollBar(IDC_TIME_SCROLL, Part::PageLeft); }, 300,
         true},
        {"thumb at 0", [] { return test::DragScrollThumb(IDC_TIME_SCROLL, 0); }, 600, true},
        {"thumb in the middle", [] { return test::DragScrollThumb(IDC_TIME_SCROLL, 16384); }, 1425,
         true},
        {"thumb at the end", [] { return test::DragScrollThumb(IDC_TIME_SCROLL, 32767); }, 2850,
         true},
        {"end of scroll", [] { return test::SendScrollRequest(IDC_TIME_SCROLL, SB_ENDSCROLL, 0); },
         600, false},
    };
    for (const Case& c : cases) {
        Chart().m_timeOffset = 600;
        view->m_timeScroll.SetScrollPos(1234);
        ASSERT_TRUE(c.send()) << c.request;
        EXPECT_EQ(Chart().m_timeOffset, c.offset) << c.request;
        // The bar spans the offsets scrolling allows, 0 … 2850.
        EXPECT_EQ(view->m_timeScroll.GetScrollPos(),
                  c.positioned ? (c.offset * 32767 + 2849) / 2850 : 1234)
            << c.request;
    }

    // Page right at the end leaves the right half of the window empty, and the thumb stands at
    // the end of its bar.
    Chart().m_timeOffset = 2800;
    ASSERT_TRUE(test::ClickScrollBar(IDC_TIME_SCROLL, Part::PageRight));
    EXPECT_EQ(Chart().m_timeOffset, 2850);
    int low = 0, high = 0;
    view->m_timeScroll.GetScrollRange(&low, &high);
    EXPECT_EQ(view->m_timeScroll.GetScrollPos(), high);
}

TEST_F(ViewTest, ScrollingKeepsTheCursorLineAndReadsTheSampleUnderIt) {
    Record(3000);
    const int x = static_cast<int>(Left() + 12 * Unit()); // mid-window: 150 s past the offset
    ASSERT_TRUE(test::MouseClick({x, 10}));
    const int lineX = Chart().m_cursorX; // where the sample under x was taken
    const int before = Chart().m_cursorTime;
    ASSERT_EQ(lineX, CursorLineX(Chart(), before));
    ASSERT_TRUE(test::ClickScrollBar(IDC_TIME_SCROLL, test::ScrollBarPart::PageRight));
    EXPECT_EQ(Chart().m_cursorX, lineX);
    EXPECT_EQ(Chart().m_cursorTime, before + 300);
    EXPECT_EQ(test::ControlText(IDC_ELAPSED_TIME), FormatElapsed(before + 300));
    EXPECT_FLOAT_EQ(Chart().m_currentValues[0], static_cast<float>((before + 300) / 10));
}

TEST_F(ViewTest, MouseMovesTheCursorOnlyInsideThePlotBandWithTheLeftButtonAlone) {
    Record(300);
    const int inside = static_cast<int>(Left() + 10 * Unit());
    const int y = Chart().m_chartRect.bottom / 2;
    // The band's edges: the first whole pixel past each edge counts, the edge itself does not.
    const float leftEdge = Left() + 2 * Unit(), rightEdge = Left() + 22 * Unit();
    const int firstIn = static_cast<int>(std::floor(leftEdge)) + 1;
    const int lastIn = static_cast<int>(std::ceil(rightEdge)) - 1;
    struct Case {
        const char* what;
        bool click;
        int x;
        UINT flags;
        bool moves;
    };
    const Case cases[] = {
        {"drag", false, inside, MK_LBUTTON, true},
        {"drag with Shift", false, inside, MK_LBUTTON | MK_SHIFT, false},
        {"drag with Control", false, inside, MK_LBUTTON | MK_CONTROL, false},
        {"drag with both buttons", false, inside, MK_LBUTTON | MK_RBUTTON, false},
        {"move without a button", false, inside, 0, false},
        {"click with Shift", true, inside, MK_SHIFT, true},
        {"drag at the first pixel in", false, firstIn, MK_LBUTTON, true},
        {"drag at the last pixel in", false, lastIn, MK_LBUTTON, true},
        {"drag before the band", false, firstIn - 1, MK_LBUTTON, false},
        {"drag past the band", false, lastIn + 1, MK_LBUTTON, false},
        {"click left of the chart", true, Chart().m_chartRect.left - 5, 0, false},
    };
    for (const Case& c : cases) {
        Chart().m_cursorX = 0;
        Chart().m_cursorPlaced = 0;
        const bool sent =
            c.click ? test::MouseClick({c.x, y}, c.flags) : test::MouseMove({c.x, y}, c.flags);
        ASSERT_TRUE(sent) << c.what;
        EXPECT_EQ(Chart().m_cursorPlaced, c.moves ? 1 : 0) << c.what;
        if (c.moves) {
            EXPECT_EQ(Chart().m_cursorTime, SampleTimeAtOrAfter(CursorTimeFromX(Chart(), c.x)))
                << c.what;
        }
    }
}

TEST_F(ViewTest, CursorLineIsInvertedAtTheNewPlaceAndErasedAtTheOld) {
    Record(300);
    const int y = Chart().m_chartRect.bottom / 2;
    const int left = Chart().m_chartRect.left;
    // Beside a grid column, at mid height where the background is black.
    ASSERT_TRUE(test::MouseMove({static_cast<int>(Left() + 8 * Unit()) + 1, y}, MK_LBUTTON));
    const int a = Chart().m_cursorX;
    test::Picture first = test::WindowImage(IDC_CHART);
    EXPECT_EQ(first.At(a - left, y), kWhite);
    ASSERT_TRUE(test::MouseMove({a + 37, y}, MK_LBUTTON));
    const int b = Chart().m_cursorX;
    ASSERT_NE(a, b);
    test::Picture second = test::WindowImage(IDC_CHART);
    EXPECT_EQ(second.At(b - left, y), kWhite);
    EXPECT_EQ(second.At(a - left, y), kBlack);
    // The cursor time follows: 300 s over the plot, the sample at or after it.
    EXPECT_EQ(test::ControlText(IDC_ELAPSED_TIME), FormatElapsed(Chart().m_cursorTime));
}

// The line stands where the sample it names was taken: after a click past the end of the data,
// after a rescale, and nowhere once File New has emptied the store.
TEST_F(ViewTest, CursorLineStandsWhereItsSampleWasTaken) {
    Record(100); // samples up to 100 s in a window of 300 s
    const int left = Chart().m_chartRect.left;
    // A row between the grid's dots, above the curve.
    const int y = Chart().m_chartRect.Height() - static_cast<int>(22 * Chart().m_unitY) + 5;
    auto lineAt = [&](int viewX) {
        return test::WindowImage(IDC_CHART).At(viewX - left, y) == kWhite;
    };

    const int pastTheEnd = static_cast<int>(Left() + 18 * Unit()); // 240 s
    ASSERT_TRUE(test::MouseClick({pastTheEnd, y}));
    EXPECT_EQ(Chart().m_cursorTime, 100);
    EXPECT_EQ(Chart().m_cursorX, CursorLineX(Chart(), 100));
    EXPECT_TRUE(lineAt(Chart().m_cursorX));
    EXPECT_FALSE(lineAt(pastTheEnd));

    const int before = Chart().m_cursorX;
    ASSERT_TRUE(test::TypeText(IDC_TIME_DIV_EDIT, "15")); // 150 s over the plot
    EXPECT_EQ(Chart().m_cursorTime, 100);
    EXPECT_EQ(Chart().m_cursorX, CursorLineX(Chart(), 100));
    ASSERT_NE(Chart().m_cursorX, before);
    EXPECT_TRUE(lineAt(Chart().m_cursorX));
    EXPECT_FALSE(lineAt(before));
    EXPECT_EQ(test::ControlText(IDC_ELAPSED_TIME), FormatElapsed(100));

    ASSERT_TRUE(test::ClickScrollBar(IDC_TIME_SCROLL, test::ScrollBarPart::LineRight));
    const int shown = Chart().m_cursorX;
    ASSERT_TRUE(test::SendCommand(ID_FILE_NEW));
    ASSERT_TRUE(test::RunEventsUntil([this] { return ChartDrawn(); }));
    view->RedrawChart();
    EXPECT_EQ(Chart().m_cursorPlaced, 0);
    EXPECT_FALSE(lineAt(shown));
    const int plotLeft = left + static_cast<int>(2 * Unit()) + 1;
    for (int x = plotLeft; x < left + static_cast<int>(22 * Unit()); ++x)
        ASSERT_FALSE(lineAt(x)) << "a line at " << x << " after File New";
    EXPECT_EQ(view->m_timeScroll.GetScrollPos(), 0);
}

TEST_F(ViewTest, ScaleFieldsSetTheScaleFromTheFirstTypedValue) {
    // The view's own rewrite of the fields after its initial update took their first change
    // notifications: what a user types counts from the first key.
    ASSERT_TRUE(test::TypeText(IDC_TEMP_BOTTOM_EDIT, "7"));
    EXPECT_EQ(Chart().m_tempBottom, 7);
    ASSERT_TRUE(test::TypeText(IDC_TEMP_BOTTOM_EDIT, "-25"));
    EXPECT_EQ(Chart().m_tempBottom, -25);

    ASSERT_TRUE(test::TypeText(IDC_TEMP_DIV_EDIT, "7"));
    EXPECT_FLOAT_EQ(Chart().m_tempPerDivision, 0.7f);
    ASSERT_TRUE(test::TypeText(IDC_TEMP_DIV_EDIT, "25"));
    EXPECT_FLOAT_EQ(Chart().m_tempPerDivision, 2.5f);
    Record(300);
    view->RedrawChart();
    EXPECT_EQ(test::WindowImage(IDC_CHART).At(1, 1), kBlack);
}

TEST_F(ViewTest, TimeDivisionFieldChangesTheUnitAtItsEnds) {
    struct Case {
        int unit, perDivision;
        const char* typed;
        int newUnit, newPerDivision;
        const char* field;
        const char* label;
        int spinHigh;
    };
    const Case cases[] = {
        {60, 2, "1", 1, 60, "60", "seconds", 60},     // two minutes down to sixty seconds
        {3600, 2, "1", 60, 60, "60", "minutes", 60},  // hours down to minutes
        {1, 59, "60", 60, 1, "1", "minutes", 60},     // seconds up to one minute
        {60, 59, "60", 3600, 1, "1", "hours", 10000}, // minutes up to one hour
        {3600, 59, "60", 3600, 60, "60", "hours", 60}, {60, 5, "7", 60, 7, "7", "minutes", 60},
    };
    for (const Case& c : cases) {
        Chart().m_timeUnit = c.unit;
        Chart().m_timePerDivision = c.perDivision;
        view->m_timeDivSpin.SetRange(1, 60);
        view->SetDlgItemText(IDC_TIME_UNIT, c.unit == 1    ? "seconds"
                                            : c.unit == 60 ? "minutes"
                                                           : "hours");
        test::TypeText(IDC_TIME_DIV_EDIT, c.typed); // the field may end showing the new value
        EXPECT_EQ(Chart().m_timeUnit, c.newUnit) << c.unit << " " << c.typed;
        EXPECT_EQ(Chart().m_timePerDivision, c.newPerDivision) << c.unit << " " << c.typed;
        EXPECT_EQ(test::ControlText(IDC_TIME_DIV_EDIT), c.field) << c.unit << " " << c.typed;
        EXPECT_EQ(test::ControlText(IDC_TIME_UNIT), c.label) << c.unit << " " << c.typed;
        int low = 0, high = 0;
        view->m_timeDivSpin.GetRange32(low, high);
        EXPECT_EQ(high, c.spinHigh) << c.unit << " " << c.typed;
    }
}

TEST_F(ViewTest, FitButtonsChooseTheScalesAndShowThemInTheFields) {
    CRecordingStore& s = Store();
    s.m_lastIndex = 2;
    const int times[] = {0, 3000, 6060};
    const float readings[] = {21.3f, 85.2f, 50.0f};
    for (int k = 0; k <= 2; ++k) {
        s.m_sampleTime[k] = times[k];
        s.Reading(3, k) = readings[k];
    }
    s.Reading(3, 2) = 999.0f; // the newest sample is not scanned
    for (std::int32_t& shown : s.m_channelShown)
        shown = 0;
    s.m_channelShown[3] = 1;

    ASSERT_TRUE(test::ClickControl(IDC_FIT_TIME));
    EXPECT_EQ(Chart().m_timeUnit, 3600);
    EXPECT_EQ(Chart().m_timePerDivision, 1);
    EXPECT_EQ(test::ControlText(IDC_TIME_DIV_EDIT), "1");
    EXPECT_EQ(test::ControlText(IDC_TIME_UNIT), "hours");

    ASSERT_TRUE(test::ClickControl(IDC_FIT_TEMP2));
    EXPECT_EQ(Chart().m_tempBottom, 20);
    EXPECT_FLOAT_EQ(Chart().m_tempPerDivision, 7.0f);
    EXPECT_EQ(test::ControlText(IDC_TEMP_BOTTOM_EDIT), "20");
    EXPECT_EQ(test::ControlText(IDC_TEMP_DIV_EDIT), "70");
}

TEST_F(ViewTest, OpenedRecordingSetsTheGroupCountFromItsUsedChannelsAndFitsTheScales) {
    CRecordingStore& s = Store();
    for (std::int32_t& used : s.m_channelUsed)
        used = 0;
    s.m_channelUsed[3] = 1;         // group 1
    s.m_channelUsed[8 * 2 + 5] = 1; // group 3
    s.m_lastIndex = 1;
    s.m_sampleTime[1] = 45;
    s.m_fileLoaded = 1;
    view->OnInitialUpdate();
    EXPECT_EQ(g_groupCount, 3);
    EXPECT_EQ(Chart().m_timeUnit, 1);
    EXPECT_EQ(Chart().m_timePerDivision, 6);
    EXPECT_EQ(s.m_lastIndex, 1); // the recording stays
}

TEST_F(ViewTest, ShowAllShowsTheUsedChannelsThenNone) {
    CRecordingStore& s = Store();
    g_instrumentType = kModelQM1;
    for (int c = 0; c < kMaxChannels; ++c)
        s.m_channelUsed[c] = s.m_channelShown[c] = 0;
    s.m_channelUsed[1] = s.m_channelUsed[4] = 1;
    s.m_channelShown[1] = 1;
    ASSERT_TRUE(view->OnCmdMsg(IDC_SHOW_ALL, BN_CLICKED, nullptr));
    EXPECT_EQ(s.m_channelShown[4], 1);
    EXPECT_EQ(view->m_listRefillPending, 1);
    ASSERT_TRUE(view->OnCmdMsg(IDC_SHOW_ALL, BN_CLICKED, nullptr));
    EXPECT_EQ(s.m_channelShown[1], 0);
    EXPECT_EQ(s.m_channelShown[4], 0);
}

// The data table, shown by the table command, takes the keys that move through its rows.
TEST_F(ViewTest, TheDataTableMovesItsRowsByTheKeys) {
    Record(5000); // 501 rows
    view->FillDataTable();
    ASSERT_TRUE(test::SendCommand(ID_VIEW_TABLE));
    test::RunEventsUntil([] { return false; }, 50);
    CListCtrl& table = view->m_dataList;
    ASSERT_EQ(test::FocusedControl(), IDC_DATA_LIST);
    ASSERT_EQ(table.GetTopIndex(), 0);
    const int page = table.GetCountPerPage();
    ASSERT_GT(page, 1);
    test::PressKey(VK_NEXT);
    test::PressKey(VK_NEXT);
    EXPECT_GT(table.GetTopIndex(), 0);
    test::PressKey(VK_END);
    EXPECT_GE(table.GetTopIndex() + page, 500) << "the last row is in view";
    const int atEnd = table.GetTopIndex();
    test::PressKey(VK_PRIOR);
    test::PressKey(VK_PRIOR);
    EXPECT_LT(table.GetTopIndex(), atEnd);
    test::PressKey(VK_HOME);
    EXPECT_EQ(table.GetTopIndex(), 0);
    for (int k = 0; k < page + 3; ++k)
        test::PressKey(VK_DOWN);
    EXPECT_GT(table.GetTopIndex(), 0);
    for (int k = 0; k < page + 3; ++k)
        test::PressKey(VK_UP);
    EXPECT_EQ(table.GetTopIndex(), 0);
}

} // namespace
