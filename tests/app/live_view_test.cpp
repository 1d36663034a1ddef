// Watching a recording from the main view: the status bar's recording pane (state, elapsed time,
// samples, file), and the chart answering the keys and the wheel a person uses on it. Recordings
// run against the simulator on a pseudo-terminal, the sampling thread and the view's timers on a
// clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "acquisition/reading_text.h"
#include "acquisition/sampling_thread.h"
#include "chart/chart_draw.h"
#include "chart/cursor.h"
#include "chart/grid.h"
#include "chart/report_summary.h"
#include "chart/scale.h"
#include "config/config.h"
#include "link/serial_port.h"
#include "platform/core/reslib.h"
#include "platform/testing/testing.h"
#include "platform/ui/timers.h"
#include "recording_fixture.h"
#include "resources/resource.h"
#include "support/sim_peer.h"

namespace {

namespace test = platform::test;

// The recording fixture with the chart laid out, as a person sees it.
class LiveView : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        ASSERT_TRUE(test::RunEventsUntil([this] { return view->Chart().m_layoutDone == 1; }));
    }

    CChartState& Chart() { return view->Chart(); }

    // Start into the file against the simulator, then as many samples.
    void Record(const SimPeer& sim, const std::string& file, int samples) {
        Store().m_recordHours = 10.0f;
        RecordInto(sim.Path(), folder.dir + "/" + file, samples);
    }

    // Start into the file under a rise test with channel 1 as the ambient (and these maximum
    // temperatures), then as many samples.
    void RecordUnderRiseTest(const SimPeer& sim, const std::string& file, int samples,
                             const std::string& limits = {}) {
        Store().m_autoSaveMinutes = 0;
        CRiseSetupText setup;
        setup.ambient = "1";
        setup.limits = limits;
        ASSERT_TRUE(WriteRiseSetupText(setup));
        Record(sim, file, samples);
    }

    // The recording pane's text split at the test library's separators: state, elapsed time,
    // "<n> samples", file.
    static std::vector<std::string> PaneFields() {
        const std::vector<std::string> panes = test::StatusBarTexts();
        std::vector<std::string> fields;
        if (panes.size() < 2)
            return fields;
        const std::string& text = panes[1];
        for (std::size_t from = 0;;) {
            const std::size_t at = text.find(" | ", from);
            fields.push_back(text.substr(from, at - from));
            if (at == std::string::npos)
                return fields;
            from = at + 3;
        }
    }
    static std::string PaneState() {
        const std::vector<std::string> f = PaneFields();
        return f.empty() ? std::string() : f[0];
    }
};

TEST_F(LiveView, TheRecordingPaneShowsStateElapsedTimeSamplesAndFile) {
    EXPECT_EQ(test::StatusBarTexts(),
              (std::vector<std::string>{"Ready", "Idle", "CAP", "NUM", "SCRL"}));
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    ASSERT_NO_FATAL_FAILURE(Record(sim, "pane.qmx", 3));
    EXPECT_EQ(PaneFields(),
              (std::vector<std::string>{"Recording", "00:00:03", "4 samples", "pane.qmx"}));

    // Paused, the time goes on (paused time counts in the recording's times) and no sample comes.
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_PAUSE));
    EXPECT_EQ(PaneState(), "Paused");
    ASSERT_TRUE(clock.RunFor(60000));
    platform::FireDueTimers(); // the auto-save clock's tick shows the time
    EXPECT_EQ(PaneFields()[1], "00:01:03");
    EXPECT_EQ(PaneFields()[2], "4 samples");

    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_RESUME));
    EXPECT_EQ(PaneState(), "Recording");
    ASSERT_TRUE(NextSample());
    EXPECT_EQ(PaneFields()[2], "5 samples");

    // Ended, the pane keeps the length recorded: the newest sample's time.
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_STOP));
    const std::string length = FormatElapsed(Store().m_sampleTime[4]);
    EXPECT_EQ(PaneFields(), (std::vector<std::string>{"Ended", length, "5 samples", "pane.qmx"}));
    clock.Release();
    Pass(1200); // the auto-save clock ticks once
    EXPECT_EQ(PaneFields()[1], length);

    // A new store has no recording on screen.
    ASSERT_TRUE(test::ChooseMenuItem(ID_FILE_NEW));
    EXPECT_EQ(test::StatusBarTexts()[1], "Idle");
}

