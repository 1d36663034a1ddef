// Watching a lab server: a real PostgreSQL server started by the test, a station writing in
// this process, qmx-cli following and listing in others, the server killed and started again
// in the middle.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/test_store.h"
#include "store/watch_poller.h"
#include "support/cli_fixture.h"
#include "support/pg_server.h"

namespace {

template <typename Done>
bool WaitFor(Done done, int seconds = 20) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// A station as the window or qmx-cli record writes: samples the server did not take are sent
// again once it answers, the connection made anew.
class Station {
public:
    explicit Station(std::string url) : m_url(std::move(url)), m_rec(new CRecordingStore) {
        for (int c = 0; c < kMaxChannels; ++c)
            m_rec->m_channelName[c] = "P" + std::to_string(c + 1);
        m_rec->m_channelUsed[2] = m_rec->m_channelUsed[6] = 1;
        m_rec->m_instrumentType = "motor";
        for (int k = 0; k < 100; ++k) {
            m_rec->m_sampleTime[k] = k;
            m_rec->Reading(2, k) = 20.0f + 0.5f * static_cast<float>(k);
            m_rec->Reading(6, k) = 60.0f - 0.25f * static_cast<float>(k);
        }
    }
    bool Begin(std::string* error) {
        if (!Connect(error))
            return false;
        m_rec->m_lastIndex = 1;
        m_sent = 1;
        CTestOrigin origin;
        origin.station = "bench-pg";
        origin.started = IsoLocalTime(std::time(nullptr));
        origin.startedFromClock = true;
        origin.intervalSeconds = 1;
        return m_store->BeginTest(*m_rec, kModelQMX, origin, &m_id, error);
    }
    // Samples up to last; false (the samples kept) while the server does not answer.
    bool Record(int last, std::string* error) {
        m_rec->m_lastIndex = last;
        if (!Connect(error))
            return false;
        if (m_sent < last && !m_store->AddSamples(m_id, *m_rec, m_sent + 1, last, error)) {
            m_store.reset();
            return false;
        }
        m_sent = last;
        return true;
    }
    bool End(std::string* error) {
        return Connect(error) &&
               m_store->EndTest(m_id, *m_rec, kModelQMX, IsoLocalTime(std::time(nullptr)), error);
    }
    const std::string& Id() const { return m_id; }

private:
    bool Connect(std::string* error) {
        StoreFault fault;
        if (!m_store)
            m_store = CTestStore::Open(m_url, error, &fault);
        return m_store != nullptr;
    }
    std::string m_url, m_id;
    std::unique_ptr<CRecordingStore> m_rec;
    std::unique_ptr<CTestStore> m_store;
    int m_sent = -1;
};

class TestsWatchPg : public CliTest {};

TEST_F(TestsWatchPg, AWatcherGetsEverySampleOnceInOrderAcrossAServerRestart) {
    CPgServer server;
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string url = server.Url();
    Station station(url);
    ASSERT_TRUE(station.Begin(&error)) << error;

    // The watcher: qmx-cli in a process of its own, with a folder of its own for its output.
    const std::string followDir = m_dir + "/scratch/follow";
    std::filesystem::create_directories(followDir);
    RunResult follow;
    std::thread watcher([&] {
        follow = RunProgram({m_dir + "/qmx-cli", "tests", "follow", station.Id(), "--store", url},
                            {"LANG=C", "LC_ALL=", "LC_MESSAGES="}, followDir, 120000);
    });
    // The overview, as the window polls it.
    CRunningPoller overview(url, 100, [] { return std::time(nullptr); });

    for (int last = 3; last <= 9; last += 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(station.Record(last, &error)) << error;
    }
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<CRunningTest> rows = overview.Rows();
        return rows.size() == 1 && rows[0].test.samples == 10;
    }));
    RunResult running = Cli({"tests", "running", "--store", url});
    ASSERT_EQ(running.status, 0) << running.err;
    ASSERT_EQ(Lines(running.out).size(), 1u) << running.out;
    EXPECT_EQ(Lines(running.out)[0].rfind(station.Id() + "\tbench-pg\tQM-X\tmotor\t", 0), 0u)
        << running.out;
    EXPECT_NE(running.out.find("\t10\tP7 57.8\tno limits\tno rule"), std::string::npos)
        << running.out;

    // The server goes away in the middle of the recording.
    server.Kill();
    EXPECT_FALSE(station.Record(11, &error));
    ASSERT_TRUE(WaitFor([&] { return !overview.Away().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700)); // the watcher notices too
    ASSERT_TRUE(server.Restart(&error)) << error << server.Log();
    ASSERT_TRUE(WaitFor([&] { return station.Record(13, &error); })) << error;
    ASSERT_TRUE(WaitFor([&] { return overview.Away().empty(); }));
    for (int last = 15; last <= 19; last += 2)
        ASSERT_TRUE(station.Record(last, &error)) << error;
    ASSERT_TRUE(station.End(&error)) << error;
    watcher.join();
    ASSERT_TRUE(WaitFor([&] { return overview.Rows().empty(); }));

    ASSERT_EQ(follow.status, 0) << follow.err;
    EXPECT_NE(follow.err.find("store away"), std::string::npos) << follow.err;
    EXPECT_NE(follow.err.find("store back"), std::string::npos) << follow.err;
    const std::vector<std::string> lines = Lines(follow.out);
    ASSERT_EQ(lines.size(), 21u) << follow.out;
    EXPECT_EQ(lines[0], "Time\tP3\tP7");
    for (int k = 0; k < 20; ++k) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "00:00:%02d\t%.1f\t%.1f", k, 20.0 + 0.5 * k,
                      60.0 - 0.25 * k);
        EXPECT_EQ(lines[static_cast<std::size_t>(k) + 1], expected);
    }
}

} // namespace
