// The store of tests on SQLite: recordings in and out bit for bit, nothing twice, the view's
// values, and stores that cannot be used refused with a reason.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "files/recording_file.h"
#include "files/test_block.h"
#include "platform/db/database.h"
#include "store/test_store.h"
#include "support/store_helpers.h"

namespace {

namespace fs = std::filesystem;

// Fixture giving each test its own folder holding a single SQLite store file.
class TestStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ::testing::TempDir() + "qmx-store-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Url() const { return "sqlite:" + m_dir + "/tests.sqlite"; }

    // Open with three arguments makes the file when none exists, as the default-store test shows.
    // A null result is recorded as a failure but still returned.
    std::unique_ptr<CTestStore> OpenStore() {
        std::string error;
        StoreFault fault;
        auto store = CTestStore::Open(Url(), &error, &fault);
        EXPECT_NE(store, nullptr) << error;
        return store;
    }

    static CTestOrigin Origin() {
        CTestOrigin o;
        o.station = "bench-3";
        o.file = "/data/run.qmx";
        o.started = "2026-12-13T10:00:00+01:00";
        o.ended = "2026-12-13T10:05:00+01:00";
        return o;
    }

    // One number from the store file, read beside the store as another tool would.
    std::int64_t Count(const std::string& sql) {
        std::string error;
        auto db = platform::CSqlDatabase::OpenSqlite(m_dir + "/tests.sqlite", &error);
        EXPECT_NE(db, nullptr) << error;
        auto q = db->Prepare(sql, &error);
        EXPECT_TRUE(q && q->Exec(&error) && q->Next()) << error;
        return q ? q->Int(0) : -1;
    }

    std::string m_dir;
};

TEST_F(TestStoreTest, RecordingsComeBackAsTheSameFileBytes) {
    struct Case {
        const char* what;
        std::initializer_list<int> channels;
        int samples;
        int model;
    } cases[] = {
        {"channel 0 unused, still carried by the file", {3, 17, 63}, 7, kModelQMX},
        {"channel 0 used", {0, 1, 2, 3, 4, 5, 6, 7}, 12, kModelQM1},
        {"one sample, no channel", {}, 1, kModelQM2},
    };
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto rec = SampleStore(c.channels, c.samples);
        // Channel 5 is named even in cases where it is unused, so names of unused channels must
        // survive too.
        rec->m_channelName[5] = "绕组 A"; // names and header as UTF-8
        rec->m_operatorName = "操作员";
        PutAwkwardReadings(*rec, 0);
        // The case without channels gets its awkward readings on channel 0 only.
        if (c.channels.size())
            PutAwkwardReadings(*rec, *c.channels.begin());
        std::string id, error;
        bool added = false;
        ASSERT_TRUE(store->AddRecording(*rec, c.model, Origin(), &id, &added, &error)) << error;
        EXPECT_TRUE(added);
        auto back = NewStore();
        int model = -1;
        // This Load overload has no rise-test argument.
        ASSERT_TRUE(store->Load(id, *back, &model, &error)) << error;
        EXPECT_EQ(model, c.model);
        // Equal encoded bytes mean the file written from the store matches the one the original
        // would give.
        EXPECT_EQ(EncodeRecording(*back, model), EncodeRecording(*rec, c.model));
    }
}

// A rise test with a setup and an event of each sort a recording tells.
CRecordedTest RiseTest(const std::string& note) {
    // Only the note varies between calls, so two different notes give rise tests that differ in
    // one event alone.
    CRecordedTest t;
    t.setup.ambient = 1u;
    t.setup.maxTemp[9] = 120.0;
    t.setup.maxRise[9] = 65.0;
    t.setup.stopWhenSteady = true;
    t.events.push_back({30, RiseEventKind::kLimitCrossed, 9, 120.5, 120.0, ""});
    t.events.push_back({40, RiseEventKind::kNote, -1, 0.0, 0.0, note});
    return t;
}