// The sampling thread's recovery shows at a glance: an instrument that stops answering, and
// one that answers again.
TEST_F(LiveView, AnInstrumentThatStopsAnsweringShowsAsRecoveringUntilItAnswers) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    ASSERT_NO_FATAL_FAILURE(Record(sim, "unplugged.qmx", 2));
    EXPECT_EQ(PaneState(), "Recording");
    ASSERT_EQ(sim.Command("fault silent").rfind("ok", 0), 0u);
    // No reply can come: the link's polls count on the clock too, so the silence costs the
    // clock's time, not real time.
    g_serialPort.m_pollsOnClock = true;
    ASSERT_TRUE(PassUntil([] { return PaneState() == "Recovering"; }, 20000))
        << test::StatusBarTexts()[1];
    EXPECT_TRUE(SamplingRecovering());
    // The message pane says so too, not "Ready".
    EXPECT_EQ(test::StatusBarTexts()[0], LoadResString(IDS_NO_ANSWER));

    ASSERT_EQ(sim.Command("fault none").rfind("ok", 0), 0u);
    g_serialPort.m_pollsOnClock = false; // the replies come in real time again
    ASSERT_TRUE(NextSample());
    EXPECT_EQ(PaneState(), "Recording");
    EXPECT_FALSE(SamplingRecovering());
    EXPECT_EQ(test::StatusBarTexts()[0], "Ready");
}

// Under a test with an ambient the channel list shows each channel's rise at the newest sample
// beside its newest reading; the ambient channel has none.
TEST_F(LiveView, TheChannelListShowsEachChannelsRiseWhileATestRuns) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    ASSERT_NO_FATAL_FAILURE(RecordUnderRiseTest(sim, "rises.qmx", 2));
    ASSERT_EQ(test::ListColumnCount(IDC_CHANNEL_LIST), 6);
    CChannelListCtrl& list = view->m_channelList;
    const int newest = Store().m_lastIndex;
    int row = -1;
    list.ChannelToRow(0, &row);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.GetItemText(row, 5), "");
    for (int c : {1, 7}) {
        list.ChannelToRow(c, &row);
        const double rise = static_cast<double>(Store().Reading(c, newest)) -
                            static_cast<double>(Store().Reading(0, newest));
        char want[32];
        std::snprintf(want, sizeof want, "%.1f", rise);
        EXPECT_EQ(list.GetItemText(row, 5), want) << c;
        EXPECT_EQ(list.GetItemText(row, 4), ReadingText(Store().Reading(c, newest))) << c;
    }
}

// A limit crossed at Start stays in the status pane when the recording without a file tells
// where its copy is kept: the notice comes after it, not in its place.
TEST_F(LiveView, ALimitCrossedStaysInTheStatusPaneBesideANotice) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    CRiseSetupText setup;
    setup.ambient = "1";
    setup.limits = "2=22"; // channel 2 reads 25 and more
    ASSERT_TRUE(WriteRiseSetupText(setup));
    Store().m_recordHours = 10.0f;
    StartOn(sim.Path()); // the Save As is cancelled: no file, a copy
    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(NextSample());
    const std::string status = test::StatusBarTexts()[0];
    const std::string over = FillIn(LoadResString(IDS_RISE_OVER_STATUS), {""});
    EXPECT_EQ(status.rfind(over.substr(0, over.find(' ')), 0), 0u) << status;
    EXPECT_NE(status.find("CH2"), std::string::npos) << status;
    EXPECT_NE(status.find("/qmx/unsaved/"), std::string::npos) << status;
}

