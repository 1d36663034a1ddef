// The lab overview and a watched test: a station writes the store in this process as another
// PC would, the window reads it through its own pollers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/reading_text.h"
#include "app/app.h"
#include "app/document.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "app_fixture.h"
#include "platform/testing/testing.h"
#include "resources/resource.h"
#include "store/test_store.h"
#include "support/program_folder.h"

namespace {

namespace test = platform::test;

// Channels 2 and 5 (from 1) of a QM-X: channel 5 the hotter, a degree more each sample.
std::unique_ptr<CRecordingStore> Recording(int samples) {
    // The loop below fills the first 100 samples whatever `samples` is, so a test can later raise
    // `m_lastIndex` up to 99 and send `AddSamples` readings that already exist in the store.
    auto s = std::make_unique<CRecordingStore>();
    for (int c = 0; c < kMaxChannels; ++c)
        s->m_channelName[c] = "T" + std::to_string(c + 1);
    // Indices are from 0, so 1 and 4 are channels T2 and T5. Only these two are marked used.
    s->m_channelUsed[1] = s->m_channelUsed[4] = 1;
    s->m_instrumentType = "kettle";
    s->m_instrumentNumber = "K-1";
    s->m_operatorName = "li";
    // Only samples 0 to samples − 1 count as recorded. For example, Recording(12) ends at index
    // 11, where T5 reads 40 + 11 = 51.0.
    s->m_lastIndex = samples - 1;
    for (int k = 0; k < 100; ++k) {
        s->m_sampleTime[k] = k;
        s->Reading(1, k) = 21.5f;
        // T5 reads 40 + k at sample k, and its time is k seconds. The expected texts "42.0",
        // "45.0" and "49.0" are these values at the last index.
        s->Reading(4, k) = 40.0f + static_cast<float>(k);
    }
    return s;
}

// The station store is opened before the app starts, so a test can begin tests in it first.
// `Start` creates the app only when the test calls it.
class Watch : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        std::string error;
        StoreFault fault;
        // This opens the same `LabStoreUrl` that the app polls. If `ASSERT_NE` fails inside
        // `SetUp`, the test body is skipped.
        m_station = CTestStore::Open(LabStoreUrl(), &error, &fault);
        ASSERT_NE(m_station, nullptr) << error;
    }
    void TearDown() override {
        app.reset(); // its pollers first, then the store they read
        m_station.reset();
        AppFixture::TearDown();
    }

    // The app is built afresh here, so the store contents written before this call are what its
    // pollers find first.
    BOOL Start() {
        app = std::make_unique<CQMXApp>();
        return app->InitInstance();
    }
    CQMXView* View() const { return ActiveView(); }

    // Every test begun here has the same start stamp and a one-second interval. The limits of
    // `riseTest`, when given, travel in `origin.test`.
    std::string Begin(const CRecordingStore& rec, const std::string& station,
                      const CRecordedTest* riseTest = nullptr) {
        CTestOrigin origin;
        origin.station = station;
        origin.started = "2024-05-06T07:08:00+00:00";
        origin.startedFromClock = true;
        origin.intervalSeconds = 1;
        if (riseTest)
            origin.test = *riseTest;
        std::string id, error;
        // This uses `EXPECT` rather than `ASSERT` because a fatal gtest assertion can only be used
        // in a function returning void. On failure the test goes on with whatever id `BeginTest`
        // left.
        EXPECT_TRUE(m_station->BeginTest(rec, kModelQMX, origin, &id, &error)) << error;
        return id;
    }

    // Copies every cell of one lab-list row, taking the column count from the control itself, so
    // the comparisons below see whole rows.
    static std::vector<std::string> Row(int row) {
        std::vector<std::string> cells;
        for (int c = 0; c < test::ListColumnCount(IDC_LAB_LIST); ++c)
            cells.push_back(test::ListCell(IDC_LAB_LIST, row, c));
        return cells;
    }

    std::unique_ptr<uitest::ProgramFolder> folder = std::make_unique<uitest::ProgramFolder>();
    // Records each message box shown. The watch tests require it to stay empty, apart from the
    // single expected error.
    test::MessageBoxLog messages;
    std::unique_ptr<CTestStore> m_station;
};