TEST_F(TestStoreTest, TheRiseTestComesBackWithItsRecordingAndTellsRecordingsApart) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({0, 9}, 8);
    CTestOrigin origin = Origin();
    origin.test = RiseTest("门已关");
    std::string id, error;
    bool added = false;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &id, &added, &error)) << error;
    auto back = NewStore();
    int model = -1;
    std::optional<CRecordedTest> test;
    ASSERT_TRUE(store->Load(id, *back, &model, &test, &error)) << error;
    ASSERT_TRUE(test.has_value());
    // The rise test comes back equal to the one stored with the recording.
    EXPECT_EQ(*test, *origin.test);
    // Passing the test to EncodeRecording puts it into the encoded file on both sides.
    EXPECT_EQ(EncodeRecording(*back, model, &*test), EncodeRecording(*rec, kModelQMX, &*test));

    // The same samples with another note, or without the test, are other recordings.
    std::string other;
    CTestOrigin noted = Origin();
    noted.test = RiseTest("door shut");
    // A different note makes a different recording.
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, noted, &other, &added, &error)) << error;
    EXPECT_TRUE(added);
    // Without a rise test it is different again, even with identical samples.
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &other, &added, &error)) << error;
    EXPECT_TRUE(added);
    ASSERT_TRUE(store->Load(other, *back, &model, &test, &error)) << error;
    EXPECT_FALSE(test.has_value());
    // The same samples with the same rise test are found rather than added, and they get the first
    // id.
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &other, &added, &error)) << error;
    EXPECT_FALSE(added);
    EXPECT_EQ(other, id);
}

TEST_F(TestStoreTest, ARunningTestKeepsTheEventsItEndedWith) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({0, 9}, 5);
    CTestOrigin origin = Origin();
    // The test begins with a setup but no events.
    origin.test = RiseTest("");
    origin.test->events.clear();
    std::string id, error;
    ASSERT_TRUE(store->BeginTest(*rec, kModelQMX, origin, &id, &error)) << error;
    const CRecordedTest ended = RiseTest("done");
    ASSERT_TRUE(store->EndTest(id, *rec, kModelQMX, "2026-12-13T10:05:00+01:00", &ended, &error))
        << error;
    auto back = NewStore();
    int model = -1;
    std::optional<CRecordedTest> test;
    ASSERT_TRUE(store->Load(id, *back, &model, &test, &error)) << error;
    ASSERT_TRUE(test.has_value());
    // The loaded test is the one given at the end, not the one the test began with.
    EXPECT_EQ(*test, ended);
    // Its file, added later, is this test.
    std::string again;
    bool added = true;
    CTestOrigin file = Origin();
    file.test = ended;
    // A file carrying the ended test matches the running test's id and is not added again.
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, file, &again, &added, &error)) << error;
    EXPECT_FALSE(added);
    EXPECT_EQ(again, id);
}

TEST_F(TestStoreTest, AStoreOfTheFirstSchemaIsUpgradedAndKeepsItsTests) {
    auto rec = SampleStore({0, 3}, 4);
    std::string oldId, error;
    {
        auto store = OpenStore();
        ASSERT_NE(store, nullptr);
        bool added = false;
        ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &oldId, &added, &error));
    }
    {
        // The first schema: no test_block column.
        auto db = platform::CSqlDatabase::OpenSqlite(m_dir + "/tests.sqlite", &error);
        // Dropping both columns and setting user_version to 1 makes the file look like the first
        // schema.
        ASSERT_TRUE(db && db->Exec("ALTER TABLE tests DROP COLUMN test_block", &error) &&
                    db->Exec("ALTER TABLE tests DROP COLUMN verdict", &error) &&
                    db->Exec("PRAGMA user_version = 1", &error))
            << error;
    }
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    // Opening it upgrades the file to version 3.
    EXPECT_EQ(Count("PRAGMA user_version"), 3);
    auto back = NewStore();
    int model = -1;
    std::optional<CRecordedTest> test;
    ASSERT_TRUE(store->Load(oldId, *back, &model, &test, &error)) << error;
    // An upgraded old test has no rise test.
    EXPECT_FALSE(test.has_value());
    EXPECT_EQ(EncodeRecording(*back, model), EncodeRecording(*rec, kModelQMX));
    // Its digest still finds it; a recording with a test goes in beside it.
    std::string id;
    bool added = true;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &id, &added, &error)) << error;
    // The same recording without a test is still found by its old digest.
    EXPECT_FALSE(added);
    CTestOrigin origin = Origin();
    origin.test = RiseTest("n");
    // The same samples with a rise test are a different recording, so they are added.
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &id, &added, &error)) << error;
    EXPECT_TRUE(added);
}

// Channel 9 of SampleStore({0, 9}, 8) reads 9.0 to 9.7.
CRecordedTest LimitOnChannel9(double maxTemp) {
    CRecordedTest t;
    t.setup.maxTemp[9] = maxTemp;
    return t;
}