// A rise test on the chart: a dashed line in channel 2's colour at its maximum temperature, and
// a red mark at the plot's top where it crossed it, whose text shows while the pointer rests on
// it and goes when the pointer leaves.
TEST_F(LiveView, ARiseTestDrawsItsLimitLineAndEventMarksWithTheirTextOnHover) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    ASSERT_NO_FATAL_FAILURE(RecordUnderRiseTest(sim, "marks.qmx", 3, "2=25.25"));
    ASSERT_NE(view->RecordedTest(), nullptr);
    const std::vector<CRiseEvent>& events = view->RecordedTest()->events;
    const auto crossed = std::find_if(events.begin(), events.end(), [](const CRiseEvent& e) {
        return e.kind == RiseEventKind::kLimitCrossed && e.channel == 1;
    });
    ASSERT_NE(crossed, events.end());
    view->RedrawChart();
    const test::Picture p = test::WindowImage(IDC_CHART);
    ASSERT_FALSE(p.Empty());
    const CChartState& chart = Chart();
    const CGridMap grid{chart.m_unitX, chart.m_unitY, 0, chart.m_chartRect.Height()};
    const int markX = TimeToX(chart, crossed->time);
    const int markY = grid.Y(22) + 2;
    EXPECT_EQ(p.At(markX, markY), RGB(255, 64, 64));

    const int limitY = ReadingToY(TempWindowOf(chart, 1, chart.m_chartRect.Height()), 25.25f);
    // Dashes of 4 pixels in 7: about 4/7 of the row, well short of a solid line.
    const int span = grid.X(22) - grid.X(2);
    int dashed = 0;
    for (int x = grid.X(2) + 1; x < grid.X(22); ++x)
        dashed += p.At(x, limitY) == Store().m_channelColor[1] ? 1 : 0;
    EXPECT_GE(dashed, span * 4 / 7 - 8);
    EXPECT_LE(dashed, span * 5 / 7) << "a solid line";

    const CPoint onMark{chart.m_chartRect.left + markX, chart.m_chartRect.top + markY};
    ASSERT_TRUE(test::MouseMove(onMark));
    EXPECT_EQ(test::TipText(), ElapsedText(crossed->time) + "  " + EventWords(*crossed, Store()));
    ASSERT_TRUE(test::MouseMove(CPoint{onMark.x, onMark.y + 40}));
    EXPECT_EQ(test::TipText(), "");
}

// Under a rise test an instrument that stops answering rings the desktop's bell once; one that
// answers again does not.
TEST_F(LiveView, AnInstrumentLostUnderARiseTestRingsTheBellOnce) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    const int before = test::BeepCount();
    ASSERT_NO_FATAL_FAILURE(RecordUnderRiseTest(sim, "lost.qmx", 2));
    EXPECT_EQ(test::BeepCount(), before);
    ASSERT_EQ(sim.Command("fault silent").rfind("ok", 0), 0u);
    g_serialPort.m_pollsOnClock = true;
    ASSERT_TRUE(PassUntil([before] { return test::BeepCount() > before; }, 20000))
        << test::StatusBarTexts()[1];
    EXPECT_TRUE(SamplingRecovering());
    Pass(3000);
    EXPECT_EQ(test::BeepCount(), before + 1);
    ASSERT_EQ(sim.Command("fault none").rfind("ok", 0), 0u);
    g_serialPort.m_pollsOnClock = false;
    ASSERT_TRUE(NextSample());
    ASSERT_TRUE(NextSample());
    EXPECT_EQ(test::BeepCount(), before + 1);
}

// During a recording the newest readings stay in view: a last column of the channel list
// follows every sample while the reading column keeps the cursor's sample; the column goes with
// the recording.
TEST_F(LiveView, TheNewestReadingsShowBesideTheCursorsDuringARecording) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    CChannelListCtrl& list = view->m_channelList;
    EXPECT_EQ(test::ListColumnCount(IDC_CHANNEL_LIST), 4); // nothing recorded: no such column
    ASSERT_NO_FATAL_FAILURE(Record(sim, "newest.qmx", 2));
    ASSERT_EQ(test::ListColumnCount(IDC_CHANNEL_LIST), 5);
    EXPECT_EQ(test::ListHeading(IDC_CHANNEL_LIST, 4), LoadResString(IDS_COL_NEWEST));

    const CRect& r = Chart().m_chartRect;
    ASSERT_TRUE(test::MouseClick(CPoint{CursorLineX(Chart(), 0) + 1, (r.top + r.bottom) / 2}));
    ASSERT_EQ(Chart().m_cursorTime, 0);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(NextSample()) << k;
    const int newest = Store().m_lastIndex;
    ASSERT_EQ(newest, 5);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        // Channel list row c + 1: the cursor's sample 0 beside the newest sample.
        EXPECT_EQ(test::ListCell(list, c + 1, 2), ReadingText(Store().Reading(c, 0)));
        EXPECT_EQ(test::ListCell(list, c + 1, 4), ReadingText(Store().Reading(c, newest)));
        EXPECT_NE(test::ListCell(list, c + 1, 4), test::ListCell(list, c + 1, 2));
    }
    // The newest column is not edited.
    ASSERT_TRUE(test::ClickListCell(list, 1, 4));
    ASSERT_TRUE(test::ClickListCell(list, 1, 4));
    EXPECT_EQ(view->m_cellEdit, nullptr);

    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_STOP));
    ASSERT_TRUE(test::ChooseMenuItem(ID_FILE_NEW));
    EXPECT_EQ(test::ListColumnCount(IDC_CHANNEL_LIST), 4);
}

