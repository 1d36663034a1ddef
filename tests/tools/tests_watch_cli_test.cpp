// qmx-cli tests running and follow: a station writing the store in this process, qmx-cli
// reading it in another.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "platform/db/database.h"
#include "store/test_store.h"
#include "support/cli_fixture.h"

namespace {

class TestsWatchCli : public CliTest {
protected:
    // The fixture itself acts as the station writing the store; if the store cannot be opened, the
    // ASSERT ends the test before any command runs.
    void SetUp() override {
        CliTest::SetUp();
        std::string error;
        StoreFault fault;
        m_station = CTestStore::Open(Store(), &error, &fault);
        ASSERT_NE(m_station, nullptr) << error;
    }
    void TearDown() override {
        // The station's store is closed before the base TearDown runs.
        m_station.reset();
        CliTest::TearDown();
    }

    std::string Store() const { return "sqlite:" + m_dir + "/scratch/tests.sqlite"; }

    // A QM-X recording of channels 1 and 3 (0 unused): channel 3 is the hotter, by a degree
    // per sample; samples every second.
    static std::unique_ptr<CRecordingStore> Recording(int samples) {
        // The store always holds 100 filled samples while m_lastIndex shows only the first
        // samples. A test can then publish more by raising m_lastIndex without writing readings.
        // The tool numbers indexes 1 and 3 as P2 and P4.
        auto s = std::make_unique<CRecordingStore>();
        for (int c = 0; c < kMaxChannels; ++c)
            s->m_channelName[c] = "P" + std::to_string(c + 1);
        s->m_channelUsed[1] = s->m_channelUsed[3] = 1;
        s->m_instrumentType = "kettle";
        s->m_instrumentNumber = "K-9";
        s->m_lastIndex = samples - 1;
        for (int k = 0; k < kMaxSamples && k < 100; ++k) {
            s->m_sampleTime[k] = k;
            s->Reading(1, k) = 20.5f;
            s->Reading(3, k) = 30.0f + static_cast<float>(k);
        }
        return s;
    }

    std::string Begin(const CRecordingStore& rec, const std::string& station,
                      std::int64_t startedAgo) {
        CTestOrigin origin;
        origin.station = station;
        // The start is backdated by startedAgo seconds, which is what running compares with the
        // recorded samples to call a station silent.
        origin.started = IsoLocalTime(std::time(nullptr) - startedAgo);
        origin.startedFromClock = true;
        origin.intervalSeconds = 1;
        std::string id, error;
        EXPECT_TRUE(m_station->BeginTest(rec, kModelQMX, origin, &id, &error)) << error;
        return id;
    }

    std::unique_ptr<CTestStore> m_station;
};

TEST_F(TestsWatchCli, RunningGivesARowPerRunningTestAndTellsASilentStation) {
    auto fresh = Recording(3);
    // Three samples, so the hottest reading is P4 at 30 + 2 = 32.0 and the elapsed time is
    // 00:00:02.
    const std::string live = Begin(*fresh, "bench-1", 2);
    auto old = Recording(2);
    // Started an hour ago but with only two samples at 1 s each, so its elapsed time is 00:00:01
    // and it is flagged as station silent.
    const std::string silent = Begin(*old, "bench-2", 3600);
    auto done = Recording(2);
    const std::string ended = Begin(*done, "bench-3", 10);
    std::string error;
    ASSERT_TRUE(
        m_station->EndTest(ended, *done, kModelQMX, IsoLocalTime(std::time(nullptr)), &error));

    RunResult text = Cli({"tests", "running", "--store", Store()});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> rows = Lines(text.out);
    ASSERT_EQ(rows.size(), 2u) << text.out;
    EXPECT_EQ(rows[0],
              live + "\tbench-1\tQM-X\tkettle\tK-9\t00:00:02\t3\tP4 32.0\tno limits\tno rule");
    EXPECT_EQ(rows[1], silent + "\tbench-2\tQM-X\tkettle\tK-9\t00:00:01\t2\tP4 31.0\tno limits\tno "
                                "rule\tstation silent");

    RunResult json = Cli({"tests", "running", "--json", "--store", Store()});
    ASSERT_EQ(json.status, 0) << json.err;
    for (const std::string& part :
         {"{\"id\":\"" + live + "\",\"station\":\"bench-1\"", std::string("\"channels\":[2,4]"),
          std::string("\"hottest\":{\"channel\":4,\"name\":\"P4\",\"reading\":32.0}"),
          std::string("\"limit\":\"no limits\""), std::string("\"steady_since\":null"),
          std::string("\"silent\":true"), std::string("\"silent\":false"),
          std::string("\"type\":\"kettle\"")})
        EXPECT_NE(json.out.find(part), std::string::npos) << part << " in " << json.out;
    // The ended test is left out of both the text and the JSON listing.
    EXPECT_EQ(json.out.find(ended), std::string::npos) << json.out;
}

TEST_F(TestsWatchCli, FollowPrintsEverySampleOnceInOrderAndEndsWithTheTest) {
    auto rec = Recording(2);
    const std::string id = Begin(*rec, "bench-1", 0);
    RunResult follow;
    // follow runs in a second thread while this one keeps writing the store.
    std::thread watcher([&] { follow = Cli({"tests", "follow", id, "--store", Store()}); });
    // The station goes on writing in pieces, the way a recording does, then ends.
    std::string error;
    // Begin wrote samples 0 and 1, and each pass adds the next pair (2–3, …, 10–11) 150 ms apart.
    // The header plus 12 rows shows that no sample is repeated or skipped across the polls.
    for (int last = 3; last < 12; last += 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        rec->m_lastIndex = last;
        ASSERT_TRUE(m_station->AddSamples(id, *rec, last - 1, last, &error)) << error;
    }
    ASSERT_TRUE(m_station->EndTest(id, *rec, kModelQMX, IsoLocalTime(std::time(nullptr)), &error));
    watcher.join();
    ASSERT_EQ(follow.status, 0) << follow.err;
    const std::vector<std::string> lines = Lines(follow.out);
    ASSERT_EQ(lines.size(), 13u) << follow.out;
    EXPECT_EQ(lines[0], "Time\tP2\tP4");
    for (int k = 0; k < 12; ++k) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "00:00:%02d\t20.5\t%d.0", k, 30 + k);
        EXPECT_EQ(lines[static_cast<std::size_t>(k) + 1], expected);
    }
}

