// Watching running tests: a station writes through one connection, a watcher reads through
// another, as two programs on one SQLite file do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "rise/rise_tracker.h"
#include "store/test_store.h"
#include "store/test_watch.h"
#include "store/watch_poller.h"
#include "support/store_helpers.h"

namespace {

namespace fs = std::filesystem;

class TestWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so parallel test processes and
        // the tests of one run never share a SQLite file; remove_all clears whatever an earlier,
        // aborted run left behind.
        m_dir = ::testing::TempDir() + "qmx-watch-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        std::string error;
        StoreFault fault;
        // Both connections open the same URL, as two programs would; an ASSERT in SetUp stops the
        // test before its body when either store cannot be opened.
        m_station = CTestStore::Open(Url(), &error, &fault);
        ASSERT_NE(m_station, nullptr) << error;
        m_watch = CTestWatch::Open(Url(), &error, &fault);
        ASSERT_NE(m_watch, nullptr) << error;
    }
    void TearDown() override {
        // Both connections are closed before the folder is removed, so neither still holds the
        // file while it is deleted.
        m_watch.reset();
        m_station.reset();
        fs::remove_all(m_dir);
    }

    std::string Url() const { return "sqlite:" + m_dir + "/tests.sqlite"; }

    // A test begun at 10:00:00 UTC with samples 0..last of rec, every 10 s.
    std::string Begin(const CRecordingStore& rec, const std::string& station) {
        // The +01:00 start is the instant kStart in UTC. EXPECT rather than ASSERT lets Begin
        // return an empty id on failure, and the test's later checks then fail on it.
        CTestOrigin origin;
        origin.station = station;
        origin.started = "2026-12-13T11:00:00+01:00";
        origin.startedFromClock = true;
        origin.intervalSeconds = 10;
        std::string id, error;
        EXPECT_TRUE(m_station->BeginTest(rec, kModelQMX, origin, &id, &error)) << error;
        return id;
    }

    // The time is passed in rather than read from the clock, so silence and elapsed values are the
    // same on every run; on failure the rows come back empty and the EXPECT reports the error.
    std::vector<CRunningTest> Running(std::int64_t now) {
        std::vector<CRunningTest> rows;
        std::string error;
        EXPECT_TRUE(m_watch->Running(now, &rows, &error)) << error;
        return rows;
    }

    static constexpr std::int64_t kStart = 1797156000; // 2026-12-13T10:00:00Z
    std::string m_dir;
    std::unique_ptr<CTestStore> m_station;
    std::unique_ptr<CTestWatch> m_watch;
};

// Z, +hh:mm and -hhmm offsets all name the same instant as the first case, and a leap day is
// accepted; a missing offset, month 13, a one-digit offset hour, free text and an empty string all
// give nullopt.
TEST(ParseIsoTime, ReadsTheOffsetAndRefusesOtherText) {
    const struct {
        const char* text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"2026-12-13T10:00:00Z", 1797156000},
        {"2026-12-13T11:00:00+01:00", 1797156000},
        {"2026-12-13T04:30:00-0530", 1797156000},
        {"1970-01-01T00:00:00+00:00", 0},
        {"2024-02-29T12:00:00Z", 1709208000},
        {"2026-12-13T10:00:00", std::nullopt},
        {"2026-13-13T10:00:00Z", std::nullopt},
        {"2026-12-13T10:00:00+1:00", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIsoTime(c.text), c.seconds) << c.text;
}