// The chart's keys and wheel, sent as a person's keys and wheel arrive at the window.
class ChartKeys : public LiveView {
protected:
    void SetUp() override {
        LiveView::SetUp();
        // 2000 samples a second apart; channel 0 reads the sample's number (modulo 1000).
        CRecordingStore& s = Store();
        s.m_channelUsed[0] = 1;
        s.m_channelShown[0] = 1;
        s.m_lastIndex = 1999;
        for (int k = 0; k <= 1999; ++k) {
            s.m_sampleTime[k] = k;
            s.Reading(0, k) = static_cast<float>(k % 1000);
        }
        view->FillDataTable();
        view->BuildChannelList();
        ASSERT_TRUE(test::TypeText(IDC_TIME_DIV_EDIT, "1")); // ten seconds across the plot
        ASSERT_EQ(Chart().m_timePerDivision, 1);
        ASSERT_EQ(Chart().m_timeUnit, 1);
    }
    CPoint AtTime(int t) const {
        const CRect& r = view->Chart().m_chartRect;
        // The first pixel from the exact place whose time is t, not a hair before: the place
        // and the time under a pixel both truncate.
        int x = CursorLineX(view->Chart(), t) + 1;
        while (CursorTimeFromX(view->Chart(), x) < t)
            ++x;
        return CPoint{x, (r.top + r.bottom) / 2};
    }
    void ExpectCursorOn(int sample, int offset, const char* where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(Chart().m_cursorTime, Store().m_sampleTime[sample]);
        EXPECT_EQ(test::ControlText(IDC_ELAPSED_TIME), FormatElapsed(Store().m_sampleTime[sample]));
        EXPECT_EQ(view->m_readingText[0], ReadingText(Store().Reading(0, sample)));
        EXPECT_EQ(Chart().m_timeOffset, offset);
    }
};

TEST_F(ChartKeys, StepTheCursorAndPageTheWindowOnceTheChartHasTheFocus) {
    // The time field has the focus: its keys are its own.
    view->GetDlgItem(IDC_TIME_DIV_EDIT)->SetFocus();
    test::PressKey(VK_END);
    test::PressKey(VK_NEXT);
    EXPECT_EQ(Chart().m_timeOffset, 0);
    EXPECT_EQ(Chart().m_cursorPlaced, 0);

    ASSERT_TRUE(test::MouseClick(AtTime(5)));
    EXPECT_EQ(test::FocusedControl(), IDC_CHART);
    ExpectCursorOn(5, 0, "click");
    const struct {
        UINT key;
        int sample, offset;
    } steps[] = {
        {VK_RIGHT, 6, 0}, {VK_LEFT, 5, 0},      {VK_LEFT, 4, 0},        {VK_HOME, 0, 0},
        {VK_LEFT, 0, 0},  {VK_END, 1999, 1990}, {VK_RIGHT, 1999, 1990}, {VK_LEFT, 1998, 1990},
        {VK_HOME, 0, 0},  {VK_END, 1999, 1990},
    };
    for (const auto& s : steps) {
        test::PressKey(s.key);
        ExpectCursorOn(s.sample, s.offset, ("key " + std::to_string(s.key)).c_str());
    }
    EXPECT_EQ(Chart().m_cursorOnNewest, 1);

    // A page is the scroll bar's: ten divisions, and the end stops half a window short.
    const struct {
        UINT key;
        int offset;
    } pages[] = {
        {VK_PRIOR, 1980}, {VK_PRIOR, 1970}, {VK_NEXT, 1980}, {VK_NEXT, 1990}, {VK_NEXT, 1994}};
    for (const auto& p : pages) {
        test::PressKey(p.key);
        EXPECT_EQ(Chart().m_timeOffset, p.offset) << p.key;
    }
    // Home brings the window back to the start.
    test::PressKey(VK_HOME);
    test::PressKey(VK_RIGHT);
    ExpectCursorOn(1, 0, "back at the start");

    // The Tab key leaves the chart.
    test::PressKey(VK_TAB);
    EXPECT_NE(test::FocusedControl(), IDC_CHART);
}

