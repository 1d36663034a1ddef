// The window and the store of tests: a recording goes in as it runs and ends with its file; a
// store URL of no store is told once without a box; the test archive lists, searches, opens
// read-only and exports.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "config/config.h"
#include "files/recording_file.h"
#include "files/recovery.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"
#include "platform/core/reslib.h"
#include "platform/ui/notice.h"
#include "recording_fixture.h"
#include "store/live_writer.h"
#include "store/test_store.h"
#include "support/pg_server.h"
#include "support/sim_peer.h"
#include "support/store_helpers.h"

namespace {

namespace test = platform::test;

// Reads the whole file in binary mode, so the bytes compare exactly with an encoded recording; a
// file that cannot be opened yields an empty string, and the comparison then fails.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Adds the program's English resources and a SQLite store in the test's own folder to the
// recording fixture. Each test reaches the store only through Open, so nothing is held between a
// write and the next read.
class StoreWindow : public RecordingFixture {
protected:
    // The program's own English texts and dialogs: the window tests' small library has none of
    // the store's.
    void SetUp() override {
        // The base fixture runs first, because Url and the settings depend on the test folder it
        // sets up.
        RecordingFixture::SetUp();
        english = platform::CResourceLibrary::Load(
            std::string(std::getenv("QMX_BIN_DIR")) + "/QMXEnRes.so", nullptr);
        ASSERT_NE(english, nullptr);
        // The resource handle points into the loaded library, so the library must stay loaded
        // until TearDown.
        platform::AfxSetResourceHandle(english.get());
    }
    void TearDown() override {
        // The base teardown runs before the library is released, so the window can still find its
        // texts while it closes.
        RecordingFixture::TearDown();
        english.reset();
    }

    std::unique_ptr<platform::CResourceLibrary> english;
    // A SQLite file inside the test's folder, so each test starts with an empty store of its own.
    std::string Url() const { return "sqlite:" + folder.dir + "/tests.sqlite"; }

    // Opens a new connection on each call. A failure becomes a non-fatal expectation that carries
    // the store's error text and returns null, so callers must check the result.
    std::unique_ptr<CTestStore> Open() {
        std::string error;
        StoreFault fault;
        auto store = CTestStore::Open(Url(), &error, &fault);
        EXPECT_NE(store, nullptr) << error;
        return store;
    }

    // The store's tests once the writer has caught up (it writes on its own thread, in real
    // time).
    std::vector<CStoredTest>
    ListWhen(const std::function<bool(const std::vector<CStoredTest>&)>& ok) {
        // Up to 100 tries, 100 ms apart, so about ten seconds. If ok never holds, the last list
        // read is returned and the assertions after the call report what was seen.
        std::vector<CStoredTest> tests;
        for (int i = 0; i < 100; ++i) {
            std::string error;
            // If the store fails to open or to list, the vector keeps what the previous try read,
            // and the loop sleeps and tries again.
            if (auto store = Open(); store && store->List(&tests, &error) && ok(tests))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return tests;
    }
};

// A recording on a station named bench-7 enters the store while it runs. After Stop, the stored
// test must load back into the same file bytes as the recording in the window.
TEST_F(StoreWindow, ARecordingGoesInAsItRunsAndEndsWithItsFile) {
    ASSERT_TRUE(WriteStoreSettings({Url(), "bench-7"}));
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    Store().m_recordHours = 10.0f;
    const std::string file = folder.dir + "/stored.qmx";
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), file, 3));
    std::vector<CStoredTest> tests =
        ListWhen([](const auto& t) { return t.size() == 1 && t[0].samples >= 1; });
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_TRUE(tests[0].running) << "in the store from its first sample";
    EXPECT_EQ(tests[0].station, "bench-7");
    EXPECT_EQ(tests[0].file, file);

    ASSERT_TRUE(NextSample());
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_STOP));
    tests = ListWhen([](const auto& t) { return t.size() == 1 && !t[0].running; });
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_FALSE(tests[0].running);
    EXPECT_EQ(tests[0].samples, 5);
    auto stored = NewStore();
    int model = 0;
    std::string error;
    ASSERT_TRUE(Open()->Load(tests[0].id, *stored, &model, &error)) << error;
    // The loaded test, encoded with the model the store gave back, must equal the window's
    // recording as a QM-X file, byte for byte.
    EXPECT_EQ(EncodeRecording(*stored, model), EncodeRecording(Store(), kModelQMX));
    EXPECT_TRUE(messages.boxes.empty());
}