// Finds a test's verdict through List. An unknown id records a failure and returns "?", which
// matches no expected verdict.
std::string VerdictOf(CTestStore& store, const std::string& id) {
    std::vector<CStoredTest> tests;
    std::string error;
    EXPECT_TRUE(store.List(&tests, &error)) << error;
    for (const CStoredTest& t : tests)
        if (t.id == id)
            return t.verdict;
    ADD_FAILURE() << "no test " << id;
    return "?";
}

TEST_F(TestStoreTest, AnEndedTestKeepsTheVerdictOfItsRiseTest) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    struct Case {
        const char* what;
        std::optional<CRecordedTest> test;
        bool noReadings;
        const char* verdict;
    } cases[] = {
        {"no rise test", std::nullopt, false, ""},
        {"within its limit", LimitOnChannel9(20.0), false, "pass"},
        {"over its limit", LimitOnChannel9(9.5), false, "fail"},
        {"a limit no reading could check", LimitOnChannel9(20.0), true, "fail"},
        {"a setup without limits", CRecordedTest{}, false, "pass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto rec = SampleStore({0, 9}, 8);
        // Every reading of channel 9 is replaced by the code constant, so the limit has no reading
        // to check.
        for (int k = 0; c.noReadings && k < 8; ++k)
            rec->Reading(9, k) = kReadingCode7777;
        CTestOrigin origin = Origin();
        origin.test = c.test;
        std::string id, error;
        bool added = false;
        ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &id, &added, &error)) << error;
        EXPECT_EQ(VerdictOf(*store, id), c.verdict);

        // Recorded as it runs: none until the end, then the same.
        origin.started = "2026-12-13T11:00:00+01:00";
        origin.ended.clear();
        rec->m_operatorName = c.what; // another recording
        ASSERT_TRUE(store->BeginTest(*rec, kModelQMX, origin, &id, &error)) << error;
        EXPECT_EQ(VerdictOf(*store, id), "");
        // A null test at the end matches the case with no rise test, whose verdict stays empty.
        const CRecordedTest* ended = c.test ? &*c.test : nullptr;
        ASSERT_TRUE(store->EndTest(id, *rec, kModelQMX, "2026-12-13T11:05:00+01:00", ended, &error))
            << error;
        EXPECT_EQ(VerdictOf(*store, id), c.verdict);
    }
}

TEST_F(TestStoreTest, EndingWithoutATestJudgesTheOneItBeganWith) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({0, 9}, 8);
    CTestOrigin origin = Origin();
    origin.ended.clear();
    origin.test = LimitOnChannel9(9.5);
    std::string id, error;
    ASSERT_TRUE(store->BeginTest(*rec, kModelQMX, origin, &id, &error)) << error;
    // This overload passes no test, so the verdict comes from the 9.5 limit given at the start,
    // which fails.
    ASSERT_TRUE(store->EndTest(id, *rec, kModelQMX, "2026-12-13T10:05:00+01:00", &error)) << error;
    EXPECT_EQ(VerdictOf(*store, id), "fail");
    // Its file, which keeps that test, is found as this test when added later.
    std::string again;
    bool added = true;
    // The origin still carries the limit the test began with, so the file is found as the same
    // test.
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &again, &added, &error)) << error;
    EXPECT_FALSE(added);
    EXPECT_EQ(again, id);
}

TEST_F(TestStoreTest, AStoreOfTheSecondSchemaGetsTheVerdictsOfItsEndedTests) {
    std::string error;
    std::string passed, failed, plain, running, damaged;
    {
        auto store = OpenStore();
        ASSERT_NE(store, nullptr);
        bool added = false;
        auto rec = SampleStore({0, 9}, 8);
        CTestOrigin origin = Origin();
        ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &plain, &added, &error));
        origin.test = LimitOnChannel9(20.0);
        ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &passed, &added, &error));
        origin.test = LimitOnChannel9(9.5);
        ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &failed, &added, &error));
        // A running test begun with the failing limit must still have no verdict after the
        // upgrade.
        ASSERT_TRUE(store->BeginTest(*rec, kModelQMX, origin, &running, &error));
        // Changing the operator name makes the `damaged` recording separate from `failed`.
        rec->m_operatorName = "other";
        ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &damaged, &added, &error));
        // As the second schema left them: no verdict column.
        auto db = platform::CSqlDatabase::OpenSqlite(m_dir + "/tests.sqlite", &error);
        // Cutting test_block to 20 bytes damages only that row. Dropping `verdict` and setting
        // user_version to 2 makes the file look like the second schema.
        ASSERT_TRUE(
            db &&
            db->Exec("UPDATE tests SET test_block = substr(test_block, 1, 20) WHERE id = '" +
                         damaged + "'",
                     &error) &&
            db->Exec("ALTER TABLE tests DROP COLUMN verdict", &error) &&
            db->Exec("PRAGMA user_version = 2", &error))
            << error;
    }
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Count("PRAGMA user_version"), 3);
    EXPECT_EQ(VerdictOf(*store, passed), "pass");
    EXPECT_EQ(VerdictOf(*store, failed), "fail");
    EXPECT_EQ(VerdictOf(*store, plain), "");
    EXPECT_EQ(VerdictOf(*store, running), "");
    EXPECT_EQ(VerdictOf(*store, damaged), ""); // its damage is told when it is opened
}

