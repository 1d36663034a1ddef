// The store of tests on a real PostgreSQL server started for these tests: recordings in and out
// bit for bit, nothing twice, the view's values, servers and databases that cannot be used.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <thread>

#include "files/recording_file.h"
#include "platform/db/database.h"
#include "store/test_store.h"
#include "support/pg_server.h"
#include "support/store_helpers.h"

namespace {

// SetUp gives each test a fresh database, named in m_db, so the counts made by Count see only that
// test's rows.
class PgStoreTest : public WithPgServer<::testing::Test> {
protected:
    // A database of its own for each test.
    void SetUp() override {
        ASSERT_TRUE(s_started) << s_error;
        std::string error;
        ASSERT_TRUE(NewDatabase("t", &m_db, &error)) << error;
    }

    std::string Url() const { return s_server->Url(m_db); }

    std::unique_ptr<CTestStore> OpenStore() {
        std::string error;
        StoreFault fault;
        auto store = CTestStore::Open(Url(), &error, &fault);
        EXPECT_NE(store, nullptr) << error;
        return store;
    }

    // Count reads the first column of the first row over a connection of its own, outside any
    // store. It returns -1 when no query could be prepared.
    std::int64_t Count(const std::string& sql) {
        std::string error;
        auto db = platform::CSqlDatabase::OpenPostgres(Url(), &error);
        EXPECT_NE(db, nullptr) << error;
        auto q = db ? db->Prepare(sql, &error) : nullptr;
        EXPECT_TRUE(q && q->Exec(&error) && q->Next()) << error;
        return q ? q->Int(0) : -1;
    }

    // An origin with both start and end makes AddRecording store a finished test.
    static CTestOrigin Origin() {
        CTestOrigin o;
        o.station = "bench-3";
        o.file = "/data/run.qmx";
        o.started = "2026-12-13T10:00:00+01:00";
        o.ended = "2026-12-13T10:05:00+01:00";
        return o;
    }

    std::string m_db;
};

TEST_F(PgStoreTest, RecordingsComeBackAsTheSameFileBytesAndAreStoredOnce) {
    CRecordedTest rise;
    rise.setup.ambient = 1u;
    rise.setup.maxTemp[3] = 90.0;
    // The note text, like the channel and operator names below, is non-ASCII, so the store must
    // keep text bytes exactly for the encoded files to match.
    rise.events.push_back({20, RiseEventKind::kNote, -1, 0.0, 0.0, "门已关"});
    const struct {
        const char* what;
        std::initializer_list<int> channels;
        int samples;
        int model;
        const CRecordedTest* test;
    } cases[] = {
        {"channel 0 unused, with a rise test", {3, 17, 63}, 7, kModelQMX, &rise},
        {"channel 0 used", {0, 1, 2, 3, 4, 5, 6, 7}, 12, kModelQM1, nullptr},
        {"one sample, no channel", {}, 1, kModelQM2, nullptr},
    };
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rec = SampleStore(c.channels, c.samples);
        rec->m_channelName[5] = "绕组 A";
        rec->m_operatorName = "操作员";
        PutAwkwardReadings(*rec, 0);
        // Awkward readings go into channel 0 and into the first used channel. Channel 0 receives
        // them even in the case where it is unused.
        if (c.channels.size())
            PutAwkwardReadings(*rec, *c.channels.begin());
        CTestOrigin origin = Origin();
        if (c.test)
            origin.test = *c.test;
        std::string id, again, error;
        bool added = false;
        ASSERT_TRUE(store->AddRecording(*rec, c.model, origin, &id, &added, &error)) << error;
        EXPECT_TRUE(added);
        // The second add of the same recording and origin adds nothing and returns the first id.
        ASSERT_TRUE(store->AddRecording(*rec, c.model, origin, &again, &added, &error)) << error;
        EXPECT_FALSE(added);
        EXPECT_EQ(again, id);
        auto back = NewStore();
        int model = -1;
        std::optional<CRecordedTest> test;
        ASSERT_TRUE(store->Load(id, *back, &model, &test, &error)) << error;
        EXPECT_EQ(model, c.model);
        EXPECT_EQ(test.has_value(), c.test != nullptr);
        EXPECT_EQ(EncodeRecording(*back, model, test ? &*test : nullptr),
                  EncodeRecording(*rec, c.model, c.test));
    }
    EXPECT_EQ(Count("SELECT count(*) FROM tests"), 3);
    // 7 + 12 + 1 = 20 sample rows for three tests confirms that the repeated adds stored no
    // samples.
    EXPECT_EQ(Count("SELECT count(*) FROM samples"), 7 + 12 + 1);
}