// Test a has channels 1, 4 and 9 with samples 0..2; at its newest sample, channel 9 holds a status
// code and is skipped, so channel 4 at 88.5 is hottest. It is reported as CH5, and the channels
// list is numbered from 1. Test b is ended, so only a is listed.
TEST_F(TestWatchTest, RunningListsOnlyRunningTestsWithTheirNewestHottestReading) {
    auto a = SampleStore({1, 4, 9}, 3);
    a->Reading(9, 2) = kReadingCode7777; // a status code is no temperature
    a->Reading(4, 2) = 88.5f;
    const std::string idA = Begin(*a, "bench-1");
    auto b = SampleStore({2}, 1);
    const std::string idB = Begin(*b, "bench-2");
    std::string error;
    ASSERT_TRUE(m_station->EndTest(idB, *b, kModelQMX, "2026-12-13T11:05:00+01:00", &error));

    // Now is 25 s after the start, and the newest sample is at 20 s, well inside three 10 s
    // intervals, so the test is not silent.
    std::vector<CRunningTest> rows = Running(kStart + 25);
    ASSERT_EQ(rows.size(), 1u);
    const CRunningTest& r = rows[0];
    EXPECT_EQ(r.test.id, idA);
    EXPECT_EQ(r.test.station, "bench-1");
    EXPECT_EQ(r.test.header[4], "type");
    EXPECT_EQ(r.test.samples, 3);
    EXPECT_EQ(r.test.channels, (std::vector<int>{2, 5, 10}));
    EXPECT_EQ(r.newestElapsed, 20);
    EXPECT_EQ(r.hottest, 4);
    EXPECT_EQ(r.hottestName, "CH5");
    EXPECT_FLOAT_EQ(r.hottestReading, 88.5f);
    EXPECT_EQ(r.limit, LimitState::kNoLimits);
    EXPECT_FALSE(r.silent);

    // Samples that arrive show at the next poll.
    a->m_lastIndex = 4;
    // Samples 3 and 4 are added at 30 s and 40 s; 120.0 on channel 1 at the newest sample makes
    // channel 1 the hottest in place of channel 4.
    a->m_sampleTime[3] = 30;
    a->m_sampleTime[4] = 40;
    a->Reading(1, 4) = 120.0f;
    ASSERT_TRUE(m_station->AddSamples(idA, *a, 3, 4, &error)) << error;
    rows = Running(kStart + 45);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].test.samples, 5);
    EXPECT_EQ(rows[0].newestElapsed, 40);
    EXPECT_EQ(rows[0].hottest, 1);

    // Once the station ends the test, it leaves the running list at the next poll.
    ASSERT_TRUE(m_station->EndTest(idA, *a, kModelQMX, "2026-12-13T11:05:00+01:00", &error));
    EXPECT_TRUE(Running(kStart + 50).empty());
}

TEST_F(TestWatchTest, LimitAndSteadyStateFollowTheSetupKeptWithTheTest) {
    // Channel 2 is the ambient at 20 °C; channel 5 rises a degree a sample to 40 °C, stays
    // there, then jumps to 55 °C, over its maximum of 50 °C.
    auto rec = SampleStore({1, 4}, 30);
    for (int k = 0; k < 30; ++k) {
        rec->Reading(1, k) = 20.0f;
        rec->Reading(4, k) = k < 25 ? static_cast<float>(std::min(30 + k, 40)) : 55.0f;
    }
    // The setup travels inside origin.test, so the watcher reads the ambient channel, the maximum
    // and the steady rule from the store beside the rows. m_lastIndex = 5 has BeginTest write only
    // samples 0..5.
    CRecordedTest test;
    test.setup.ambient = ChannelBit(1);
    test.setup.maxTemp[4] = 50.0;
    test.setup.rule = {CSteadyRule::kChange, 2.0, 60, 0, 0, false};
    CTestOrigin origin;
    origin.station = "bench-1";
    origin.started = "2026-12-13T11:00:00+01:00";
    origin.test = test;
    rec->m_lastIndex = 5;
    std::string id, error;
    ASSERT_TRUE(m_station->BeginTest(*rec, kModelQMX, origin, &id, &error)) << error;
    // The rows without a setup beside it say so.
    auto plain = SampleStore({1}, 2);
    Begin(*plain, "bench-2");

    // Rows[0] is expected to be the bench-1 test with a setup. Its channel 5 reads 30..35 at this
    // point, under the 50 °C maximum, and it has not been steady yet.
    std::vector<CRunningTest> rows = Running(kStart + 50);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].limit, LimitState::kWithin);
    EXPECT_TRUE(rows[0].hasRule);
    EXPECT_FALSE(rows[0].steadySince);
    EXPECT_EQ(rows[1].limit, LimitState::kNoLimits);
    EXPECT_FALSE(rows[1].hasRule);

    // The whole recording read at once says when it was steady; read piece by piece, the
    // overview must say the same.
    CRiseTracker whole(test.setup);
    // Done holds exactly samples 0..24, the part before the jump to 55 °C, and gives the reference
    // steady time from one CRiseTracker that reads it all at once.
    auto done = SampleStore({1, 4}, 25);
    for (int k = 0; k < 25; ++k) {
        done->Reading(1, k) = rec->Reading(1, k);
        done->Reading(4, k) = rec->Reading(4, k);
    }
    whole.Advance(*done);
    ASSERT_TRUE(whole.SteadyAt());
    // Last = 9, 13, 17 and 21 writes pieces 6..9, 10..13, 14..17 and 18..21, following straight on
    // from 0..5. A poll after each piece makes the watcher work out steadiness incrementally, not
    // in one pass.
    for (int last = 9; last < 25; last += 4) {
        rec->m_lastIndex = last;
        ASSERT_TRUE(m_station->AddSamples(id, *rec, last - 3, last, &error)) << error;
        rows = Running(kStart + 10 * last);
    }
    rec->m_lastIndex = 24;
    ASSERT_TRUE(m_station->AddSamples(id, *rec, 22, 24, &error)) << error;
    rows = Running(kStart + 240);
    EXPECT_EQ(rows[0].limit, LimitState::kWithin);
    EXPECT_EQ(rows[0].steadySince, whole.SteadyAt());

    // Samples 25 and 26 read 55 °C on channel 5, over its 50 °C maximum, so the limit state
    // becomes kOver. That channel stays hottest because the ambient reads 20 °C.
    rec->m_lastIndex = 26;
    ASSERT_TRUE(m_station->AddSamples(id, *rec, 25, 26, &error)) << error;
    rows = Running(kStart + 260);
    EXPECT_EQ(rows[0].limit, LimitState::kOver);
    EXPECT_EQ(rows[0].hottest, 4);
}