TEST_F(TestStoreTest, ADamagedTestBlockIsNamedNotLoaded) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({0}, 2);
    CTestOrigin origin = Origin();
    origin.test = RiseTest("x");
    std::string id, error;
    bool added = false;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &id, &added, &error)) << error;
    {
        auto db = platform::CSqlDatabase::OpenSqlite(m_dir + "/tests.sqlite", &error);
        // Truncates the test_block of every row, which here is the single test.
        ASSERT_TRUE(db &&
                    db->Exec("UPDATE tests SET test_block = substr(test_block, 1, 20)", &error))
            << error;
    }
    auto back = NewStore();
    int model = -1;
    std::optional<CRecordedTest> test;
    EXPECT_FALSE(store->Load(id, *back, &model, &test, &error));
    // Load fails with an error that names the test block as the damaged part.
    EXPECT_NE(error.find("damaged in the store (test block"), std::string::npos) << error;
}

TEST_F(TestStoreTest, AFullRecordingComesBackAsTheSameFileBytes) {
    std::vector<int> all(kMaxChannels);
    auto rec = NewStore();
    // Every channel is used and named, from T1 up.
    for (int c = 0; c < kMaxChannels; ++c) {
        rec->m_channelUsed[c] = 1;
        rec->m_channelName[c] = "T" + std::to_string(c + 1);
    }
    rec->m_lastIndex = kMaxSamples - 1;
    for (int k = 0; k < kMaxSamples; ++k) {
        rec->m_sampleTime[k] = k;
        for (int c = 0; c < kMaxChannels; ++c)
            rec->Reading(c, k) = 20.0f + static_cast<float>(c) + static_cast<float>(k % 997) / 8;
    }
    PutAwkwardReadings(*rec, 63);
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    std::string id, error;
    bool added = false;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &id, &added, &error)) << error;
    auto back = NewStore();
    int model = -1;
    ASSERT_TRUE(store->Load(id, *back, &model, &error)) << error;
    // Comparing with == inside EXPECT_TRUE avoids a dump of the large byte strings if they differ.
    EXPECT_TRUE(EncodeRecording(*back, model) == EncodeRecording(*rec, kModelQMX));
    // There is one samples row per sample index, not one per reading.
    EXPECT_EQ(Count("SELECT count(*) FROM samples"), kMaxSamples);
}

TEST_F(TestStoreTest, TheSameRecordingTwiceIsStoredOnce) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({0, 9}, 20);
    std::string first, again, error;
    bool added = false;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &first, &added, &error)) << error;
    ASSERT_TRUE(added);
    // Another file name and station: the same recording all the same.
    CTestOrigin elsewhere = Origin();
    elsewhere.file = "/mnt/usb/copy of run.qmx";
    elsewhere.station = "bench-9";
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, elsewhere, &again, &added, &error)) << error;
    EXPECT_FALSE(added);
    EXPECT_EQ(again, first);
    // Resetting closes the store before Count opens the file beside it.
    store.reset();
    EXPECT_EQ(Count("SELECT count(*) FROM tests"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM samples"), 20);
    // There is one channels row per channel slot, used or not.
    EXPECT_EQ(Count("SELECT count(*) FROM channels"), kMaxChannels);

    // One reading different, or one more sample: another test.
    store = OpenStore();
    // A change of 0.1 in one reading makes a different recording.
    rec->Reading(9, 19) += 0.1f;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &again, &added, &error)) << error;
    EXPECT_TRUE(added);
    EXPECT_NE(again, first);
    // An index of 20 means 21 samples.
    rec->m_lastIndex = 20;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &again, &added, &error)) << error;
    EXPECT_TRUE(added);
    store.reset();
    EXPECT_EQ(Count("SELECT count(*) FROM tests"), 3);
    // 20 + 20 + 21 = 61 rows for the three tests.
    EXPECT_EQ(Count("SELECT count(*) FROM samples"), 20 + 20 + 21);
}

