// The live writer: a recording reaches the store as it runs, whole and once; a store that is
// away or named wrongly is told once and never stops the recording; tests a killed writer left
// running are closed and filled from their file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

#include "files/recording_file.h"
#include "platform/core/file_lock.h"
#include "platform/db/database.h"
#include "store/live_writer.h"
#include "store/test_store.h"
#include "support/pg_server.h"
#include "support/store_helpers.h"

namespace {

namespace fs = std::filesystem;

// Every expected end time is derived from this start. With the 10-second interval used here, a
// test closed at its fifth sample ends at kStarted + 40.
constexpr std::int64_t kStarted = 1797152400; // 2026-12-13 09:00:00 UTC

class LiveWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named by process and test name, so parallel runs and the tests in this
        // file never share a store. It is removed first, in case an earlier crashed run left one
        // behind.
        m_dir = ::testing::TempDir() + "qmx-live-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Url() const { return "sqlite:" + m_dir + "/tests.sqlite"; }

    // A failure to open is reported without stopping the test and still returns null, so callers
    // must check the result before they use it.
    std::unique_ptr<CTestStore> OpenStore(const std::string& url) {
        std::string error;
        StoreFault fault;
        auto store = CTestStore::Open(url, &error, &fault);
        EXPECT_NE(store, nullptr) << error;
        return store;
    }

    // Each listing opens a store of its own, so it shows what reached the database rather than
    // anything the writer's connection holds.
    std::vector<CStoredTest> List(const std::string& url) {
        std::vector<CStoredTest> tests;
        std::string error;
        auto store = OpenStore(url);
        if (store) {
            EXPECT_TRUE(store->List(&tests, &error)) << error;
        }
        return tests;
    }

    // The recording as it stood at sample `last`.
    static std::unique_ptr<CRecordingStore> Upto(const CRecordingStore& full, int last) {
        // The copy keeps every sample in memory. Lowering m_lastIndex puts the later ones outside
        // the recording's range, so Upto(rec, 4) is a recording of the 5 samples 0 to 4.
        auto s = Copy(full);
        s->m_lastIndex = last;
        return s;
    }

    // A recording handed over as Start and the live update do: sample 0 at Begin, then one
    // sample at a time.
    static void Record(CLiveStoreWriter& writer, const CRecordingStore& rec,
                       const std::string& file) {
        // Begin takes the model, the interval in seconds, the start time and the file name. Add is
        // always given the whole recording plus the index of the one new sample.
        writer.Begin(*Upto(rec, 0), kModelQMX, 10, kStarted, file);
        for (int k = 1; k <= rec.m_lastIndex; ++k)
            writer.Add(rec, k);
    }

    std::string m_dir;
};

// Comparing encoded file bytes checks the whole recording, header and readings included, rather
// than only its counts.
std::string Bytes(const CRecordingStore& rec) { return EncodeRecording(rec, kModelQMX); }

TEST_F(LiveWriterTest, ARecordingArrivesWholeWhileItRunsAndEndsWithItsFileAndHeader) {
    // Channels given here are zero-based, but the store lists them one-based, so {0, 3, 17, 63}
    // comes back as {1, 4, 18, 64}.
    auto rec = SampleStore({0, 3, 17, 63}, 12);
    CLiveStoreWriter::Options options{Url(), "bench-9", 60000, 10000};
    CLiveStoreWriter writer(options);
    Record(writer, *rec, "/runs/unsaved.qmx");
    // The batch time is a minute away: Flush writes what waits now.
    ASSERT_TRUE(writer.Flush(10000));
    EXPECT_EQ(writer.Waiting(), 0);
    std::vector<CStoredTest> tests = List(Url());
    ASSERT_EQ(tests.size(), 1u);
    // The test has had no End yet, so it is listed as running, with all 12 samples, 0 to 11,
    // already in the store.
    EXPECT_TRUE(tests[0].running);
    EXPECT_EQ(tests[0].samples, 12);
    EXPECT_EQ(tests[0].station, "bench-9");
    EXPECT_EQ(tests[0].started, IsoLocalTime(kStarted));
    EXPECT_EQ(tests[0].intervalSeconds, 10);
    EXPECT_EQ(tests[0].channels, (std::vector<int>{1, 4, 18, 64}));
    EXPECT_EQ(writer.TestId(), tests[0].id);

    writer.SetFile("/runs/saved.qmx");
    rec->m_operatorName = "changed at the end";
    // The header change is made only just before End, so the loaded operator name shows that End
    // rewrites the header. The end time is the one passed in, not one worked out from the samples.
    writer.End(*rec, kStarted + 110);
    ASSERT_TRUE(writer.Flush(10000));
    tests = List(Url());
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_FALSE(tests[0].running);
    EXPECT_EQ(tests[0].file, "/runs/saved.qmx");
    EXPECT_EQ(tests[0].ended, IsoLocalTime(kStarted + 110));

    auto store = OpenStore(Url());
    auto loaded = NewStore();
    int model = -1;
    std::string error;
    ASSERT_TRUE(store->Load(tests[0].id, *loaded, &model, &error)) << error;
    EXPECT_EQ(loaded->m_operatorName, "changed at the end");
    EXPECT_EQ(Bytes(*loaded), Bytes(*rec));
    // Its file added by hand later is found as the same test.
    std::string id;
    bool added = true;
    // Adding the finished recording by hand is matched to the live test, so the store keeps it
    // once and hands back the live test's id.
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, {}, &id, &added, &error)) << error;
    EXPECT_FALSE(added);
    EXPECT_EQ(id, tests[0].id);
    EXPECT_TRUE(writer.TakeNotices().empty());
}