TEST_F(TestWatchTest, AStationIsSilentOnceItsNewestSampleIsThreeIntervalsOld) {
    // Silence is judged on now minus the newest sample's time: at +40 it is 30 s, exactly three
    // intervals, and not yet silent; at +41 it is silent. At kStart the newest sample lies ahead
    // of now and is not silent.
    auto rec = SampleStore({1}, 2); // newest at 10 s, every 10 s
    Begin(*rec, "bench-1");
    const struct {
        std::int64_t now;
        bool silent;
    } cases[] = {{kStart + 10, false}, {kStart + 40, false}, {kStart + 41, true}, {kStart, false}};
    for (const auto& c : cases) {
        const std::vector<CRunningTest> rows = Running(c.now);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].silent, c.silent) << c.now - kStart;
    }
}

TEST_F(TestWatchTest, AWatcherGetsEverySampleOnceInOrderAndSeesTheEnd) {
    auto rec = SampleStore({1, 7}, 11);
    for (int c = 2; c < kMaxChannels; ++c) // what a blob does not carry
        if (c != 7)
            for (int k = 0; k <= 10; ++k)
                rec->Reading(c, k) = 0.0f;
    rec->m_lastIndex = 1;
    // With m_lastIndex = 1, BeginTest writes only samples 0 and 1, which is what Start must hand
    // the watcher.
    const std::string id = Begin(*rec, "bench-1");
    auto seen = NewStore();
    int model = 0;
    bool running = false;
    std::string error;
    ASSERT_TRUE(m_watch->Start(id, *seen, &model, &running, &error)) << error;
    EXPECT_TRUE(running);
    EXPECT_EQ(model, kModelQMX);
    EXPECT_EQ(seen->m_lastIndex, 1);

    // Pieces as the station writes them: one repeated, one ahead of a gap.
    const struct {
        int first, last;
        int added; // what the watcher takes after this write
    } steps[] = {{2, 4, 3}, {2, 4, 0}, {8, 9, 0}, {5, 7, 5}, {10, 10, 1}};
    for (const auto& s : steps) {
        // Max keeps the station's last index from going back when a piece earlier than one already
        // sent (5..7 after 8..9) is written.
        rec->m_lastIndex = std::max(rec->m_lastIndex, s.last);
        ASSERT_TRUE(m_station->AddSamples(id, *rec, s.first, s.last, &error)) << error;
        // Added starts at -1 and ended at true, the opposite of what is expected, so the checks
        // prove that More writes both.
        int added = -1;
        bool ended = true;
        ASSERT_TRUE(m_watch->More(id, *seen, &added, &ended, &error)) << error;
        EXPECT_EQ(added, s.added) << s.first;
        EXPECT_FALSE(ended);
    }
    ASSERT_TRUE(m_station->EndTest(id, *rec, kModelQMX, "2026-12-13T11:05:00+01:00", &error));
    int added = -1;
    bool ended = false;
    ASSERT_TRUE(m_watch->More(id, *seen, &added, &ended, &error)) << error;
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(ended);
    // Only m_fileLoaded is copied over, so SameStore compares what actually travelled through the
    // store.
    seen->m_fileLoaded = rec->m_fileLoaded;
    EXPECT_TRUE(SameStore(*seen, *rec));
}