TEST_F(TestStoreTest, ListGivesEachTestWithItsChannelsFromOne) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({0, 15, 40}, 5);
    std::string id, error;
    bool added = false;
    CTestOrigin origin = Origin();
    origin.intervalSeconds = 10;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &id, &added, &error)) << error;
    std::vector<CStoredTest> tests;
    ASSERT_TRUE(store->List(&tests, &error)) << error;
    ASSERT_EQ(tests.size(), 1u);
    const CStoredTest& t = tests[0];
    EXPECT_EQ(t.id, id);
    // 36 characters is the length of the 8-4-4-4-12 id form seen in the unknown-test case.
    EXPECT_EQ(t.id.size(), 36u);
    EXPECT_EQ(t.model, "QM-X");
    EXPECT_EQ(t.groups, 6);
    EXPECT_EQ(t.intervalSeconds, 10);
    // Channels 0, 15 and 40 are listed counting from one, as 1, 16 and 41.
    EXPECT_EQ(t.channels, (std::vector<int>{1, 16, 41}));
    EXPECT_EQ(t.samples, 5);
    EXPECT_EQ(t.station, "bench-3");
    EXPECT_EQ(t.file, "/data/run.qmx");
    EXPECT_EQ(t.started, "2026-12-13T10:00:00+01:00");
    EXPECT_EQ(t.ended, "2026-12-13T10:05:00+01:00");
    EXPECT_FALSE(t.running);
    EXPECT_EQ(t.header[0], "65");
    EXPECT_EQ(t.header[2], "N-7");
    EXPECT_EQ(t.header[5], "2026-12-12");
}

TEST_F(TestStoreTest, TheViewGivesEveryReadingOfTheUsedChannels) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({2, 7}, 6);
    PutAwkwardReadings(*rec, 7);
    std::string id, error;
    bool added = false;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &id, &added, &error)) << error;
    store.reset();
    auto db = platform::CSqlDatabase::OpenSqlite(m_dir + "/tests.sqlite", &error);
    ASSERT_NE(db, nullptr) << error;
    auto q = db->Prepare("SELECT channel, idx, elapsed, time, value FROM readings WHERE test = ? "
                         "ORDER BY channel, idx",
                         &error);
    ASSERT_NE(q, nullptr) << error;
    q->Bind(0, std::string_view(id));
    ASSERT_TRUE(q->Exec(&error)) << error;
    int rows = 0;
    while (q->Next()) {
        // The view numbers channels from one, so 1 is subtracted to index the recording.
        const int channel = static_cast<int>(q->Int(0)) - 1;
        const int k = static_cast<int>(q->Int(1));
        SCOPED_TRACE(testing::Message() << "channel " << channel + 1 << " sample " << k);
        ASSERT_TRUE(channel == 2 || channel == 7);
        EXPECT_EQ(q->Int(2), 10 * k);
        // 10:00 at +01:00 is 09:00 UTC.
        EXPECT_EQ(q->Text(3),
                  "2026-12-13 09:00:" + std::string(k ? "" : "0") + std::to_string(10 * k));
        const float want = rec->Reading(channel, k);
        // A NaN reading appears in the view as NULL.
        if (std::isnan(want))
            EXPECT_TRUE(q->IsNull(4));
        else
            EXPECT_EQ(q->Real(4), static_cast<double>(want));
        ++rows;
    }
    // 2 used channels × 6 samples gives 12 rows; unused channels give none.
    EXPECT_EQ(rows, 2 * 6);
}