// Waiting cannot bring back a test taken out of the store, the missing samples of one that
// ended without them, nor a sample damaged there: follow ends with the reason instead of trying
// again for good.
TEST_F(TestsWatchCli, FollowEndsWhenItsTestIsTakenOutOrDamaged) {
    const struct {
        const char* name;
        std::vector<std::string> sql; // ID stands for the test's id
        const char* says;
    } cases[] = {
        {"taken out",
         {"DELETE FROM samples WHERE test = (SELECT key FROM tests WHERE id = 'ID')",
          "DELETE FROM channels WHERE test = (SELECT key FROM tests WHERE id = 'ID')",
          "DELETE FROM tests WHERE id = 'ID'"},
         "no test "},
        {"ended without its samples",
         {"UPDATE tests SET running = 0, samples = 50 WHERE id = 'ID'"},
         "damaged in the store"},
        {"a sample damaged",
         {"INSERT INTO samples (test, idx, elapsed, readings) "
          "SELECT key, 4, 4, x'00' FROM tests WHERE id = 'ID'"},
         "damaged in the store (sample 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = Recording(4);
        // Each case uses its own station name and a fresh test, so the three cases cannot disturb
        // one another.
        const std::string id = Begin(*rec, std::string("bench-") + c.name, 0);
        RunResult follow;
        std::thread watcher([&] { follow = Cli({"tests", "follow", id, "--store", Store()}); });
        // Gives follow time to start watching before the store is changed under it.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        std::string error;
        auto db = platform::CSqlDatabase::OpenSqlite(m_dir + "/scratch/tests.sqlite", &error);
        EXPECT_NE(db, nullptr) << error;
        for (std::string sql : c.sql) {
            // Only the first ID in each statement is replaced, and each statement holds exactly
            // one.
            sql.replace(sql.find("ID"), 2, id);
            EXPECT_TRUE(db && db->Exec(sql, &error)) << error;
        }
        db.reset();
        watcher.join();
        // Status 7 with the reason, and without "trying again", shows that follow gave up instead
        // of polling forever.
        EXPECT_EQ(follow.status, 7) << follow.err;
        EXPECT_NE(follow.err.find(c.says), std::string::npos) << follow.err;
        EXPECT_EQ(follow.err.find("trying again"), std::string::npos) << follow.err;
    }
}

TEST_F(TestsWatchCli, FollowAndRunningRefuseWhatTheyCannotWatch) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"tests", "follow", "no-such-id", "--store", Store()}, 6, "no test no-such-id"},
        {{"tests", "follow", "--store", Store()}, 1, "give the ID"},
        {{"tests", "follow", "a", "b", "--store", Store()}, 1, "give the ID"},
        {{"tests", "follow", "a", "--json", "--store", Store()}, 1, "--json belongs"},
        {{"tests", "running", "extra", "--store", Store()}, 1, "unexpected argument"},
        {{"tests", "running", "--store", "mysql://lab/tests"}, 1, "unknown kind of store URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        RunResult r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
