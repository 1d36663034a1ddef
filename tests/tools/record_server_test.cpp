// qmx-cli and a lab's server: a recording whose server goes away in the middle ends with every
// sample on the server once, and says the outage once each way; tests sync, running and follow
// without --store take the server of config.ini.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "files/recording_file.h"
#include "platform/db/database.h"
#include "store/test_store.h"
#include "support/cli_fixture.h"
#include "support/pg_server.h"

namespace {

class RecordServerTest : public WithPgServer<CliTest> {
protected:
    void SetUp() override {
        CliTest::SetUp();
        ASSERT_TRUE(s_started) << s_error;
        // A database of its own per test.
        std::string error;
        ASSERT_TRUE(NewDatabase("r" + std::to_string(::getpid()) + "_", &m_db, &error)) << error;
    }

    std::string Server() const { return s_server->Url(m_db); }
    std::string Data() const { return m_dir + "/data"; }
    std::string Local() const { return "sqlite:" + Data() + "/qmx/tests.sqlite"; }
    std::vector<std::string> Env() const { return {"LANG=C", "XDG_DATA_HOME=" + Data()}; }

    static std::vector<CStoredTest> List(const std::string& url) {
        std::string error;
        StoreFault fault;
        auto store = CTestStore::Open(url, &error, &fault, false);
        std::vector<CStoredTest> tests;
        EXPECT_TRUE(store && store->List(&tests, &error)) << error;
        return tests;
    }

    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++n;
        return n;
    }

    // Samples on the server; 0 before its tables are made or while it is away.
    std::int64_t ServerSamples() const {
        std::string error;
        auto db = platform::CSqlDatabase::OpenPostgres(Server(), &error);
        auto q = db ? db->Prepare("SELECT count(*) FROM samples", &error) : nullptr;
        return q && q->Exec(&error) && q->Next() ? q->Int(0) : 0;
    }

    // Waits at most timeoutMs of real time for done.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // A recording left running by a failed step is killed, so that no process outlives the test.
    struct ChildGuard {
        pid_t pid;
        ~ChildGuard() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    };

    std::string m_db;
};

// Each step waits for what the one before it brought about, not for a fixed time: the server is
// killed once it has the recording, brought back once the recording told it away, and the
// recording is stopped once it told it back.
TEST_F(RecordServerTest, AServerKilledInTheMiddleOfARecordingEndsWithEverySampleOnItOnce) {
    StartSim({"--model", "QM-2", "--attach", "COM1"});
    WriteSettings([](CRecordingStore&) { g_instrumentType = kModelQM2, g_groupCount = 2; });
    const std::string cli = m_dir + "/qmx-cli", out = m_dir + "/scratch/run.qmx";
    const std::string err = m_dir + "/scratch/record.err", server = Server(), data = Data();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("LANG", "C", 1);
        const int null = ::open("/dev/null", O_WRONLY);
        const int errors = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, 1);
        ::dup2(errors, 2);
        // The count only bounds a run whose test failed half way.
        ::execl(cli.c_str(), cli.c_str(), "record", out.c_str(), "--interval", "1", "--count", "60",
                "--store", server.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ChildGuard child{pid};
    const auto told = [&](const char* what) { return Slurp(err).find(what) != std::string::npos; };
    ASSERT_TRUE(WaitFor([&] { return ServerSamples() > 0; }, 30000))
        << "the recording never reached the server: " << Slurp(err);
    s_server->Kill();
    ASSERT_TRUE(WaitFor([&] { return told("server cannot be reached"); }, 30000)) << Slurp(err);
    std::string error;
    ASSERT_TRUE(s_server->Restart(&error)) << error;
    ASSERT_TRUE(WaitFor([&] { return told("server is reached again"); }, 30000)) << Slurp(err);
    // And a sample taken after the outage goes the live way before the recording ends.
    const std::int64_t caughtUp = ServerSamples();
    ASSERT_TRUE(WaitFor([&] { return ServerSamples() > caughtUp; }, 30000)) << Slurp(err);
    ::kill(pid, SIGINT);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    child.pid = 0;
    const std::string said = Slurp(err);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_EQ(Count(said, "server cannot be reached"), 1) << said;
    EXPECT_EQ(Count(said, "server is reached again"), 1) << said;

    auto file = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadRecordingFile(out, *file).Ok());
    const int samples = file->m_lastIndex + 1;
    EXPECT_GE(samples, 3) << "samples before, during and after the outage";
    const std::vector<CStoredTest> tests = List(Server());
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_FALSE(tests[0].running);
    EXPECT_EQ(tests[0].samples, samples);
    StoreFault fault;
    auto store = CTestStore::Open(Server(), &error, &fault, false);
    ASSERT_NE(store, nullptr) << error;
    auto rec = std::make_unique<CRecordingStore>();
    int model = 0;
    ASSERT_TRUE(store->Load(tests[0].id, *rec, &model, &error)) << error;
    EXPECT_EQ(EncodeRecording(*rec, model), Slurp(out));
    auto db = platform::CSqlDatabase::OpenPostgres(Server(), &error);
    ASSERT_NE(db, nullptr) << error;
    auto q = db->Prepare("SELECT count(*), count(DISTINCT idx) FROM samples", &error);
    ASSERT_TRUE(q && q->Exec(&error) && q->Next()) << error;
    EXPECT_EQ(q->Int(0), samples);
    EXPECT_EQ(q->Int(1), samples);
}