TEST_F(LiveWriterTest, AUrlOfNoStoreIsToldOnceAndTheRecordingsGoOn) {
    CLiveStoreWriter writer({"mysql://lab/tests", "", 0, 50});
    auto rec = SampleStore({0, 1}, 5);
    for (int run = 0; run < 2; ++run) {
        Record(writer, *rec, "");
        writer.End(*rec, kStarted + 40);
    }
    // Nothing can ever be written, so Flush reports failure. No sample is left waiting, because
    // the recordings are dropped rather than queued.
    EXPECT_FALSE(writer.Flush(2000));
    const std::vector<CStoreNotice> notices = writer.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, CStoreNotice::Kind::kBadUrl);
    EXPECT_NE(notices[0].Text().find("mysql://lab/tests"), std::string::npos) << notices[0].Text();
    EXPECT_EQ(writer.Waiting(), 0) << "nothing is kept for a store that never comes";
}

TEST_F(LiveWriterTest, AStoreThatIsAwayIsToldOnceAndCaughtUpInOrderWhenItIsBack) {
    // The store's folder cannot be made while a file has its name.
    const std::string blocker = m_dir + "/away";
    // Writing a plain file named "away" makes the store's folder "away/" impossible to create
    // until the file is removed.
    std::ofstream(blocker) << "x";
    const std::string url = "sqlite:" + blocker + "/tests.sqlite";
    CLiveStoreWriter writer({url, "", 0, 20});
    auto first = SampleStore({0, 5}, 30);
    auto second = SampleStore({0, 9, 10}, 7);
    Record(writer, *first, "/runs/a.qmx");
    writer.End(*first, kStarted + 290);
    Record(writer, *second, "/runs/b.qmx");
    EXPECT_FALSE(writer.Flush(300));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // several more attempts
    // 37 is the 30 samples of the first recording plus the 7 of the second. Every sample is still
    // waiting after the repeated failed attempts, so none is lost while the store is away.
    EXPECT_EQ(writer.Waiting(), 37);

    fs::remove(blocker);
    ASSERT_TRUE(writer.Flush(10000));
    EXPECT_EQ(writer.Waiting(), 0);
    std::vector<CStoreNotice> notices = writer.TakeNotices();
    // The several failed attempts produced only one kFailing notice, followed by one kBack once
    // the store could be written.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, CStoreNotice::Kind::kFailing);
    EXPECT_EQ(notices[1].kind, CStoreNotice::Kind::kBack);

    const std::vector<CStoredTest> tests = List(url);
    ASSERT_EQ(tests.size(), 2u);
    // The tests arrive in the order they were recorded. The first has had End and is closed; the
    // second is still running because End was never called for it.
    EXPECT_EQ(tests[0].file, "/runs/a.qmx");
    EXPECT_FALSE(tests[0].running);
    EXPECT_EQ(tests[0].samples, 30);
    EXPECT_EQ(tests[1].file, "/runs/b.qmx");
    EXPECT_TRUE(tests[1].running);
    EXPECT_EQ(tests[1].samples, 7);
    auto store = OpenStore(url);
    auto loaded = NewStore();
    int model = 0;
    std::string error;
    ASSERT_TRUE(store->Load(tests[1].id, *loaded, &model, &error)) << error;
    EXPECT_EQ(Bytes(*loaded), Bytes(*second));
}