// Save As is cancelled at Start, so the recording has no file of its own. The store then names a
// copy in the recovery folder until a later Save gives the recording a real file.
TEST_F(StoreWindow, ARecordingWithoutAFileNamesItsCopyUntilItIsSaved) {
    ASSERT_TRUE(WriteStoreSettings({Url(), ""}));
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    Store().m_recordHours = 10.0f;
    files.AnswerNext(std::nullopt); // Start's Save As cancelled
    StartOn(sim.Path());
    ASSERT_TRUE(clock.WaitUntilSleeping());
    ASSERT_TRUE(NextSample());
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_STOP));
    std::vector<CStoredTest> tests =
        ListWhen([](const auto& t) { return t.size() == 1 && !t[0].running; });
    ASSERT_EQ(tests.size(), 1u);
    // An rfind at position 0 that returns 0 means the stored path begins with the recovery folder
    // and a slash.
    EXPECT_EQ(tests[0].file.rfind(RecoveryFolder() + "/", 0), 0u) << tests[0].file;

    const std::string saved = folder.dir + "/kept.qmx";
    files.AnswerNext(saved);
    ASSERT_TRUE(test::ChooseMenuItem(ID_FILE_SAVE));
    // Waits until the store's entry names the file just saved, which shows that Save updates the
    // stored test.
    tests = ListWhen([&](const auto& t) { return t.size() == 1 && t[0].file == saved; });
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0].file, saved);
}

// "lab-server:tests" is not a URL of any store. The fault must reach the notice and the status
// bar, with no message box, while sampling goes on.
TEST_F(StoreWindow, AStoreUrlOfNoStoreIsToldOnceWithoutABoxAndTheRecordingGoesOn) {
    ASSERT_TRUE(WriteStoreSettings({"lab-server:tests", ""}));
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    Store().m_recordHours = 10.0f;
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), folder.dir + "/on.qmx", 3));
    Pass(1000); // the auto-save clock's tick looks at the writer
    EXPECT_NE(test::NoticeText().find("lab-server:tests"), std::string::npos) << test::NoticeText();
    EXPECT_NE(test::StatusBarTexts()[0].find("lab-server:tests"), std::string::npos);
    // After the notice is hidden, a later tick must not show it again: this is the "told once"
    // check below.
    AfxHideNotice();
    // Sampling goes on only if the last index grows past the value taken here.
    const int taken = Store().m_lastIndex;
    ASSERT_TRUE(NextSample());
    Pass(1000);
    EXPECT_EQ(test::NoticeText(), "") << "told once";
    EXPECT_GT(Store().m_lastIndex, taken) << "the recording goes on";
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(StoreWindow, WhileTheLabServerIsAwayTheStatusBarCountsTheSamplesWaiting) {
    // The station's own store in this test's folder, not the one the other tests share.
    const std::string home = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", folder.dir.c_str(), 1);
    struct Restore {
        std::string home;
        ~Restore() { ::setenv("XDG_DATA_HOME", home.c_str(), 1); }
    } restore{home};
    // The server gives its URL before it runs, so the settings name a server that is not listening
    // yet.
    CPgServer server; // not started yet: away
    ASSERT_TRUE(WriteStoreSettings({server.Url(), ""}));
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    Store().m_autoSaveMinutes = 0;
    Store().m_recordHours = 10.0f;
    ASSERT_NO_FATAL_FAILURE(RecordInto(sim.Path(), folder.dir + "/lab.qmx", 2));
    const auto status = [] { return test::StatusBarTexts()[0]; };
    // Matches a status bar text such as "store: 12 samples waiting": the prefix at position 0 and
    // the suffix anywhere after it.
    const auto waiting = [&] {
        const std::string s = status();
        return s.rfind("store: ", 0) == 0 && s.find(" samples waiting") != std::string::npos;
    };
    // The writer and its copy work in real time; the view looks at each tick of its clock.
    ASSERT_TRUE(test::RunEventsUntil(
        [&] {
            // Each Pass moves the view's clock by 100 ms, so its tick can refresh the status bar
            // while events run.
            Pass(100);
            return waiting();
        },
        10000))
        << status();
    // At least one sample must be counted; a count of zero would mean nothing was held back.
    EXPECT_NE(status(), "store: 0 samples waiting");

    std::string error;
    // Once the server runs, the waiting samples must drain within 20 s and the count must leave
    // the status bar.
    ASSERT_TRUE(server.Start(&error)) << error;
    ASSERT_TRUE(test::RunEventsUntil(
        [&] {
            Pass(100);
            return !waiting();
        },
        20000))
        << status();
    // Not even a "store:" prefix may remain once the copy has caught up.
    EXPECT_EQ(status().find("store:"), std::string::npos) << status();
    ASSERT_TRUE(test::ChooseMenuItem(ID_RECORD_STOP));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(test::NoticeText().empty()) << test::NoticeText();
}

