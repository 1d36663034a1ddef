// The store of tests at full capacity: adding a 64 × 65,530 recording to a SQLite store beside a
// plain bulk load of the same sample rows (one transaction of prepared inserts), as a ratio
// (target: at most 2). And the same readings as one row per reading, the layout not chosen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/store.h"
#include "full_store.h"
#include "platform/db/database.h"
#include "store/test_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string StorePath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/qmx-bench-tests.sqlite";
}

void RemoveStore(const std::string& path) {
    for (const char* end : {"", "-wal", "-shm"})
        fs::remove(path + end);
}

// A new store with its schema and one test, ready for sample rows.
std::unique_ptr<CTestStore> FreshStore(const std::string& path) {
    RemoveStore(path);
    std::string error;
    StoreFault fault;
    auto store = CTestStore::Open("sqlite:" + path, &error, &fault);
    if (!store)
        std::abort();
    return store;
}

CTestOrigin Origin() {
    CTestOrigin o;
    o.station = "bench";
    o.started = "2026-12-13T10:00:00+00:00";
    return o;
}

double AddSeconds(const std::string& path) {
    auto store = FreshStore(path);
    std::string id, error;
    bool added = false;
    const auto start = Clock::now();
    if (!store->AddRecording(FullStore(), kModelQMX, Origin(), &id, &added, &error))
        std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The sample rows AddRecording writes, made beforehand: only the inserts are timed.
const std::vector<std::string>& SampleBlobs() {
    static const std::vector<std::string> blobs = [] {
        std::vector<std::string> b(kMaxSamples, std::string(4 * kMaxChannels, '\0'));
        for (int k = 0; k < kMaxSamples; ++k)
            for (int c = 0; c < kMaxChannels; ++c) {
                const float v = FullStore().Reading(c, k);
                std::memcpy(b[static_cast<std::size_t>(k)].data() + 4 * c, &v, 4);
            }
        return b;
    }();
    return blobs;
}

double BulkSeconds(const std::string& path) {
    FreshStore(path).reset();
    std::string error;
    auto db = platform::CSqlDatabase::OpenSqlite(path, &error);
    if (!db || !db->Exec("PRAGMA foreign_keys=ON", &error) ||
        !db->Exec("INSERT INTO tests (key, id, model, groups, humidity, manufacturer, number, "
                  "operator, type, date, station, file, started, started_from) VALUES (1, 'x', "
                  "'QM-X', 8, '', '', '', '', '', '', 'bench', '', '', 'file')",
                  &error))
        std::abort();
    const std::vector<std::string>& blobs = SampleBlobs();
    const auto start = Clock::now();
    auto insert = db->Prepare(
        "INSERT INTO samples (test, idx, elapsed, readings) VALUES (?, ?, ?, ?)", &error);
    if (!insert || !db->Begin(&error))
        std::abort();
    for (int k = 0; k < kMaxSamples; ++k) {
        insert->Bind(0, 1);
        insert->Bind(1, k);
        insert->Bind(2, std::int64_t{FullStore().m_sampleTime[k]});
        insert->BindBlob(3, blobs[static_cast<std::size_t>(k)]);
        if (!insert->Exec(&error))
            std::abort();
    }
    if (!db->Commit(&error))
        std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Adding the full recording; "bulk_s" is the plain load of the same rows into the same kind of
// store, "ratio" the one over the other.
void BM_TestStoreAddFullRecording(benchmark::State& state) {
    const std::string path = StorePath();
    SampleBlobs();
    double add = 0, bulk = 0;
    for (auto _ : state) {
        const double a = AddSeconds(path);
        const double b = BulkSeconds(path);
        state.SetIterationTime(a);
        add += a;
        bulk += b;
    }
    RemoveStore(path);
    state.counters["bulk_s"] = bulk / static_cast<double>(state.iterations());
    state.counters["add_s"] = add / static_cast<double>(state.iterations());
    state.counters["ratio"] = add / bulk;
    // The size of a store holding the full recording once.
    {
        auto store = FreshStore(path);
        std::string id, error;
        bool added = false;
        store->AddRecording(FullStore(), kModelQMX, Origin(), &id, &added, &error);
    }
    state.counters["file_MB"] =
        static_cast<double>(fs::file_size(path) +
                            (fs::exists(path + "-wal") ? fs::file_size(path + "-wal") : 0)) /
        1e6;
    RemoveStore(path);
}
BENCHMARK(BM_TestStoreAddFullRecording)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The layout not chosen: one row per reading (4.2 million rows), one transaction of prepared
// inserts into a table keyed by (test, index, channel).
void BM_TestStoreOneRowPerReading(benchmark::State& state) {
    const std::string path = StorePath();
    const CRecordingStore& rec = FullStore();
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveStore(path);
        std::string error;
        auto db = platform::CSqlDatabase::OpenSqlite(path, &error);
        if (!db || !db->Exec("PRAGMA journal_mode=WAL", &error) ||
            !db->Exec("CREATE TABLE reading (test INTEGER NOT NULL, idx INTEGER NOT NULL, "
                      "channel INTEGER NOT NULL, value REAL, PRIMARY KEY (test, idx, channel)) "
                      "WITHOUT ROWID",
                      &error))
            std::abort();
        state.ResumeTiming();
        auto insert = db->Prepare("INSERT INTO reading VALUES (?, ?, ?, ?)", &error);
        if (!insert || !db->Begin(&error))
            std::abort();
        for (int k = 0; k < kMaxSamples; ++k)
            for (int c = 0; c < kMaxChannels; ++c) {
                insert->Bind(0, 1);
                insert->Bind(1, k);
                insert->Bind(2, c + 1);
                insert->Bind(3, static_cast<double>(rec.Reading(c, k)));
                if (!insert->Exec(&error))
                    std::abort();
            }
        if (!db->Commit(&error))
            std::abort();
        state.PauseTiming();
        insert.reset();
        db.reset();
        bytes =
            fs::file_size(path) + (fs::exists(path + "-wal") ? fs::file_size(path + "-wal") : 0);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    RemoveStore(path);
}
BENCHMARK(BM_TestStoreOneRowPerReading)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