TEST_F(LiveWriterTest, TestsOfADeadWriterAreEndedAtTheirLastSampleAndFilledFromTheirFile) {
    struct Case {
        const char* name;
        bool lockHeld;     // the writer still runs
        int fileSamples;   // 0: no file
        bool fileDiffers;  // the file holds another recording
        int expectSamples; // after closing
        bool expectRunning;
    };
    // "alive" holds the writer's lock, so its test stays running with the 5 stored samples. "file
    // holds more" is filled from its 10-sample file. "another recording" has a file that differs,
    // so it keeps 5. "no file" also keeps 5. Each of the last three is closed at its last sample.
    const Case cases[] = {
        {"alive", true, 10, false, 5, true},
        {"file holds more", false, 10, false, 10, false},
        {"another recording", false, 10, true, 5, false},
        {"no file", false, 0, false, 5, false},
    };
    // CloseDeadTests looks for a lock file named "<id>.lock" in the folder derived from the store
    // URL, and treats a test whose lock is held as still being written.
    const std::string locks = WriterLockFolder(Url());
    fs::create_directories(locks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = OpenStore(Url());
        auto rec = SampleStore({0, 2}, 10);
        const std::string file = m_dir + "/" + c.name + ".qmx";
        if (c.fileSamples > 0) {
            auto onDisk = Copy(*rec);
            if (c.fileDiffers)
                onDisk->Reading(2, 3) += 1.0f;
            ASSERT_TRUE(WriteRecordingFile(file, *onDisk, kModelQMX).Ok());
        }
        CTestOrigin origin;
        origin.id = platform::NewUuid();
        origin.file = c.fileSamples > 0 ? file : "";
        origin.started = IsoLocalTime(kStarted);
        origin.startedFromClock = true;
        std::string id, error;
        // This leaves a running test of samples 0 to 4. Only the "alive" case has a writer lock
        // behind it.
        ASSERT_TRUE(store->BeginTest(*Upto(*rec, 4), kModelQMX, origin, &id, &error)) << error;
        platform::CFileLock lock;
        if (c.lockHeld) {
            ASSERT_TRUE(lock.Lock(locks + "/" + id + ".lock"));
        }

        CloseDeadTests(*store, locks, &error);
        std::vector<CStoredTest> tests;
        ASSERT_TRUE(store->List(&tests, &error)) << error;
        // Each case adds one test, and the test expects this case's test to be listed last.
        const CStoredTest& t = tests.back();
        EXPECT_EQ(t.samples, c.expectSamples);
        EXPECT_EQ(t.running, c.expectRunning);
        if (!c.expectRunning) {
            // The end time is that of the last kept sample. With 10 samples it is kStarted + 90,
            // and with 5 it is kStarted + 40.
            EXPECT_EQ(t.ended, IsoLocalTime(kStarted + 10 * (c.expectSamples - 1)));
        }
        auto loaded = NewStore();
        int model = 0;
        ASSERT_TRUE(store->Load(id, *loaded, &model, &error)) << error;
        EXPECT_EQ(Bytes(*loaded), Bytes(*Upto(*rec, c.expectSamples - 1)));
        lock.Release();
        // Closed ones stay closed; the live one is not touched again while its lock is held.
        if (!c.expectRunning) {
            ASSERT_TRUE(store->List(&tests, &error)) << error;
            // A second pass finds nothing more to close, so a closed test is never reopened or
            // counted again.
            EXPECT_EQ(CloseDeadTests(*store, locks, &error), 0);
        }
    }
}

// A test damaged in the store cannot be closed, but must not keep the dead tests after it running.
TEST_F(LiveWriterTest, ADamagedDeadTestLeavesTheOthersToBeClosed) {
    const std::string locks = WriterLockFolder(Url());
    auto store = OpenStore(Url());
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({0, 2}, 10);
    std::string ids[2], error;
    for (std::string& id : ids) {
        CTestOrigin origin;
        origin.id = platform::NewUuid();
        origin.started = IsoLocalTime(kStarted);
        origin.startedFromClock = true;
        ASSERT_TRUE(store->BeginTest(*Upto(*rec, 4), kModelQMX, origin, &id, &error)) << error;
    }
    {
        auto db = platform::CSqlDatabase::OpenSqlite(m_dir + "/tests.sqlite", &error);
        ASSERT_NE(db, nullptr) << error;
        // Changing the count to 9 while only 5 samples are stored makes the test's row disagree
        // with its samples, so the store sees it as damaged.
        ASSERT_TRUE(db->Exec("UPDATE tests SET samples = 9 WHERE id = '" + ids[0] + "'", &error))
            << error;
    }

    error.clear();
    // Only the second test is closed and counted. The damage is reported in the error, the first
    // test stays running, and the second ends at its fifth sample, kStarted + 40.
    EXPECT_EQ(CloseDeadTests(*store, locks, &error), 1);
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    std::vector<CStoredTest> tests;
    ASSERT_TRUE(store->List(&tests, &error)) << error;
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_TRUE(tests[0].running);
    EXPECT_FALSE(tests[1].running);
    EXPECT_EQ(tests[1].ended, IsoLocalTime(kStarted + 10 * 4));
}