// An empty URL and a MySQL URL both fall back to the station's own store. A SQLite URL and a
// PostgreSQL URL are read as written.
TEST_F(StoreWindow, TheLabOverviewReadsTheServerOfTheSettingsElseTheStationsStore) {
    const struct {
        std::string url, read;
    } cases[] = {
        {"", DefaultStoreUrl()},
        {Url(), Url()},
        {"postgresql://lab/qmx?user=qmx", "postgresql://lab/qmx?user=qmx"},
        {"mysql://lab/qmx", DefaultStoreUrl()},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteStoreSettings({c.url, ""}));
        EXPECT_EQ(LabStoreUrl(), c.read) << c.url;
    }
}

// Seeds three finished tests with different stations, types, makers, start times and sample
// counts. The counts 3, 4 and 5 are distinct, so they key the expected file bytes.
class Archive : public StoreWindow {
protected:
    void SetUp() override {
        StoreWindow::SetUp();
        ASSERT_TRUE(WriteStoreSettings({Url(), ""}));
        auto store = Open();
        ASSERT_NE(store, nullptr);
        struct Stored {
            const char *station, *type, *maker, *started;
            int samples;
        };
        const Stored tests[] = {
            {"bench-1", "Motor", "Acme", "2026-12-01T09:00:00+01:00", 3},
            {"bench-2", "Kettle", "Brand", "2026-12-05T09:00:00+01:00", 4},
            {"bench-1", "Kettle", "Acme", "2026-12-03T09:00:00+01:00", 5},
        };
        for (const Stored& t : tests) {
            // The indexes {0, 1, 2, 7} appear in the list's seventh column as "1-3, 8".
            auto rec = SampleStore({0, 1, 2, 7}, t.samples);
            rec->m_instrumentType = t.type;
            rec->m_manufacturer = t.maker;
            CTestOrigin origin;
            origin.station = t.station;
            origin.started = t.started;
            // Characters 11 and 12 of "2026-12-01T09:00:00+01:00" are the hour "09", and they
            // become "10". Each test therefore ends one hour after it starts, which the list shows
            // as "01:00:00".
            origin.ended = std::string(t.started).replace(11, 2, "10");
            std::string id, error;
            bool added = false;
            ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &id, &added, &error)) << error;
            // Key 3 is the Motor test, 4 is bench-2's Kettle and 5 is bench-1's Kettle.
            m_bytes[t.samples] = EncodeRecording(*rec, kModelQMX);
        }
    }

    // The list control of the dialog that is active now, so it is valid only inside a dialog
    // callback.
    static CWnd& List() { return *test::ActiveWindow()->GetDlgItem(IDC_ARCHIVE_LIST); }

    std::map<int, std::string> m_bytes; // file bytes by sample count
};