TEST_F(TestStoreTest, TheDefaultStoreIsMadeOnFirstUseInWalMode) {
    // The old value is kept so it can be put back after DefaultStoreUrl reads the temporary one.
    const std::string old = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
    const std::string url = DefaultStoreUrl();
    setenv("XDG_DATA_HOME", old.c_str(), 1);
    EXPECT_EQ(url, "sqlite:" + m_dir + "/data/qmx/tests.sqlite");
    std::string error;
    StoreFault fault;
    // Opening the default URL creates the qmx folder and the store file.
    auto store = CTestStore::Open(url, &error, &fault);
    ASSERT_NE(store, nullptr) << error;
    store.reset();
    auto db = platform::CSqlDatabase::OpenSqlite(m_dir + "/data/qmx/tests.sqlite", &error);
    ASSERT_NE(db, nullptr);
    auto q = db->Prepare("PRAGMA journal_mode", &error);
    ASSERT_TRUE(q && q->Exec(&error) && q->Next()) << error;
    EXPECT_EQ(q->Text(0), "wal");
}

TEST_F(TestStoreTest, AStoreThatCannotBeUsedIsRefusedWithItsReason) {
    const std::string garbage = m_dir + "/garbage.sqlite";
    // 3000 bytes of 'x' are not an SQLite file.
    std::ofstream(garbage) << std::string(3000, 'x');
    const std::string foreign = m_dir + "/foreign.sqlite";
    const std::string newer = m_dir + "/newer.sqlite";
    {
        std::string error;
        auto db = platform::CSqlDatabase::OpenSqlite(foreign, &error);
        // `foreign` is a valid SQLite file with an unrelated table. `newer` has a user_version of
        // 99, above the 3 this store upgrades to.
        ASSERT_TRUE(db && db->Exec("CREATE TABLE invoices (n INTEGER)", &error)) << error;
        auto db2 = platform::CSqlDatabase::OpenSqlite(newer, &error);
        ASSERT_TRUE(db2 && db2->Exec("PRAGMA user_version = 99", &error)) << error;
    }
    // A plain file, later used as if it were a folder in a path.
    std::ofstream(m_dir + "/plainfile") << "x";
    const struct {
        std::string url;
        StoreFault fault;
        const char* reason;
    } cases[] = {
        {"ftp://lab/tests", StoreFault::kBadUrl, "unknown kind of store URL"},
        {m_dir + "/tests.sqlite", StoreFault::kBadUrl, "unknown kind of store URL"},
        {"sqlite:", StoreFault::kBadUrl, "no file"},
        {"sqlite:" + garbage, StoreFault::kCannotOpen, "no SQLite database"},
        {"sqlite:" + foreign, StoreFault::kCannotOpen, "not a store of tests"},
        {"sqlite:" + newer, StoreFault::kCannotOpen, "newer program"},
        {"sqlite:" + m_dir + "/plainfile/tests.sqlite", StoreFault::kCannotOpen, "folder"},
        {"sqlite:" + m_dir, StoreFault::kCannotOpen, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error;
        StoreFault fault = StoreFault::kNone;
        EXPECT_EQ(CTestStore::Open(c.url, &error, &fault), nullptr);
        EXPECT_EQ(fault, c.fault);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.url), std::string::npos) << error;
    }
    // Nothing was written into what was refused.
    EXPECT_EQ(fs::file_size(garbage), 3000u);
    std::string error;
    auto db = platform::CSqlDatabase::OpenSqlite(foreign, &error);
    auto q = db->Prepare("SELECT count(*) FROM sqlite_schema", &error);
    ASSERT_TRUE(q && q->Exec(&error) && q->Next()) << error;
    // `foreign` still has exactly its one table, with no store tables added.
    EXPECT_EQ(q->Int(0), 1);
}

TEST_F(TestStoreTest, AReadingStoreIsNotMadeWhereNoneIs) {
    const std::string url = "sqlite:" + m_dir + "/mistyped/tests.sqlite";
    std::string error;
    StoreFault fault = StoreFault::kNone;
    // With false as the fourth argument, Open only reads an existing store and makes none.
    EXPECT_EQ(CTestStore::Open(url, &error, &fault, false), nullptr);
    EXPECT_EQ(fault, StoreFault::kCannotOpen);
    EXPECT_NE(error.find("no store at " + m_dir + "/mistyped/tests.sqlite"), std::string::npos)
        << error;
    // Not even the missing folder is created.
    EXPECT_FALSE(fs::exists(m_dir + "/mistyped"));
}