TEST_F(LiveWriterTest, StoreUrlsResolveToALocalStoreAndAServer) {
    struct Case {
        std::string url;
        bool ok;
        std::string local, server;
    };
    // An empty URL selects the default local store. A sqlite URL is the local store. A postgresql
    // URL becomes the server, with the default store kept locally. "sqlite:" with no path, and a
    // bare path with no scheme, are refused.
    const Case cases[] = {
        {"", true, DefaultStoreUrl(), ""},
        {"sqlite:/lab/t.sqlite", true, "sqlite:/lab/t.sqlite", ""},
        {"postgresql://lab/tests?sslmode=require", true, DefaultStoreUrl(),
         "postgresql://lab/tests?sslmode=require"},
        {"sqlite:", false, "", ""},
        {"/home/me/tests.sqlite", false, "", ""},
    };
    for (const Case& c : cases) {
        CStoreTarget target;
        std::string error;
        EXPECT_EQ(ResolveStoreTarget(c.url, &target, &error), c.ok) << c.url;
        EXPECT_EQ(target.localUrl, c.local) << c.url;
        EXPECT_EQ(target.serverUrl, c.server) << c.url;
        // On success the error is left empty. On failure it is set and both URLs stay empty.
        EXPECT_EQ(error.empty(), c.ok) << c.url;
    }
}

TEST_F(LiveWriterTest, TheRiseTestGoesInWithItsSetupAtBeginAndItsEventsAtEnd) {
    auto rec = SampleStore({0, 2}, 8);
    CRecordedTest test;
    test.setup.maxTemp[2] = 60.0;
    CLiveStoreWriter writer({Url(), "", 60000, 10000});
    // The rise test passed to Begin is stored at once, so its setup can be loaded while the test
    // is still running.
    writer.Begin(*Upto(*rec, 0), kModelQMX, 10, kStarted, "", &test);
    for (int k = 1; k <= rec->m_lastIndex; ++k)
        writer.Add(*rec, k);
    ASSERT_TRUE(writer.Flush(10000));
    auto store = OpenStore(Url());
    const std::string id = writer.TestId();
    auto loaded = NewStore();
    int model = 0;
    std::optional<CRecordedTest> kept;
    std::string error;
    ASSERT_TRUE(store->Load(id, *loaded, &model, &kept, &error)) << error;
    ASSERT_TRUE(kept.has_value()) << "a running test has its setup";
    EXPECT_EQ(*kept, test);

    CRiseEvent over;
    over.kind = RiseEventKind::kLimitCrossed;
    over.time = 40;
    over.channel = 2;
    over.value = 61.0;
    over.limit = 60.0;
    test.events.push_back(over);
    // The events are added after the samples and reach the store only through End.
    writer.End(*rec, kStarted + 80, &test);
    ASSERT_TRUE(writer.Flush(10000));
    ASSERT_TRUE(store->Load(id, *loaded, &model, &kept, &error)) << error;
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, test);
    EXPECT_EQ(EncodeRecording(*loaded, model, &*kept), EncodeRecording(*rec, kModelQMX, &test));
    // The file the recording wrote is the same test.
    CTestOrigin origin;
    // An origin that carries only the rise test is enough to match the stored live test, so
    // AddRecording adds nothing and returns the same id.
    origin.test = test;
    bool added = true;
    std::string same;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &same, &added, &error)) << error;
    EXPECT_FALSE(added);
    EXPECT_EQ(same, id);
}

// A lab server behind the writer: the writer's own store is the default one of XDG_DATA_HOME.
class LiveWriterServer : public WithPgServer<LiveWriterTest> {
protected:
    void SetUp() override {
        WithPgServer::SetUp();
        ASSERT_TRUE(s_started) << s_error;
        // The previous value is saved here and restored in TearDown, because setenv changes the
        // whole process.
        if (const char* home = std::getenv("XDG_DATA_HOME"))
            m_home = home;
        ::setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("XDG_DATA_HOME", m_home.c_str(), 1);
        WithPgServer::TearDown();
    }

