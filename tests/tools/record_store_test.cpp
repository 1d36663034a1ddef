// qmx-cli record writes the store of tests as the window does: the whole recording, once, even
// when the process is killed; a store URL of no store is refused or told, never fatal. Only the
// killed runs are processes of their own, over qmx-sim; the rest run here on the test's clock.
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "cli_here.h"
#include "files/recording_file.h"
#include "platform/db/database.h"
#include "store/test_store.h"

namespace {

class RecordStoreTest : public CliHere {
protected:
    void SetUp() override {
        CliHere::SetUp();
        WriteSettings([](CRecordingStore&) { g_instrumentType = kModelQM2, g_groupCount = 2; });
    }

    // A QM-2 in this process as COM1.
    void UseQM2() { UseSimulator(kModelQM2, 2); }

    std::string Url() const { return "sqlite:" + m_dir + "/scratch/tests.sqlite"; }
    std::string Out(int n = 0) const { return m_dir + "/scratch/run" + std::to_string(n) + ".qmx"; }
    // Each run's own data folder: the default store is looked for there.
    std::vector<std::string> Env() const { return {"LANG=C", "XDG_DATA_HOME=" + m_dir + "/data"}; }

    std::vector<CStoredTest> List() {
        std::string error;
        StoreFault fault;
        auto store = CTestStore::Open(Url(), &error, &fault);
        std::vector<CStoredTest> tests;
        EXPECT_TRUE(store && store->List(&tests, &error)) << error;
        return tests;
    }

    std::unique_ptr<CRecordingStore> Stored(const std::string& id) {
        std::string error;
        StoreFault fault;
        auto store = CTestStore::Open(Url(), &error, &fault);
        auto rec = std::make_unique<CRecordingStore>();
        int model = 0;
        EXPECT_TRUE(store && store->Load(id, *rec, &model, &error)) << error;
        return rec;
    }

    std::int64_t SampleRows(const std::string& id) {
        std::string error;
        auto db = platform::CSqlDatabase::OpenSqlite(m_dir + "/scratch/tests.sqlite", &error);
        auto q = db->Prepare(
            "SELECT count(*) FROM samples s JOIN tests t ON t.key = s.test WHERE t.id = ?", &error);
        q->Bind(0, std::string_view(id));
        EXPECT_TRUE(q->Exec(&error) && q->Next()) << error;
        return q->Int(0);
    }
};

std::string FileBytes(const std::string& path) { return Slurp(path); }

TEST_F(RecordStoreTest, TheRecordingIsStoredWholeBesideItsFile) {
    UseQM2();
    RunResult r =
        Here({"record", Out(), "--interval", "1", "--count", "4", "--store", Url()}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<CStoredTest> tests = List();
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_FALSE(tests[0].running);
    EXPECT_EQ(tests[0].samples, 4);
    EXPECT_EQ(tests[0].file, Out());
    EXPECT_EQ(tests[0].intervalSeconds, 1);
    EXPECT_EQ(EncodeRecording(*Stored(tests[0].id), kModelQM2), FileBytes(Out()));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/data/qmx/tests.sqlite"))
        << "--store names the only store written";
}

TEST_F(RecordStoreTest, WithoutStoreOptionsTheSettingsStoreIsWrittenAndNoStoreWritesNone) {
    UseQM2();
    RunResult r = Here({"record", Out(), "--interval", "1", "--count", "2", "--no-store"}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/data/qmx/tests.sqlite"));

    r = Here({"record", Out(), "--interval", "1", "--count", "2"}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/data/qmx/tests.sqlite"))
        << "the default store of the user";

    platform::CProfile profile(ConfigPath());
    profile.WriteString("STORE", "URL", Url());
    profile.WriteString("STORE", "STATION", "bench-4");
    ASSERT_TRUE(profile.Save());
    r = Here({"record", Out(), "--interval", "1", "--count", "2"}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<CStoredTest> tests = List();
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0].station, "bench-4");
}

TEST_F(RecordStoreTest, AStoreUrlOfNoStoreIsRefusedOnTheLineAndToldOnceFromTheSettings) {
    UseQM2();
    RunResult r = Here({"record", Out(), "--store", "mysql://lab/tests"}, Env());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("mysql://lab/tests"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out()));

    platform::CProfile profile(ConfigPath());
    profile.WriteString("STORE", "URL", "lab-server/tests");
    ASSERT_TRUE(profile.Save());
    r = Here({"record", Out(), "--interval", "1", "--count", "3"}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find("lab-server/tests"), std::string::npos) << r.err;
    auto file = std::make_unique<CRecordingStore>();
    ASSERT_TRUE(ReadRecordingFile(Out(), *file).Ok());
    EXPECT_EQ(file->m_lastIndex, 2) << "the recording went on";
}

// Killed at random moments: each next start ends the test the dead one left running, filled from
// its file, and no sample is stored twice.
TEST_F(RecordStoreTest, KilledAtRandomMomentsLeavesEveryTestWholeAndOnce) {
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    // Auto-save every 1.2 s and the store's batch every 2 s: the moments fall before either
    // write, between them, and after both, with the file ahead of the store or behind it.
    std::uniform_int_distribution<int> moment(600, 3500);
    SCOPED_TRACE("seed " + std::to_string(seed));
    StartSim({"--model", "QM-2", "--attach", "COM1"});
    const std::string cli = m_dir + "/qmx-cli", url = Url(), data = m_dir + "/data";
    constexpr int kKills = 3;
    for (int n = 0; n < kKills; ++n) {
        const std::string out = Out(n);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(cli.c_str(), cli.c_str(), "record", out.c_str(), "--interval", "1",
                    "--autosave", "0.02", "--store", url.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const int ms = moment(random);
        SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // The next start closes what the dead ones left; it need not be a process of its own.
    UseQM2();
    RunResult r =
        Here({"record", Out(kKills), "--interval", "1", "--count", "2", "--store", url}, Env());
    ASSERT_EQ(r.status, 0) << r.err;

    const std::vector<CStoredTest> tests = List();
    ASSERT_GE(tests.size(), 1u);
    for (const CStoredTest& t : tests) {
        SCOPED_TRACE(t.file);
        EXPECT_FALSE(t.running);
        EXPECT_FALSE(t.ended.empty());
        EXPECT_EQ(SampleRows(t.id), t.samples) << "a sample stored twice or missing";
        std::unique_ptr<CRecordingStore> stored = Stored(t.id);
        auto file = std::make_unique<CRecordingStore>();
        if (!ReadRecordingFile(t.file, *file).Ok())
            continue; // killed before its first write
        EXPECT_GE(stored->m_lastIndex, file->m_lastIndex) << "the file's samples were added";
        const int common = std::min(stored->m_lastIndex, file->m_lastIndex);
        for (int k = 0; k <= common; ++k) {
            EXPECT_EQ(stored->m_sampleTime[k], file->m_sampleTime[k]) << k;
            for (int c = 0; c < 16; ++c)
                EXPECT_EQ(stored->Reading(c, k), file->Reading(c, k)) << k << " " << c;
        }
    }
}

} // namespace