TEST_F(PgStoreTest, ARunningTestGrowsAndRepeatedStepsAddNothing) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({0, 4, 33}, 30);
    rec->m_lastIndex = 0;
    CTestOrigin origin = Origin();
    origin.startedFromClock = true;
    origin.ended.clear();
    std::string id, error;
    ASSERT_TRUE(store->BeginTest(*rec, kModelQMX, origin, &id, &error)) << error;
    // The pieces overlap: 1 to 9 is given twice, and 5 to 20 repeats 5 to 9. Only 10 to 29 are
    // new, which with sample 0 from BeginTest makes 30.
    const std::pair<int, int> pieces[] = {{1, 9}, {1, 9}, {5, 20}, {21, 29}};
    for (const auto& [first, last] : pieces) {
        rec->m_lastIndex = last;
        ASSERT_TRUE(store->AddSamples(id, *rec, first, last, &error)) << error;
    }
    ASSERT_TRUE(store->EndTest(id, *rec, kModelQMX, "2026-12-13T10:05:00+01:00", &error)) << error;
    std::vector<CStoredTest> tests;
    ASSERT_TRUE(store->List(&tests, &error)) << error;
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_FALSE(tests[0].running);
    EXPECT_EQ(tests[0].samples, 30);
    EXPECT_EQ(tests[0].channels, (std::vector<int>{1, 5, 34}));
    EXPECT_EQ(tests[0].ended, "2026-12-13T10:05:00+01:00");
    auto back = NewStore();
    int model = -1;
    ASSERT_TRUE(store->Load(id, *back, &model, &error)) << error;
    EXPECT_EQ(EncodeRecording(*back, model), EncodeRecording(*rec, kModelQMX));
    EXPECT_EQ(Count("SELECT count(*) FROM samples"), 30);
}

TEST_F(PgStoreTest, AServerOfTheSecondSchemaGetsTheVerdictsOfItsEndedTests) {
    std::string error, passed, failed, plain;
    {
        auto store = OpenStore();
        ASSERT_NE(store, nullptr);
        auto rec = SampleStore({0, 9}, 8); // channel 9 reads 9.0 to 9.7
        CTestOrigin origin = Origin();
        bool added = false;
        ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &plain, &added, &error));
        origin.test = CRecordedTest{};
        origin.test->setup.maxTemp[9] = 20.0;
        ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &passed, &added, &error));
        // With limit 20 all readings of channel 9 pass. With 9.5, the readings 9.6 and 9.7 are
        // over it, so that test fails.
        origin.test->setup.maxTemp[9] = 9.5;
        ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, origin, &failed, &added, &error));
        auto db = platform::CSqlDatabase::OpenPostgres(Url(), &error);
        // Dropping the verdict column and lowering the version back to 2 turns the database into
        // the second schema, with the three tests already in it.
        ASSERT_TRUE(db && db->Exec("ALTER TABLE tests DROP COLUMN verdict", &error) &&
                    db->Exec("UPDATE qmx_schema SET version = 2", &error))
            << error;
    }
    // Two stations meeting the old schema at once upgrade it once.
    std::unique_ptr<CTestStore> other;
    // Both opens race to upgrade. Version 3 and both stores being non-null show that the upgrade
    // ran once without failing either station.
    std::thread second([&] { other = OpenStore(); });
    auto store = OpenStore();
    second.join();
    ASSERT_NE(store, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Count("SELECT version FROM qmx_schema"), 3);
    std::vector<CStoredTest> tests;
    ASSERT_TRUE(store->List(&tests, &error)) << error;
    std::map<std::string, std::string> verdicts;
    for (const CStoredTest& t : tests)
        verdicts[t.id] = t.verdict;
    // The verdicts are worked out again from the stored setup and readings: the test with no rise
    // test has none.
    EXPECT_EQ(verdicts, (std::map<std::string, std::string>{
                            {plain, ""}, {passed, "pass"}, {failed, "fail"}}));
}