TEST_F(TestWatchTest, AnUnknownTestIsRefusedWithItsId) {
    auto rec = NewStore();
    int model = 0, added = 0;
    bool running = false, ended = false;
    std::string error;
    // The error is cleared between the calls, so the second find checks the message from More
    // itself, not the one left by Start.
    EXPECT_FALSE(m_watch->Start("no-such-id", *rec, &model, &running, &error));
    EXPECT_NE(error.find("no-such-id"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(m_watch->More("no-such-id", *rec, &added, &ended, &error));
    EXPECT_NE(error.find("no-such-id"), std::string::npos) << error;
    // The watcher is still usable after a refusal.
    EXPECT_TRUE(Running(kStart).empty());
}

} // namespace

namespace {

// Waits, in real time with a generous bound, until done holds.
template <typename Done>
bool WaitFor(Done done) {
    // 400 tries 25 ms apart bound the wait at about ten seconds, and a last check after the loop
    // catches a condition that becomes true during the final sleep.
    for (int i = 0; i < 400; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
}

TEST_F(TestWatchTest, AFollowerPublishesEachSampleAsItArrivesUntilTheEnd) {
    auto rec = SampleStore({2}, 40);
    rec->m_lastIndex = 0;
    const std::string id = Begin(*rec, "bench-1");
    // The follower reads through its own connection to the same URL, with 20 passed as its poll
    // setting, and is expected to publish sample 0 from BeginTest first.
    CTestFollower follower(Url(), id, 20);
    ASSERT_TRUE(WaitFor([&] { return follower.Published() == 0; }));
    std::string error;
    for (int last = 1; last < 40; last += 3) {
        rec->m_lastIndex = last;
        // Last = 1, 4, 7, … 37 writes 1..1, then 2..4, 5..7 and so on, without gaps; the ternary
        // keeps the first piece from starting at -1.
        ASSERT_TRUE(m_station->AddSamples(id, *rec, last - 2 < 1 ? 1 : last - 2, last, &error));
        ASSERT_TRUE(WaitFor([&] { return follower.Published() == last; })) << last;
        EXPECT_FALSE(follower.Ended());
    }
    ASSERT_TRUE(m_station->EndTest(id, *rec, kModelQMX, "2026-12-13T11:05:00+01:00", &error));
    ASSERT_TRUE(WaitFor([&] { return follower.Ended(); }));
    const CRecordingStore& seen = follower.Recording();
    for (int k = 0; k <= 37; ++k) {
        EXPECT_EQ(seen.m_sampleTime[k], 10 * k);
        EXPECT_EQ(seen.Reading(2, k), rec->Reading(2, k)) << k;
    }
    EXPECT_EQ(follower.Away(), "");
}

TEST_F(TestWatchTest, APollerSaysTheStoreIsAwayAndResumesByItself) {
    // The store's folder is a plain file at first: no store can be opened there.
    const std::string folder = m_dir + "/later";
    { std::ofstream(folder) << "x"; }
    const std::string url = "sqlite:" + folder + "/tests.sqlite";
    // The clock always returns kStart, so only the store's reachability changes over the test, not
    // real time.
    CRunningPoller poller(url, 20, [] { return kStart; });
    ASSERT_TRUE(WaitFor([&] { return !poller.Away().empty(); }));
    EXPECT_NE(poller.Away().find("later"), std::string::npos) << poller.Away();
    EXPECT_EQ(poller.Generation(), 0u);

    // Replacing the plain file with a store created by a new station lets the same poller, never
    // restarted, find the store, publish the row and clear Away.
    fs::remove(folder);
    std::string error;
    StoreFault fault;
    auto station = CTestStore::Open(url, &error, &fault);
    ASSERT_NE(station, nullptr) << error;
    auto rec = SampleStore({1}, 2);
    CTestOrigin origin;
    origin.started = "2026-12-13T11:00:00+01:00";
    std::string id;
    ASSERT_TRUE(station->BeginTest(*rec, kModelQMX, origin, &id, &error)) << error;
    ASSERT_TRUE(WaitFor([&] { return poller.Rows().size() == 1; }));
    EXPECT_EQ(poller.Rows()[0].test.id, id);
    EXPECT_EQ(poller.Away(), "");
}

} // namespace