TEST_F(Archive, ListsNewestFirstAndTheSearchFiltersOverEveryField) {
    test::DialogAnswers answers;
    // The callback runs while the archive dialog is open; the dialog then ends with IDCANCEL.
    answers.AnswerNext(IDCANCEL, [&] {
        ASSERT_EQ(test::ListRowCount(IDC_ARCHIVE_LIST), 3);
        // Rows are ordered by start time, newest first, whatever order the tests were added in.
        EXPECT_EQ(test::ListCell(IDC_ARCHIVE_LIST, 0, 0), "2026-12-05 09:00");
        EXPECT_EQ(test::ListCell(IDC_ARCHIVE_LIST, 1, 0), "2026-12-03 09:00");
        EXPECT_EQ(test::ListCell(IDC_ARCHIVE_LIST, 2, 0), "2026-12-01 09:00");
        EXPECT_EQ(test::ListCell(IDC_ARCHIVE_LIST, 0, 1), "bench-2");
        EXPECT_EQ(test::ListCell(IDC_ARCHIVE_LIST, 0, 6), "1-3, 8");
        EXPECT_EQ(test::ListCell(IDC_ARCHIVE_LIST, 0, 7), "4");
        EXPECT_EQ(test::ListCell(IDC_ARCHIVE_LIST, 0, 8), "01:00:00");
        // The search ignores case, and each word must match some field of the test: "kettle
        // bench-1" leaves only the 12-03 test, and an empty search shows all three.
        const struct {
            const char* search;
            std::vector<std::string> dates;
        } cases[] = {
            {"KETTLE", {"2026-12-05 09:00", "2026-12-03 09:00"}},
            {"kettle bench-1", {"2026-12-03 09:00"}},
            {"acme", {"2026-12-03 09:00", "2026-12-01 09:00"}},
            {"nothing-like-it", {}},
            {"", {"2026-12-05 09:00", "2026-12-03 09:00", "2026-12-01 09:00"}},
        };
        for (const auto& c : cases) {
            ASSERT_TRUE(test::TypeText(IDC_ARCHIVE_SEARCH, c.search));
            std::vector<std::string> dates;
            for (int r = 0; r < test::ListRowCount(IDC_ARCHIVE_LIST); ++r)
                dates.push_back(test::ListCell(IDC_ARCHIVE_LIST, r, 0));
            EXPECT_EQ(dates, c.dates) << c.search;
        }
        ASSERT_TRUE(test::TypeText(IDC_ARCHIVE_SEARCH, "kettle"));
        // The count label gives the rows shown out of all the stored tests.
        EXPECT_EQ(test::ControlText(IDC_ARCHIVE_COUNT), "2 of 3 tests");
    });
    ASSERT_TRUE(test::SendCommand(ID_FILE_ARCHIVE));
    // Exactly one dialog, the archive, was shown by the command.
    EXPECT_EQ(answers.shown, std::vector<UINT>{IDD_ARCHIVE});
}