TEST_F(PgStoreTest, TheViewGivesEveryReadingOfTheUsedChannels) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({2, 7}, 6);
    PutAwkwardReadings(*rec, 7);
    std::string id, error;
    bool added = false;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &id, &added, &error)) << error;
    auto db = platform::CSqlDatabase::OpenPostgres(Url(), &error);
    ASSERT_NE(db, nullptr) << error;
    auto q = db->Prepare("SELECT channel, idx, elapsed, to_char(time AT TIME ZONE 'UTC', "
                         "'YYYY-MM-DD HH24:MI:SS'), value FROM readings WHERE test = ? ORDER BY "
                         "channel, idx",
                         &error);
    q->Bind(0, std::string_view(id));
    ASSERT_TRUE(q->Exec(&error)) << error;
    int rows = 0;
    while (q->Next()) {
        // The view numbers channels from 1, so 1 is subtracted to index the recording.
        const int channel = static_cast<int>(q->Int(0)) - 1;
        const int k = static_cast<int>(q->Int(1));
        SCOPED_TRACE(testing::Message() << "channel " << channel + 1 << " sample " << k);
        ASSERT_TRUE(channel == 2 || channel == 7);
        EXPECT_EQ(q->Int(2), 10 * k);
        EXPECT_EQ(q->Text(3),
                  "2026-12-13 09:00:" + std::string(k ? "" : "0") + std::to_string(10 * k));
        const float want = rec->Reading(channel, k);
        // A NaN reading comes back as NULL and an infinite one as the text Infinity or -Infinity.
        // Only finite readings are compared as numbers.
        if (std::isnan(want))
            EXPECT_TRUE(q->IsNull(4));
        else if (std::isinf(want))
            EXPECT_EQ(q->Text(4), want < 0 ? "-Infinity" : "Infinity");
        else
            EXPECT_EQ(q->Real(4), static_cast<double>(want));
        ++rows;
    }
    // 2 used channels times 6 samples gives 12 rows; unused channels get none.
    EXPECT_EQ(rows, 2 * 6);
}

TEST_F(PgStoreTest, NumbersTravelInTheirCFormUnderADecimalCommaLocale) {
    const std::string was = std::setlocale(LC_NUMERIC, nullptr);
    // If the locale is not installed, setlocale leaves the C locale in place and the test still
    // passes.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // when installed: writes 1,25
    std::string error;
    auto db = platform::CSqlDatabase::OpenPostgres(Url(), &error);
    ASSERT_NE(db, nullptr) << error;
    auto q = db->Prepare("SELECT ? * 2, '-Infinity'::float8, 'NaN'::float8", &error);
    ASSERT_NE(q, nullptr) << error;
    q->Bind(0, 1.25);
    const bool ran = q->Exec(&error) && q->Next();
    // The locale is restored before any assertion can return early, so a failure here cannot leave
    // later tests under the comma locale.
    std::setlocale(LC_NUMERIC, was.c_str());
    ASSERT_TRUE(ran) << error;
    EXPECT_EQ(q->Real(0), 2.5);
    EXPECT_EQ(q->Real(1), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(q->Real(2)));
}

TEST_F(PgStoreTest, StationsAddingTheSameRecordingAtOnceStoreItOnce) {
    ASSERT_NE(OpenStore(), nullptr); // the schema, so the stations meet a made store or not
    auto rec = SampleStore({0, 5}, 200);
    constexpr int kStations = 4;
    // Each station records 1 when it added the recording, 0 when it found it already stored, and
    // -1 on failure.
    int added[kStations] = {};
    std::string errors[kStations];
    std::vector<std::thread> stations;
    for (int i = 0; i < kStations; ++i)
        stations.emplace_back([&, i] {
            StoreFault fault;
            auto store = CTestStore::Open(Url(), &errors[i], &fault);
            std::string id;
            bool was = false;
            if (store && store->AddRecording(*rec, kModelQMX, Origin(), &id, &was, &errors[i]))
                added[i] = was ? 1 : 0;
            else
                added[i] = -1;
        });
    for (std::thread& t : stations)
        t.join();
    int total = 0;
    for (int i = 0; i < kStations; ++i) {
        EXPECT_GE(added[i], 0) << errors[i];
        total += added[i];
    }
    // Exactly one station added the recording, and the 200 samples were stored once.
    EXPECT_EQ(total, 1);
    EXPECT_EQ(Count("SELECT count(*) FROM samples"), 200);
}