TEST_F(Watch, TheOverviewShowsEachRunningTestAndFollowsItsSamples) {
    auto hot = Recording(12); // T5 at 51.0, over its maximum of 50
    CRecordedTest limits;
    // Index 4 is T5, so its last reading of 51.0 is over this maximum.
    limits.setup.maxTemp[4] = 50.0;
    Begin(*hot, "bench-1", &limits);
    auto plain = Recording(3);
    // The id is kept so that samples can be added to this test while the overview is open.
    const std::string plainId = Begin(*plain, "bench-2");
    ASSERT_TRUE(Start());

    test::DialogAnswers answers;
    std::vector<std::vector<std::string>> before, after;
    std::string status;
    // The body runs while the next dialog is shown, and `IDCANCEL` then closes it. Rows are copied
    // into captured variables and checked after the menu command returns. An `ASSERT` in here only
    // leaves the lambda.
    answers.AnswerNext(IDCANCEL, [&] {
        // This waits for the overview's poller rather than reading once, since the rows arrive
        // asynchronously.
        ASSERT_TRUE(test::RunEventsUntil([] { return test::ListRowCount(IDC_LAB_LIST) == 2; }));
        before = {Row(0), Row(1)};
        status = test::ControlText(IDC_LAB_STATUS);
        // The second station goes on; the window follows without being asked.
        plain->m_lastIndex = 5;
        std::string error;
        // This sends samples 3 to 5, the ones past the three that were begun, so the stored test
        // now ends at index 5.
        ASSERT_TRUE(m_station->AddSamples(plainId, *plain, 3, 5, &error)) << error;
        // Column 5 holds the sample count, and indices 0 to 5 make 6.
        ASSERT_TRUE(test::RunEventsUntil([] { return test::ListCell(IDC_LAB_LIST, 1, 5) == "6"; }));
        after = {Row(0), Row(1)};
    });
    ASSERT_TRUE(test::ChooseMenuItem(ID_VIEW_LAB_OVERVIEW));
    EXPECT_EQ(answers.shown, std::vector<UINT>{IDD_LAB_OVERVIEW});
    // "00:00:11" is the time of the last sample (index 11), and "12" is its count. "T5" at "51.0"
    // is the hottest channel, "OVER" because its maximum is 50. bench-1 has no further samples
    // added, so the same row is expected afterwards.
    const std::vector<std::string> hotRow = {"bench-1", "kettle", "K-1",  "li", "00:00:11", "12",
                                             "T5",      "51.0",   "OVER", "-",  "silent"};
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0], hotRow);
    EXPECT_EQ(before[1][0], "bench-2");
    EXPECT_EQ(before[1][5], "3");
    // 40 + 2 at last index 2. "none" follows because bench-2 was begun without limits.
    EXPECT_EQ(before[1][7], "42.0");
    EXPECT_EQ(before[1][8], "none");
    EXPECT_EQ(status, "2 running at 07:08:09");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], hotRow);
    // The newest sample is now index 5, at 5 s, with T5 at 40 + 5.
    EXPECT_EQ(after[1][4], "00:00:05");
    EXPECT_EQ(after[1][7], "45.0");
}

TEST_F(Watch, TheOverviewSaysWhileTheStoreIsAwayAndResumesByItself) {
    // The station connection is closed and the qmx data folder deleted, so the app starts with no
    // store to read.
    m_station.reset();
    std::filesystem::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/qmx");
    ASSERT_TRUE(Start());
    test::DialogAnswers answers;
    std::string away, back;
    int rows = -1;
    answers.AnswerNext(IDCANCEL, [&] {
        // `rfind` with position 0 only matches at the start, so this waits for the status to begin
        // with "Away: ".
        ASSERT_TRUE(test::RunEventsUntil(
            [] { return test::ControlText(IDC_LAB_STATUS).rfind("Away: ", 0) == 0; }));
        away = test::ControlText(IDC_LAB_STATUS);
        std::string error;
        StoreFault fault;
        // This reopening must succeed with the folder gone. The overview then has a store again
        // without being reopened.
        m_station = CTestStore::Open(LabStoreUrl(), &error, &fault);
        ASSERT_NE(m_station, nullptr) << error;
        Begin(*Recording(2), "bench-9");
        ASSERT_TRUE(test::RunEventsUntil([] { return test::ListRowCount(IDC_LAB_LIST) == 1; }));
        rows = test::ListRowCount(IDC_LAB_LIST);
        back = test::ControlText(IDC_LAB_STATUS);
    });
    ASSERT_TRUE(test::ChooseMenuItem(ID_VIEW_LAB_OVERVIEW));
    // The away text is expected to name the store file.
    EXPECT_NE(away.find("tests.sqlite"), std::string::npos) << away;
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(back, "1 running at 07:08:09");
}