    // WaitFor polls 20 times a second for up to `seconds` seconds, then checks once more, so a
    // condition met right at the end still counts.
    static bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }

    std::string m_home;
};

TEST_F(LiveWriterServer, ARecordingWhoseServerIsKilledInTheMiddleEndsOnItWholeAndOnce) {
    auto rec = SampleStore({0, 5, 9}, 40);
    CRecordedTest test;
    test.setup.maxTemp[5] = 80.0;
    // The server URL is the writer's target. Its own local store comes from XDG_DATA_HOME, which
    // SetUp pointed at this test's folder.
    CLiveStoreWriter writer({s_server->Url(), "bench-1", 50, 200});
    EXPECT_EQ(writer.Target().localUrl, "sqlite:" + m_dir + "/qmx/tests.sqlite");
    // The interval here is 1 second, unlike the 10 used in the other tests.
    writer.Begin(*Upto(*rec, 0), kModelQMX, 1, kStarted, "", &test);
    for (int k = 1; k < 15; ++k)
        writer.Add(*rec, k);
    ASSERT_TRUE(writer.Flush(10000));
    // A pass begun now, not one that looked before the samples were in.
    ASSERT_TRUE(writer.FlushServer(20000));
    EXPECT_EQ(writer.ServerWaiting(), 0);

    s_server->Kill();
    // These 15 samples, 15 to 29, are written while the server is down. The local store takes
    // them, and the server side queues exactly those 15.
    for (int k = 15; k < 30; ++k)
        writer.Add(*rec, k);
    ASSERT_TRUE(writer.Flush(10000)) << "the station's own store takes them";
    ASSERT_TRUE(WaitFor([&] { return writer.ServerAway() && writer.ServerWaiting() == 15; }))
        << writer.ServerWaiting();
    std::vector<CStoreNotice> notices;
    // Notices are gathered across polls, because each TakeNotices call may return only the notices
    // raised since the last one.
    ASSERT_TRUE(WaitFor([&] {
        for (CStoreNotice& n : writer.TakeNotices())
            notices.push_back(n);
        return !notices.empty();
    }));
    // Several failed attempts at the server produced a single kServerAway notice.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, CStoreNotice::Kind::kServerAway);

    std::string error;
    ASSERT_TRUE(s_server->Restart(&error)) << error;
    for (int k = 30; k < 40; ++k)
        writer.Add(*rec, k);
    test.events.push_back({12, RiseEventKind::kNote, -1, 0.0, 0.0, "door opened"});
    // The note event is part of the rise test and reaches the server only with End, after the 10
    // samples added since the restart.
    writer.End(*rec, kStarted + 40, &test);
    ASSERT_TRUE(writer.Flush(10000));
    // The server must be seen as back before FlushServer is asked to empty its queue.
    ASSERT_TRUE(WaitFor([&] { return !writer.ServerAway(); }));
    ASSERT_TRUE(writer.FlushServer(20000));
    EXPECT_EQ(writer.ServerWaiting(), 0);
    ASSERT_TRUE(WaitFor([&] {
        for (CStoreNotice& n : writer.TakeNotices())
            notices.push_back(n);
        return notices.size() > 1;
    }));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].kind, CStoreNotice::Kind::kServerBack);

    auto server = OpenStore(s_server->Url());
    ASSERT_NE(server, nullptr);
    const std::vector<CStoredTest> tests = List(s_server->Url());
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_FALSE(tests[0].running);
    EXPECT_EQ(tests[0].samples, 40);
    auto loaded = NewStore();
    int model = 0;
    std::optional<CRecordedTest> kept;
    ASSERT_TRUE(server->Load(tests[0].id, *loaded, &model, &kept, &error)) << error;
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(EncodeRecording(*loaded, model, &*kept), EncodeRecording(*rec, kModelQMX, &test));
    auto db = platform::CSqlDatabase::OpenPostgres(s_server->Url(), &error);
    ASSERT_NE(db, nullptr) << error;
    auto q = db->Prepare("SELECT count(*), count(DISTINCT idx) FROM samples", &error);
    ASSERT_TRUE(q && q->Exec(&error) && q->Next()) << error;
    // 40 rows with 40 distinct indexes show that the samples retried across the kill were stored
    // once each.
    EXPECT_EQ(q->Int(0), 40);
    EXPECT_EQ(q->Int(1), 40);
}

} // namespace