// The chart keeps its curves while only the cursor and the window move: nothing on those
// paths may take the samples as if to write them.
TEST_F(ChartKeys, CursorAndScrollingLeaveTheSamplesUntouched) {
    const CRecordingStore& s = Store();
    const CSampleStamp times = s.m_sampleTime.Stamp(), readings = s.m_reading.Stamp();
    ASSERT_TRUE(test::MouseClick(AtTime(5)));
    for (UINT key : {VK_RIGHT, VK_LEFT, VK_END, VK_HOME, VK_NEXT, VK_PRIOR})
        test::PressKey(key);
    ASSERT_TRUE(test::MouseWheel(AtTime(Chart().m_timeOffset + 5), -120));
    EXPECT_EQ(Chart().m_cursorTime, 0); // the keys did move it
    EXPECT_EQ(s.m_sampleTime.Stamp(), times);
    EXPECT_EQ(s.m_reading.Stamp(), readings);
}

TEST_F(ChartKeys, TheWheelScrollsTimeAndCtrlWheelZoomsAboutThePointer) {
    // A notch is a division: toward the user later, away earlier.
    const struct {
        int delta, offset;
    } turns[] = {{-120, 1}, {-240, 3}, {120, 2}, {60, 2}, {60, 1}, {360, 0}};
    for (const auto& t : turns) {
        ASSERT_TRUE(test::MouseWheel(AtTime(Chart().m_timeOffset + 5), t.delta));
        EXPECT_EQ(Chart().m_timeOffset, t.offset) << t.delta;
    }
    // Over a control the wheel is the control's.
    const int list = Chart().m_timeOffset;
    CRect channels;
    view->GetDlgItem(IDC_CHANNEL_LIST)->GetWindowRect(&channels);
    ASSERT_TRUE(test::MouseWheel(CPoint{channels.left + 5, channels.top + 5}, -120));
    EXPECT_EQ(Chart().m_timeOffset, list);

    // Zoom about the pointer: the time under it stays, the field and its unit show the scale.
    ASSERT_TRUE(test::TypeText(IDC_TIME_DIV_EDIT, "10"));
    ASSERT_TRUE(test::ClickScrollBar(IDC_TIME_SCROLL, test::ScrollBarPart::PageRight));
    ASSERT_EQ(Chart().m_timeOffset, 100);
    const CPoint pointer = AtTime(110);
    const struct {
        int delta;
        const char* field;
        unsigned unit;
    } zooms[] = {
        {120, "5", IDS_UNIT_SECONDS},   {120, "2", IDS_UNIT_SECONDS},
        {-240, "10", IDS_UNIT_SECONDS}, {-360, "30", IDS_UNIT_SECONDS},
        {-120, "1", IDS_UNIT_MINUTES},
    };
    for (const auto& z : zooms) {
        ASSERT_TRUE(test::MouseWheel(pointer, z.delta, MK_CONTROL));
        SCOPED_TRACE(std::to_string(z.delta) + " to " + z.field);
        EXPECT_EQ(test::ControlText(IDC_TIME_DIV_EDIT), z.field);
        EXPECT_EQ(test::ControlText(IDC_TIME_UNIT), LoadResString(z.unit));
        EXPECT_NEAR(CursorTimeFromX(Chart(), pointer.x), 110, 1);
    }
    EXPECT_EQ(Chart().m_timeUnit, 60);
    EXPECT_EQ(Chart().m_timePerDivision, 1);

    // A pointer past the newest sample: the window stops where the scroll bar's end does.
    ASSERT_TRUE(test::MouseClick(pointer)); // the chart takes the keys
    test::PressKey(VK_END);
    ASSERT_EQ(Chart().m_timeOffset, 1850);
    ASSERT_TRUE(test::MouseWheel(CPoint{CursorLineX(Chart(), 2400), pointer.y}, 120, MK_CONTROL));
    EXPECT_EQ(test::ControlText(IDC_TIME_DIV_EDIT), "30");
    EXPECT_EQ(Chart().m_timeOffset, 1999 - 150);
}