TEST_F(TestStoreTest, ADamagedStoreFailsTheListWithTheReason) {
    {
        auto store = OpenStore();
        ASSERT_NE(store, nullptr);
        auto rec = SampleStore({0}, 1);
        // The long name makes each row large, so 150 rows spread over many pages.
        rec->m_operatorName = std::string(3000, 'o'); // the tests table spans many pages
        for (int i = 0; i < 150; ++i) {
            // Each recording gets a distinct reading, so all 150 are added as separate tests.
            rec->Reading(0, 0) = static_cast<float>(i);
            std::string id, error;
            bool added = false;
            ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &id, &added, &error));
        }
    }
    const std::string path = m_dir + "/tests.sqlite";
    const auto size = fs::file_size(path);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // The middle third of the file is overwritten with 0xAB bytes. Open still succeeds, and
        // List then fails on the damaged pages.
        f.seekp(static_cast<std::streamoff>(size / 3));
        const std::string garbage(size / 3, '\xab');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    std::vector<CStoredTest> tests;
    std::string error;
    EXPECT_FALSE(store->List(&tests, &error));
    EXPECT_NE(error.find("malformed"), std::string::npos) << error;
}

TEST_F(TestStoreTest, AnUnknownTestIsNamed) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = NewStore();
    int model = 0;
    std::string error;
    // An unknown id fails with an error that names it.
    EXPECT_FALSE(store->Load("0b3c1f4e-0000-4000-8000-000000000000", *rec, &model, &error));
    EXPECT_NE(error.find("no test 0b3c1f4e-0000-4000-8000-000000000000"), std::string::npos);
}

TEST_F(TestStoreTest, ARunningTestGrowsStepByStepAndRepeatedStepsAddNothing) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({0, 4, 33}, 30);
    // The test begins holding only sample 0.
    rec->m_lastIndex = 0; // Start: sample 0 only
    CTestOrigin origin = Origin();
    origin.startedFromClock = true;
    origin.ended.clear();
    std::string id, error;
    ASSERT_TRUE(store->BeginTest(*rec, kModelQMX, origin, &id, &error)) << error;
    std::vector<CStoredTest> tests;
    ASSERT_TRUE(store->List(&tests, &error)) << error;
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_TRUE(tests[0].running);
    EXPECT_EQ(tests[0].samples, 1);
    EXPECT_EQ(tests[0].ended, "");

    // Pieces as they come, one of them sent twice (a copy retried after a crash), one
    // overlapping the one before.
    const std::pair<int, int> pieces[] = {{1, 9}, {1, 9}, {5, 20}, {21, 29}};
    for (const auto& [first, last] : pieces) {
        // The recording grows to `last` before each step, as it would while the test runs.
        rec->m_lastIndex = last;
        ASSERT_TRUE(store->AddSamples(id, *rec, first, last, &error)) << error;
    }
    ASSERT_TRUE(store->EndTest(id, *rec, kModelQMX, "2026-12-13T10:05:00+01:00", &error)) << error;
    ASSERT_TRUE(store->List(&tests, &error)) << error;
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_FALSE(tests[0].running);
    // Despite the repeated and overlapping steps, each of the 30 samples is counted once.
    EXPECT_EQ(tests[0].samples, 30);
    EXPECT_EQ(tests[0].ended, "2026-12-13T10:05:00+01:00");
    auto back = NewStore();
    int model = -1;
    ASSERT_TRUE(store->Load(id, *back, &model, &error)) << error;
    EXPECT_EQ(EncodeRecording(*back, model), EncodeRecording(*rec, kModelQMX));

    // The file the recording was saved to, added later, is this test.
    std::string again;
    bool added = true;
    // Origin() carries no rise test, as the running test had none, so the file matches it.
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &again, &added, &error)) << error;
    EXPECT_FALSE(added);
    EXPECT_EQ(again, id);
    store.reset();
    // 30 rows remain, not the 44 the steps add up to.
    EXPECT_EQ(Count("SELECT count(*) FROM samples"), 30);
}

TEST_F(TestStoreTest, SamplesForATestThatIsNotThereAreRefused) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({1}, 3);
    std::string error;
    EXPECT_FALSE(store->AddSamples("no-such-test", *rec, 0, 2, &error));
    EXPECT_NE(error.find("no test no-such-test"), std::string::npos) << error;
    // An unknown id is refused with a range reaching kMaxSamples as well.
    EXPECT_FALSE(store->AddSamples("no-such-test", *rec, 2, kMaxSamples, &error));
    store.reset();
    // Neither refused call wrote any sample.
    EXPECT_EQ(Count("SELECT count(*) FROM samples"), 0);
}

} // namespace