// The archive is opened twice. The first time, the Motor test is exported and the dialog
// cancelled; the second time, bench-1's Kettle test is opened into the window.
TEST_F(Archive, ATestOpensReadOnlyUntilSavedAndExportsAsARecordingFile) {
    const std::string exported = folder.dir + "/exported.qmx";
    test::DialogAnswers answers;
    answers.AnswerNext(IDCANCEL, [&] {
        ASSERT_TRUE(test::TypeText(IDC_ARCHIVE_SEARCH, "motor"));
        // With the filter applied, row 0 is the only match.
        ASSERT_TRUE(test::ClickListCell(List(), 0, 0));
        files.AnswerNext(exported);
        ASSERT_TRUE(test::ClickControl(IDC_ARCHIVE_EXPORT));
    });
    answers.AnswerNext(IDCANCEL, [&] {
        ASSERT_TRUE(test::TypeText(IDC_ARCHIVE_SEARCH, "kettle bench-1"));
        ASSERT_TRUE(test::ClickListCell(List(), 0, 0));
        ASSERT_TRUE(test::ClickControl(IDC_ARCHIVE_OPEN));
    });
    ASSERT_TRUE(test::SendCommand(ID_FILE_ARCHIVE));
    // The export must be the Motor test's file, the three-sample entry.
    EXPECT_EQ(Slurp(exported), m_bytes[3]);

    ASSERT_TRUE(test::SendCommand(ID_FILE_ARCHIVE));
    // Five samples give a last index of 4, counting from 0.
    EXPECT_EQ(Store().m_lastIndex, 4);
    EXPECT_NE(test::MainWindowTitle().find("(archive, read-only)"), std::string::npos)
        << test::MainWindowTitle();
    // Save asks where: the test becomes a file of its own, the same bytes.
    const std::string saved = folder.dir + "/saved.qmx";
    files.AnswerNext(saved);
    ASSERT_TRUE(test::ChooseMenuItem(ID_FILE_SAVE));
    // The saved file has the stored test's bytes, and the title no longer says read-only.
    EXPECT_EQ(Slurp(saved), m_bytes[5]);
    EXPECT_EQ(test::MainWindowTitle().find("read-only"), std::string::npos)
        << test::MainWindowTitle();
    EXPECT_TRUE(messages.boxes.empty());
}

// A test that has begun but not ended, whose writer still holds its lock, must open as a watch and
// follow the samples added afterwards.
TEST_F(Archive, ATestStillRecordingOpensAsAWatchThatGrows) {
    auto rec = SampleStore({0, 1}, 3);
    rec->m_instrumentType = "Oven";
    CTestOrigin origin;
    origin.station = "bench-5";
    origin.started = "2026-12-07T09:00:00+01:00";
    origin.startedFromClock = true;
    origin.intervalSeconds = 1;
    auto station = Open();
    std::string id, error;
    ASSERT_TRUE(station->BeginTest(*rec, kModelQMX, origin, &id, &error)) << error;
    // Its writer is alive: the archive must not take it for a dead one and end it.
    const std::string locks = WriterLockFolder(Url());
    ASSERT_TRUE(platform::CreateDirectories(locks));
    platform::CFileLock writer;
    // Holding the lock file named after the test's id, in the store's writer-lock folder, is what
    // marks the writer as alive.
    ASSERT_TRUE(writer.Lock(locks + "/" + id + ".lock"));

    test::DialogAnswers answers;
    answers.AnswerNext(IDCANCEL, [&] {
        ASSERT_TRUE(test::TypeText(IDC_ARCHIVE_SEARCH, "oven"));
        ASSERT_TRUE(test::ClickListCell(List(), 0, 0));
        ASSERT_TRUE(test::ClickControl(IDC_ARCHIVE_OPEN));
    });
    ASSERT_TRUE(test::SendCommand(ID_FILE_ARCHIVE));
    ASSERT_TRUE(view->Watching());
    EXPECT_EQ(test::MainWindowTitle().rfind("bench-5 Oven - watching", 0), 0u)
        << test::MainWindowTitle();
    // Three samples give a last index of 2.
    EXPECT_EQ(Store().m_lastIndex, 2);
    auto grown = SampleStore({0, 1}, 6);
    // The grown recording's later samples go into the store, and the watch should follow them up
    // to index 5.
    ASSERT_TRUE(station->AddSamples(id, *grown, 3, 5, &error)) << error;
    clock.Release(); // nothing samples here: the view's timers' clock just moves
    ASSERT_TRUE(test::RunEventsUntil([&] {
        Pass(250);
        // Every 250 ms of the view's clock, the watch reads the store again, until index 5 has
        // arrived.
        return Store().m_lastIndex == 5;
    }));
    // The watched reading at that place must equal the grown recording's reading.
    EXPECT_EQ(Store().Reading(1, 5), grown->Reading(1, 5));
    ASSERT_TRUE(test::SendCommand(ID_FILE_NEW));
    EXPECT_TRUE(messages.boxes.empty());
}

} // namespace