TEST_F(PgStoreTest, ServersAndDatabasesThatCannotBeUsedAreRefusedWithTheReason) {
    std::string error;
    {
        auto db = platform::CSqlDatabase::OpenPostgres(Url(), &error);
        ASSERT_TRUE(db && db->Exec("CREATE DATABASE " + m_db + "_foreign", &error)) << error;
        auto foreign =
            platform::CSqlDatabase::OpenPostgres(s_server->Url(m_db + "_foreign"), &error);
        ASSERT_TRUE(foreign && foreign->Exec("CREATE TABLE tests (n INTEGER)", &error)) << error;
    }
    const struct {
        std::string url;
        bool mayCreate;
        StoreFault fault;
        const char* reason;
    } cases[] = {
        {s_server->Url(m_db + "_foreign"), true, StoreFault::kCannotOpen, "something else"},
        {Url(), false, StoreFault::kCannotOpen, "no store of tests"},
        {s_server->Url("nosuchdb"), true, StoreFault::kUnreachable, "nosuchdb"},
        {"postgresql://qmx:sekrit@/x?host=/nonexistent-dir", true, StoreFault::kUnreachable,
         "nonexistent-dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        StoreFault fault = StoreFault::kNone;
        EXPECT_EQ(CTestStore::Open(c.url, &error, &fault, c.mayCreate), nullptr);
        EXPECT_EQ(fault, c.fault);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The password in the URL must never appear in the reported error.
        EXPECT_EQ(error.find("sekrit"), std::string::npos) << error;
    }
    // None of the refusals created a schema in the empty test database.
    EXPECT_EQ(Count("SELECT count(*) FROM pg_tables WHERE tablename = 'qmx_schema'"), 0);
}

// A writer that vanished inside its transaction keeps the writers' lock until the server
// notices; the others give up on it after a while, with the reason, instead of hanging.
TEST_F(PgStoreTest, TheWaitForAnotherWritersLockEndsWithTheReason) {
    std::string error;
    auto holder = platform::CSqlDatabase::OpenPostgres(Url(), &error);
    ASSERT_NE(holder, nullptr) << error;
    // The open transaction here holds the writers' lock and is not ended until after the waiting
    // side has given up.
    ASSERT_TRUE(holder->Begin(&error)) << error;

    auto waiter = platform::CSqlDatabase::OpenPostgres(Url(), &error);
    ASSERT_NE(waiter, nullptr) << error;
    auto timeout = waiter->Prepare("SHOW lock_timeout", &error);
    ASSERT_TRUE(timeout && timeout->Exec(&error) && timeout->Next()) << error;
    EXPECT_NE(timeout->Text(0), "0") << "a wait for the lock would never end";

    // The same wait, made short through the URL so the test need not sit it out.
    auto brief =
        platform::CSqlDatabase::OpenPostgres(Url() + "&options=-c%20lock_timeout%3D300", &error);
    ASSERT_NE(brief, nullptr) << error;
    EXPECT_FALSE(brief->Begin(&error));
    EXPECT_NE(error.find("lock timeout"), std::string::npos) << error;
    // Left usable: once the lock is free the next transaction goes through.
    holder->Rollback();
    ASSERT_TRUE(brief->Begin(&error)) << error;
    EXPECT_TRUE(brief->Commit(&error)) << error;
}

TEST_F(PgStoreTest, AKilledServerFailsTheStepAndTheStoreWorksAfterARestart) {
    auto store = OpenStore();
    ASSERT_NE(store, nullptr);
    auto rec = SampleStore({1}, 5);
    std::string id, error;
    bool added = false;
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &id, &added, &error)) << error;
    s_server->Kill();
    // Changing one reading makes this a different recording, so after the restart it is added as a
    // new test rather than matched to the first.
    rec->Reading(1, 0) = 99.0f;
    EXPECT_FALSE(store->AddRecording(*rec, kModelQMX, Origin(), &id, &added, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(s_server->Restart(&error)) << error;
    // The store opened before the kill is replaced with a newly opened one before it is used
    // again.
    store = OpenStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->AddRecording(*rec, kModelQMX, Origin(), &id, &added, &error)) << error;
    EXPECT_TRUE(added);
    // The step that failed while the server was down stored nothing, so only the first test and
    // the one added after the restart exist.
    EXPECT_EQ(Count("SELECT count(*) FROM tests"), 2);
}

} // namespace