TEST_F(RecordServerTest, WithoutStoreSyncRunningAndFollowTakeTheServerOfTheSettings) {
    // Nothing names a server yet: sync cannot guess one.
    RunResult r = Cli({"tests", "sync"}, Env());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("sync needs the server"), std::string::npos) << r.err;

    // A running test in the station's store, none yet on the server.
    std::string error;
    StoreFault fault;
    auto local = CTestStore::Open(Local(), &error, &fault);
    ASSERT_NE(local, nullptr) << error;
    auto rec = std::make_unique<CRecordingStore>();
    rec->m_channelUsed[0] = rec->m_channelUsed[3] = 1;
    rec->m_lastIndex = 4;
    for (int k = 0; k <= rec->m_lastIndex; ++k) {
        rec->m_sampleTime[k] = k;
        rec->Reading(0, k) = 20.0f + static_cast<float>(k);
        rec->Reading(3, k) = 30.0f;
    }
    CTestOrigin origin;
    origin.station = "bench-4";
    origin.started = IsoLocalTime(std::time(nullptr) - 4);
    origin.startedFromClock = true;
    origin.intervalSeconds = 1;
    std::string id;
    ASSERT_TRUE(local->BeginTest(*rec, kModelQMX, origin, &id, &error)) << error;
    r = Cli({"tests", "running"}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(id), std::string::npos) << "no server: the station's own store " << r.out;
    ASSERT_TRUE(WriteStoreSettings({Server(), ""}));
    ASSERT_NE(CTestStore::Open(Server(), &error, &fault), nullptr) << error; // its tables

    r = Cli({"tests", "running"}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(id), std::string::npos) << "the server has none yet: " << r.out;

    r = Cli({"tests", "sync"}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(List(Server()).size(), 1u);

    r = Cli({"tests", "running", "--json"}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"id\":\"" + id + "\""), std::string::npos) << r.out;

    // Ended on the server, a follow prints what it has and ends.
    ASSERT_TRUE(local->EndTest(id, *rec, kModelQMX, IsoLocalTime(std::time(nullptr)), &error))
        << error;
    r = Cli({"tests", "sync"}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli({"tests", "follow", id}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 6u) << r.out; // the names, then five samples

    // A sqlite: store names no server to copy to.
    ASSERT_TRUE(WriteStoreSettings({Local(), ""}));
    r = Cli({"tests", "sync"}, Env());
    EXPECT_EQ(r.status, 1) << r.err;
}

} // namespace
