// The copy of a station's store to a real PostgreSQL server: everything arrives once, through a
// killed server, a killed copier and two stations at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "files/recording_file.h"
#include "platform/db/database.h"
#include "store/server_copy.h"
#include "store/test_store.h"
#include "support/pg_server.h"
#include "support/store_helpers.h"

namespace {

namespace fs = std::filesystem;

// Fixture for copies from SQLite station stores to the shared PostgreSQL server that WithPgServer
// provides through s_server, s_started and s_error. Each test gets its own temporary folder for
// station files and a new server database, so no test sees another's tests.
class ServerCopyTest : public WithPgServer<::testing::Test> {
protected:
    void SetUp() override {
        // When the shared server failed to start, every test stops here and prints the reason,
        // rather than failing later on connection errors.
        ASSERT_TRUE(s_started) << s_error;
        // The folder name joins the process id and the test name, so parallel runs and separate
        // tests never share station files. Removing it first clears anything left by an earlier
        // run with the same pid.
        m_dir = ::testing::TempDir() + "qmx-copy-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        std::string error;
        // NewDatabase writes the new database's name into m_db, and Server() turns that name into
        // a URL, so every copy in a test goes into an empty database.
        ASSERT_TRUE(NewDatabase("c", &m_db, &error)) << error;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Server() const { return s_server->Url(m_db); }
    // A station is one SQLite file in the test folder. Different names give separate stations side
    // by side, which the two-station test relies on.
    std::string Local(const std::string& name = "station") const {
        return "sqlite:" + m_dir + "/" + name + ".sqlite";
    }

    // A null store is recorded as a failure but still returned, so callers must ASSERT_NE on it
    // before use.
    static std::unique_ptr<CTestStore> Open(const std::string& url) {
        std::string error;
        StoreFault fault;
        auto store = CTestStore::Open(url, &error, &fault);
        EXPECT_NE(store, nullptr) << error;
        return store;
    }

    // Both start and end are set, so this describes an ended test. Callers clear `ended` to
    // describe a running one.
    static CTestOrigin Origin(const std::string& station) {
        CTestOrigin o;
        o.station = station;
        o.file = "/data/run.qmx";
        o.started = "2026-12-13T10:00:00+01:00";
        o.ended = "2026-12-13T11:00:00+01:00";
        return o;
    }

    // A recording of the given channels whose readings the seed sets apart.
    static std::unique_ptr<CRecordingStore> Recording(std::initializer_list<int> channels,
                                                      int samples, float seed) {
        // The seed is added to every reading. Recordings with the same channels and sample count
        // then differ, and the store keeps them as separate tests instead of merging them as one
        // recording.
        auto rec = SampleStore(channels, samples);
        for (int c : channels)
            for (int k = 0; k < samples; ++k)
                rec->Reading(c, k) += seed;
        return rec;
    }

    // Each call must add a new test. A recording the store already holds would fail the `added`
    // expectation.
    static std::string Add(CTestStore& store, const CRecordingStore& rec, const CTestOrigin& o) {
        std::string id, error;
        bool added = false;
        EXPECT_TRUE(store.AddRecording(rec, kModelQMX, o, &id, &added, &error)) << error;
        EXPECT_TRUE(added);
        return id;
    }

    // Every test of each station on the server as the station has it, and nothing else.
    static void ExpectOnServer(const std::vector<std::string>& locals, const std::string& server) {
        // The server's list is read once, then each station's tests are looked up in it by id.
        auto to = Open(server);
        ASSERT_NE(to, nullptr);
        std::vector<CStoredTest> there;
        std::string error;
        ASSERT_TRUE(to->List(&there, &error)) << error;
        std::size_t expected = 0;
        std::int64_t samples = 0;
        for (const std::string& url : locals) {
            auto from = Open(url);
            ASSERT_NE(from, nullptr);
            std::vector<CStoredTest> tests;
            ASSERT_TRUE(from->List(&tests, &error)) << error;
            // `expected` adds up the tests of every station, so the size check at the end can
            // catch server tests that no station has.
            expected += tests.size();
            for (const CStoredTest& t : tests) {
                SCOPED_TRACE(t.id);
                const auto match = std::find_if(there.begin(), there.end(),
                                                [&](const CStoredTest& s) { return s.id == t.id; });
                // A missing id ends this helper through ASSERT; the calling test continues.
                ASSERT_NE(match, there.end());
                EXPECT_EQ(match->samples, t.samples);
                EXPECT_EQ(match->running, t.running);
                EXPECT_EQ(match->ended, t.ended);
                EXPECT_EQ(match->channels, t.channels);
                EXPECT_EQ(match->verdict, t.verdict);
                samples += t.samples;
                // Both copies are loaded and encoded as file bytes. This compares every reading,
                // name and header, beyond the counts the list gives.
                auto a = NewStore(), b = NewStore();
                int ma = 0, mb = 0;
                std::optional<CRecordedTest> ta, tb;
                ASSERT_TRUE(from->Load(t.id, *a, &ma, &ta, &error)) << error;
                ASSERT_TRUE(to->Load(t.id, *b, &mb, &tb, &error)) << error;
                EXPECT_EQ(tb, ta);
                EXPECT_TRUE(EncodeRecording(*a, ma) == EncodeRecording(*b, mb));
            }
        }
        // Every local id was found, and the counts are equal, so the server holds no test that the
        // stations lack.
        EXPECT_EQ(there.size(), expected);
        // Counting the sample rows directly catches samples stored twice, which the per-test
        // comparison might not show.
        auto db = platform::CSqlDatabase::OpenPostgres(server.c_str(), &error);
        auto q = db->Prepare("SELECT count(*) FROM samples", &error);
        ASSERT_TRUE(q && q->Exec(&error) && q->Next()) << error;
        EXPECT_EQ(q->Int(0), samples);
    }

    // This copy must succeed and reach the server. The report tells what this one pass moved.
    static CCopyReport Copy(const std::string& local, const std::string& server) {
        CCopyReport report;
        bool reached = false;
        std::string error;
        EXPECT_TRUE(CopyToServer(local, server, &report, &reached, &error)) << error;
        EXPECT_TRUE(reached);
        return report;
    }

    std::string m_dir, m_db;
};

TEST_F(ServerCopyTest, ACopyBringsEveryTestOnceAndARunningTestsLaterSamplesAndEnd) {
    auto local = Open(Local());
    ASSERT_NE(local, nullptr);
    CTestOrigin withRise = Origin("bench-1");
    withRise.test = CRecordedTest{};
    // This limit is why the first recording's verdict comes out "fail" in the check after the
    // second copy.
    withRise.test->setup.maxTemp[4] = 80.0;
    withRise.test->events.push_back({10, RiseEventKind::kNote, -1, 0.0, 0.0, "start"});
    // 20000 samples in pieces of 8192 gives 8192 + 8192 + 3616.
    Add(*local, *Recording({0, 4}, 20000, 1.0f), withRise); // three pieces
    Add(*local, *Recording({9}, 3, 2.0f), Origin("bench-1"));
    auto running = Recording({1, 2, 63}, 50, 3.0f);
    // An index of 9 means the running test holds samples 0 to 9, which is 10 samples.
    running->m_lastIndex = 9;
    CTestOrigin started = Origin("bench-1");
    started.ended.clear();
    started.startedFromClock = true;
    std::string id, error;
    ASSERT_TRUE(local->BeginTest(*running, kModelQMX, started, &id, &error)) << error;

    CCopyReport first = Copy(Local(), Server());
    EXPECT_EQ(first.tests, 3);
    // The 10 counted here are only what the running test has so far, not its full 50.
    EXPECT_EQ(first.samples, 20000 + 3 + 10);
    // Only the two added recordings count as ended; the running test is copied without an end.
    EXPECT_EQ(first.ended, 2);
    EXPECT_EQ(first.waiting, 0);
    ExpectOnServer({Local()}, Server());

    running->m_lastIndex = 49;
    // Samples 10 to 49 are the 40 the running test still lacked, and the second copy reports
    // exactly those 40.
    ASSERT_TRUE(local->AddSamples(id, *running, 10, 49, &error)) << error;
    CTestOrigin ended = started;
    // The header and names as the station ends the test reach the server with its end.
    running->m_operatorName = "second shift";
    running->m_channelName[2] = "winding";
    CRecordedTest endedWith;
    endedWith.events.push_back({400, RiseEventKind::kNote, -1, 0.0, 0.0, "stop"});
    ASSERT_TRUE(
        local->EndTest(id, *running, kModelQMX, "2026-12-13T10:09:00+01:00", &endedWith, &error))
        << error;
    CCopyReport second = Copy(Local(), Server());
    // Only the formerly running test moves again; the two ended tests are not sent a second time.
    EXPECT_EQ(second.tests, 1);
    EXPECT_EQ(second.samples, 40);
    EXPECT_EQ(second.ended, 1);
    ExpectOnServer({Local()}, Server());
    // The verdicts went with the ends: channel 4 passed 80 degrees; no limits passes.
    std::vector<CStoredTest> there;
    ASSERT_TRUE(Open(Server())->List(&there, &error)) << error;
    std::vector<std::string> verdicts;
    for (const CStoredTest& t : there)
        verdicts.push_back(t.verdict);
    std::sort(verdicts.begin(), verdicts.end());
    // The plain recording has no rise test and so no verdict. The first recording fails its limit.
    // The ended running test has a setup without limits, so it passes.
    EXPECT_EQ(verdicts, (std::vector<std::string>{"", "fail", "pass"}));

    // A pass with nothing new moves nothing and leaves nothing waiting.
    CCopyReport third = Copy(Local(), Server());
    EXPECT_EQ(third.tests, 0);
    EXPECT_EQ(third.samples, 0);
    EXPECT_EQ(third.waiting, 0);
}

TEST_F(ServerCopyTest, AServerKilledInTheMiddleOfACopyGetsTheRestOnceWhenItIsBack) {
    auto local = Open(Local());
    ASSERT_NE(local, nullptr);
    // Three tests of 20000 samples each give 60000 samples in all, sent as three pieces per test.
    for (int i = 0; i < 3; ++i)
        Add(*local, *Recording({0, 5, 6}, 20000, static_cast<float>(i)), Origin("bench-2"));
    CCopyReport report;
    bool reached = false;
    std::string error;
    int pieces = 0;
    // The callback runs once per piece. Killing the server on its fourth call makes this copy fail
    // partway, after it had reached the server.
    const bool ok = CopyToServer(Local(), Server(), &report, &reached, &error, nullptr,
                                 [&](const std::string&, int, bool) {
                                     if (++pieces == 4)
                                         s_server->Kill();
                                 });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(reached);
    EXPECT_FALSE(error.empty());
    // No piece was reported after the kill.
    EXPECT_EQ(pieces, 4);

    // Away: the copy says so and how much waits.
    ASSERT_FALSE(CopyToServer(Local(), Server(), &report, &reached, &error));
    EXPECT_FALSE(reached);
    // Pieces of 8192: the first test whole in three, one piece of the second.
    EXPECT_EQ(report.waiting, 3 * 20000 - (20000 + 8192));

    ASSERT_TRUE(s_server->Restart(&error)) << error;
    report = Copy(Local(), Server());
    // After the restart, exactly the 31808 waiting samples are sent; none of the 28192 already on
    // the server go again.
    EXPECT_EQ(report.samples, 3 * 20000 - (20000 + 8192));
    ExpectOnServer({Local()}, Server());
}

TEST_F(ServerCopyTest, TheCopyThreadWaitsOutAnOutageAndCatchesUp) {
    auto local = Open(Local());
    ASSERT_NE(local, nullptr);
    Add(*local, *Recording({0, 1}, 500, 0.0f), Origin("bench-3"));
    // The server is killed before the copier starts, so its first attempt cannot succeed.
    s_server->Kill();
    CServerCopy copy(Local(), Server());
    copy.Start();
    // Polls every 10 ms for up to 60 s. It returns the final check, so a timeout fails the ASSERT
    // that uses it.
    const auto until = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    // A negative Waiting() is treated as not yet known; this waits for the thread's first attempt
    // to set it.
    ASSERT_TRUE(until([&] { return copy.Waiting() >= 0; }));
    // All 500 samples wait, because nothing could be sent.
    EXPECT_EQ(copy.Waiting(), 500);
    EXPECT_FALSE(copy.ServerReached());
    EXPECT_FALSE(copy.LastError().empty());

    std::string error;
    ASSERT_TRUE(s_server->Restart(&error)) << error;
    // Adding a second recording after the outage means 570 samples must arrive in all.
    Add(*local, *Recording({3}, 70, 1.0f), Origin("bench-3"));
    copy.Nudge();
    // The thread must reach the server again and drain everything without the test calling a copy
    // itself.
    ASSERT_TRUE(until([&] { return copy.Waiting() == 0; })) << copy.LastError();
    EXPECT_TRUE(copy.ServerReached());
    ExpectOnServer({Local()}, Server());
}

TEST_F(ServerCopyTest, TwoStationsCopyingAtOnceDoNotInterfere) {
    // Station a's seeds are 97, 107, 117 and station b's are 98, 108, 118, so only this shared
    // recording is the same at both.
    const auto same = Recording({0, 7}, 3000, 9.0f); // one file added at both stations
    for (const char* station : {"a", "b"}) {
        auto local = Open(Local(station));
        ASSERT_NE(local, nullptr);
        for (int i = 0; i < 3; ++i)
            Add(*local, *Recording({0, 2, 40}, 9000, static_cast<float>(i * 10 + station[0])),
                Origin(station));
        Add(*local, *same, Origin(station));
    }
    // Each thread writes only its own slot. The slots are read only after both joins.
    CCopyReport reports[2];
    std::string errors[2];
    bool ok[2] = {};
    std::thread a([&] {
        bool reached = false;
        ok[0] = CopyToServer(Local("a"), Server(), &reports[0], &reached, &errors[0]);
    });
    std::thread b([&] {
        bool reached = false;
        ok[1] = CopyToServer(Local("b"), Server(), &reports[1], &reached, &errors[1]);
    });
    a.join();
    b.join();
    ASSERT_TRUE(ok[0]) << errors[0];
    ASSERT_TRUE(ok[1]) << errors[1];
    // The recording both stations have is on the server once, under the first copier's id.
    EXPECT_EQ(reports[0].skipped + reports[1].skipped, 1);
    EXPECT_EQ(reports[0].waiting + reports[1].waiting, 0);
    std::string error;
    auto db = platform::CSqlDatabase::OpenPostgres(Server(), &error);
    ASSERT_NE(db, nullptr) << error;
    auto q = db->Prepare("SELECT count(*), sum(samples) FROM tests", &error);
    ASSERT_TRUE(q && q->Exec(&error) && q->Next()) << error;
    // 3 + 3 distinct tests plus the shared one make 7; their samples are 6 × 9000 + 3000 = 57000.
    EXPECT_EQ(q->Int(0), 7);
    EXPECT_EQ(q->Int(1), 6 * 9000 + 3000);
    auto rows = db->Prepare("SELECT count(*) FROM samples", &error);
    ASSERT_TRUE(rows && rows->Exec(&error) && rows->Next()) << error;
    EXPECT_EQ(rows->Int(0), 6 * 9000 + 3000);
}

TEST_F(ServerCopyTest, TwoCopiersOfOneStationAtOnceCopyEachSampleOnce) {
    {
        auto local = Open(Local());
        ASSERT_NE(local, nullptr);
        for (int i = 0; i < 3; ++i)
            Add(*local, *Recording({0, 8, 9}, 12000, static_cast<float>(i)), Origin("bench-5"));
    }
    bool ok[2] = {};
    std::string errors[2];
    std::vector<std::thread> copiers;
    // `i` is captured by value, so each thread fills its own result slot while both copy the same
    // station at once.
    for (int i = 0; i < 2; ++i)
        copiers.emplace_back([&, i] {
            CCopyReport report;
            bool reached = false;
            ok[i] = CopyToServer(Local(), Server(), &report, &reached, &errors[i]);
        });
    for (std::thread& t : copiers)
        t.join();
    ASSERT_TRUE(ok[0]) << errors[0];
    ASSERT_TRUE(ok[1]) << errors[1];
    ExpectOnServer({Local()}, Server());
    // After both copiers, a further copy finds nothing waiting, so neither left samples behind.
    EXPECT_EQ(Copy(Local(), Server()).waiting, 0);
}

// qmx-cli tests sync, SIGKILLed a while after a piece each seed picks (or before any), then run
// again to its end.
TEST_F(ServerCopyTest, ACopierKilledAtAnyMomentLosesNothingAndDuplicatesNothing) {
    {
        auto local = Open(Local());
        ASSERT_NE(local, nullptr);
        // Each test has 16000 samples, which is two pieces of 8192 and 7808; the four tests make
        // eight pieces.
        for (int i = 0; i < 4; ++i)
            Add(*local, *Recording({0, 1, 2, 3, 20, 21, 22, 63}, 16000, static_cast<float>(i)),
                Origin("bench-4"));
    }
    // Returns the exit status; killed after `pieces` lines of progress and `ms` more.
    const auto sync = [&](int pieces, int ms, bool kill) {
        int out[2];
        if (::pipe(out) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            // Standard error is sent to /dev/null so the CLI's messages stay out of the test
            // output.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            // The strings are built before execl, so their c_str pointers stay valid for the call.
            const std::string local = Local(), server = Server();
            ::execl(QMX_TEST_CLI, QMX_TEST_CLI, "tests", "sync", "--local", local.c_str(),
                    "--store", server.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // Counts newline bytes of progress. With 0 pieces, the kill comes after only the sleep.
        // End of file stops the loop early if the CLI has already finished.
        if (kill) {
            char ch = 0;
            for (int lines = 0; lines < pieces && ::read(out[0], &ch, 1) == 1;)
                lines += ch == '\n' ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            ::kill(pid, SIGKILL);
        }
        // Draining the pipe to its end keeps the child from blocking on a full pipe before waitpid
        // reaps it.
        char sink[256];
        while (::read(out[0], sink, sizeof sink) > 0) {
        }
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    };
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        // A fixed seed makes each run pick the same piece and delay, so a failure can be repeated.
        std::mt19937 pick(seed);
        const int pieces = std::uniform_int_distribution<int>(0, 2)(pick);
        const int ms = std::uniform_int_distribution<int>(0, 60)(pick);
        SCOPED_TRACE(testing::Message() << "killed " << ms << " ms after piece " << pieces);
        const int status = sync(pieces, ms, true);
        // The CLI either died from the kill or had already finished cleanly before it came.
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;
    }
    // The last run is not killed, must end with status 0, and must leave every test on the server
    // exactly once.
    const int status = sync(0, 0, false);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ExpectOnServer({Local()}, Server());
}

} // namespace