// During a recording End puts the cursor on the newest sample, and it stays on the newest one as
// samples come; a cursor placed elsewhere keeps its sample.
TEST_F(LiveView, EndKeepsTheCursorOnTheNewestSampleWhileRecording) {
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    ASSERT_NO_FATAL_FAILURE(Record(sim, "end.qmx", 3));
    const CRect& r = Chart().m_chartRect;
    // The first pixel that reads as second 1: a second is under two pixels wide here.
    int x = CursorLineX(Chart(), 1);
    while (CursorTimeFromX(Chart(), x) < 1)
        ++x;
    ASSERT_TRUE(test::MouseClick(CPoint{x, (r.top + r.bottom) / 2}));
    EXPECT_EQ(Chart().m_cursorTime, 1);
    ASSERT_TRUE(NextSample());
    EXPECT_EQ(Chart().m_cursorTime, 1);
    test::PressKey(VK_END);
    EXPECT_EQ(Chart().m_cursorTime, Store().m_sampleTime[4]);
    ASSERT_TRUE(NextSample());
    EXPECT_EQ(Chart().m_cursorTime, Store().m_sampleTime[5]);
    EXPECT_EQ(view->m_readingText[0], ReadingText(Store().Reading(0, 5)));
}

// The program's own library for each language, as the running program loads it.
class SmallestWindow : public LiveView, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        const char* bin = std::getenv("QMX_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        std::filesystem::copy_file(std::string(bin) + "/" + GetParam(), folder.dir + "/QMXCsRes.so",
                                   std::filesystem::copy_options::overwrite_existing);
        LiveView::SetUp();
    }
    // The form's labels, buttons and frame whose text does not fit, by the font's metrics.
    std::vector<std::string> CutFormTexts() {
        std::set<std::string> form;
        for (UINT id :
             {IDC_ELAPSED_LABEL, IDC_SCALE_FRAME, IDC_TIME_UNIT, IDC_FIT_TIME, IDC_TEMP_DIV_LABEL,
              IDC_FIT_TEMP, IDC_TEMP_BOTTOM_LABEL, IDC_FIT_TEMP2, IDC_APPLY})
            form.insert(view->GetDlgItemText(id));
        std::vector<std::string> cut;
        for (const std::string& text : test::ClippedTexts())
            if (form.count(text))
                cut.push_back(text);
        return cut;
    }
};

// At the smallest window every label, button and column heading left of the chart shows whole,
// before a recording and with the newest readings' and the rises' columns beside the cursor's
// during one under a rise test; the chart keeps the rest of the width.
TEST_P(SmallestWindow, EveryLabelAndColumnShowsWhole) {
    const CSize least = test::ResizeMainWindow(1, 1);
    SCOPED_TRACE(testing::Message() << GetParam() << " at " << least.cx << "x" << least.cy);
    EXPECT_EQ(CutFormTexts(), std::vector<std::string>{});
    EXPECT_EQ(test::ClippedListHeadings(IDC_CHANNEL_LIST), std::vector<std::string>{});
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    ASSERT_NO_FATAL_FAILURE(RecordUnderRiseTest(sim, "small.qmx", 2));
    ASSERT_EQ(test::ListColumnCount(IDC_CHANNEL_LIST), 6);
    const std::string riseHeading = LoadResString(IDS_COL_RISE);
    EXPECT_NE(riseHeading, "");
    EXPECT_EQ(test::ListHeading(IDC_CHANNEL_LIST, 5), riseHeading);
    EXPECT_EQ(CutFormTexts(), std::vector<std::string>{});
    EXPECT_EQ(test::ClippedListHeadings(IDC_CHANNEL_LIST), std::vector<std::string>{});
    // The readings too: a column never narrower than its widest text.
    CChannelListCtrl& list = view->m_channelList;
    for (int c = 0; c < 6; ++c) {
        const int width = list.GetColumnWidth(c);
        list.SetColumnWidth(c, LVSCW_AUTOSIZE);
        EXPECT_GE(width, list.GetColumnWidth(c)) << c;
        list.SetColumnWidth(c, width);
    }
    const CRect& chart = Chart().m_chartRect;
    EXPECT_GE(chart.Width(), Chart().m_clientWidth / 2);
    CRect listRect;
    list.GetWindowRect(&listRect);
    EXPECT_LE(listRect.right, chart.left);
    // Stopped, the column goes and the list keeps its columns whole.
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_STOP));
    EXPECT_EQ(test::ClippedListHeadings(IDC_CHANNEL_LIST), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Languages, SmallestWindow, ::testing::Values("QMXEnRes.so", "QMXCsRes.so"),
                         [](const auto& param) { return std::string(param.param).substr(3, 2); });

} // namespace