TEST_F(Watch, AWatchedTestGrowsReadOnlyUntilItEnds) {
    // Four samples, indices 0 to 3, so T5 is at 43.0 when the watch starts.
    auto rec = Recording(4);
    CRecordedTest limits;
    limits.setup.maxTemp[4] = 45.0; // crossed at sample 6
    const std::string id = Begin(*rec, "bench-7", &limits);
    ASSERT_TRUE(Start());
    test::DialogAnswers answers;
    // Once the one row is listed, the dialog is answered with the watch button instead of closed.
    answers.AnswerNext(IDC_LAB_WATCH, [] {
        ASSERT_TRUE(test::RunEventsUntil([] { return test::ListRowCount(IDC_LAB_LIST) == 1; }));
    });
    ASSERT_TRUE(test::ChooseMenuItem(ID_VIEW_LAB_OVERVIEW));
    ASSERT_TRUE(View()->Watching());
    EXPECT_EQ(test::MainWindowTitle(), "bench-7 kettle watched - Test Recorder");
    CRecordingStore& s = View()->Store();
    // The view starts with the four samples already stored.
    EXPECT_EQ(s.m_lastIndex, 3);
    CChannelListCtrl& list = View()->m_channelList;
    // 43.0 is not above 45.0.
    EXPECT_FALSE(list.m_overLimit[4]);
    // While watching, every recording command is disabled, so the watched test can only grow from
    // the store.
    for (UINT command :
         {ID_RECORD_START, ID_RECORD_PAUSE, ID_RECORD_RESUME, ID_RECORD_STOP, ID_RECORD_NOTE})
        EXPECT_FALSE(test::MenuItem(command).enabled) << command;

    std::string error;
    rec->m_lastIndex = 9;
    // Samples 4 to 9 are added. The view's store and its data list must both reach index 9 through
    // polling alone.
    ASSERT_TRUE(m_station->AddSamples(id, *rec, 4, 9, &error)) << error;
    ASSERT_TRUE(test::RunEventsUntil([&] { return s.m_lastIndex == 9; }));
    ASSERT_TRUE(test::RunEventsUntil([] { return test::ListRowCount(IDC_DATA_LIST) == 10; }));
    for (int k = 0; k <= 9; ++k) {
        EXPECT_EQ(s.m_sampleTime[k], k);
        // Each reading is compared exactly, so readings must arrive unchanged, not rounded through
        // text.
        EXPECT_EQ(s.Reading(4, k), rec->Reading(4, k)) << k;
    }
    // The channel list's last column: the newest readings, the one over its limit marked.
    EXPECT_TRUE(list.m_overLimit[4]);
    ASSERT_TRUE(test::RunEventsUntil([&] { return test::ListColumnCount(IDC_CHANNEL_LIST) == 5; }));
    ASSERT_GT(test::ListRowCount(IDC_CHANNEL_LIST), 5);
    EXPECT_EQ(test::ListCell(list, 5, 1), "T5");
    // 49.0 is T5 at index 9, the newest reading and the first that is over 45.
    EXPECT_EQ(test::ListCell(list, 5, 4), "49.0");
    // Every column as wide as its widest text: the newest readings show, not "…".
    for (int c = 0; c < test::ListColumnCount(IDC_CHANNEL_LIST); ++c) {
        // Each column's width is compared with its autosized width, then restored, so the check
        // leaves the list as the view laid it out.
        const int width = list.GetColumnWidth(c);
        list.SetColumnWidth(c, LVSCW_AUTOSIZE);
        EXPECT_GE(width, list.GetColumnWidth(c)) << c;
        list.SetColumnWidth(c, width);
    }
    EXPECT_FALSE(test::MenuItem(ID_RECORD_START).enabled);

    // Ending the test stamps its end time. The view reports the end in the second status pane and
    // keeps all ten samples.
    ASSERT_TRUE(m_station->EndTest(id, *rec, kModelQMX, "2024-05-06T07:08:10+00:00", &error));
    ASSERT_TRUE(test::RunEventsUntil([] {
        const std::vector<std::string> panes = test::StatusBarTexts();
        return panes.size() > 1 && panes[1].rfind("Watch over", 0) == 0;
    }));
    EXPECT_EQ(s.m_lastIndex, 9);

    // A new document ends the watch.
    ASSERT_TRUE(test::SendCommand(ID_FILE_NEW));
    EXPECT_FALSE(View()->Watching());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(Watch, ATestThatCannotBeReadIsToldAndTheViewStaysAsItWas) {
    ASSERT_TRUE(Start());
    auto* document = dynamic_cast<CQMXDoc*>(View()->GetDocument());
    ASSERT_NE(document, nullptr);
    const std::string title = test::MainWindowTitle();
    // An unknown test id makes `WatchTest` fail. It shows exactly one box and leaves watching, the
    // title and the loaded state untouched.
    EXPECT_FALSE(document->WatchTest(LabStoreUrl(), "no-such-test"));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("Cannot watch: no test no-such-test"), std::string::npos)
        << messages.Texts()[0];
    EXPECT_FALSE(View()->Watching());
    EXPECT_EQ(test::MainWindowTitle(), title);
    EXPECT_EQ(View()->Store().m_fileLoaded, 0);
}

} // namespace
