// The store of tests on PostgreSQL at full capacity: adding a 64 × 65,530 recording beside a
// plain COPY of the same sample rows into the same tables, as a ratio (target: at most 2); and
// the recording exported back, compared byte for byte. The server is one of its own, started
// here as the tests start theirs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "acquisition/store.h"
#include "files/recording_file.h"
#include "full_store.h"
#include "platform/db/database.h"
#include "store/test_store.h"
#include "support/pg_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Stopped and removed when the program ends.
CPgServer& Server() {
    static CPgServer server;
    static const bool started = [] {
        std::string error;
        if (!server.Start(&error)) {
            std::fprintf(stderr, "PostgreSQL for the benchmark: %s\n", error.c_str());
            std::abort();
        }
        return true;
    }();
    (void)started;
    return server;
}

// A new database "bench" with an empty store in it.
std::string FreshStore() {
    std::string error;
    {
        auto admin = platform::CSqlDatabase::OpenPostgres(Server().Url(), &error);
        if (!admin || !admin->Exec("DROP DATABASE IF EXISTS bench", &error) ||
            !admin->Exec("CREATE DATABASE bench", &error))
            std::abort();
    }
    StoreFault fault;
    if (!CTestStore::Open(Server().Url("bench"), &error, &fault))
        std::abort();
    return Server().Url("bench");
}

CTestOrigin Origin() {
    CTestOrigin o;
    o.station = "bench";
    o.started = "2026-12-13T10:00:00+00:00";
    return o;
}

// The plain load: one COPY of the sample rows, made beforehand, in one transaction.
double CopySeconds(const std::string& url) {
    std::string error;
    auto db = platform::CSqlDatabase::OpenPostgres(url, &error);
    if (!db || !db->Exec("INSERT INTO tests (id, model, groups, humidity, manufacturer, number, "
                         "operator, type, date, station, file, started, started_from) VALUES ('x', "
                         "'QM-X', 8, '', '', '', '', '', '', 'bench', '', '', 'file')",
                         &error))
        std::abort();
    auto key = db->Prepare("SELECT key FROM tests WHERE id = 'x'", &error);
    if (!key || !key->Exec(&error) || !key->Next())
        std::abort();
    const CRecordingStore& rec = FullStore();
    platform::CCopyRows rows;
    std::string blob(4 * kMaxChannels, '\0');
    for (int k = 0; k < kMaxSamples; ++k) {
        for (int c = 0; c < kMaxChannels; ++c) {
            const float v = rec.Reading(c, k);
            std::memcpy(blob.data() + 4 * c, &v, 4);
        }
        rows.Row(4);
        rows.Int64(key->Int(0));
        rows.Int32(k);
        rows.Int64(rec.m_sampleTime[k]);
        rows.Bytes(blob);
    }
    const std::string& data = rows.Finish();
    const auto start = Clock::now();
    if (!db->Exec("BEGIN", &error) ||
        !db->CopyIn("COPY samples (test, idx, elapsed, readings) FROM STDIN (FORMAT binary)", data,
                    &error) ||
        !db->Commit(&error))
        std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_TestStorePgAddFullRecording(benchmark::State& state) {
    FullStore();
    double add = 0, copy = 0;
    bool same = true;
    for (auto _ : state) {
        const std::string url = FreshStore();
        std::string error, id;
        StoreFault fault;
        auto store = CTestStore::Open(url, &error, &fault);
        bool added = false;
        const auto start = Clock::now();
        if (!store || !store->AddRecording(FullStore(), kModelQMX, Origin(), &id, &added, &error))
            std::abort();
        const double a = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(a);
        add += a;
        state.PauseTiming();
        auto back = std::make_unique<CRecordingStore>();
        int model = 0;
        same = same && store->Load(id, *back, &model, &error) &&
               EncodeRecording(*back, model) == EncodeRecording(FullStore(), kModelQMX);
        store.reset();
        copy += CopySeconds(FreshStore());
        state.ResumeTiming();
    }
    state.counters["copy_s"] = copy / static_cast<double>(state.iterations());
    state.counters["add_s"] = add / static_cast<double>(state.iterations());
    state.counters["ratio"] = add / copy;
    state.counters["same_bytes"] = same ? 1 : 0;
}
BENCHMARK(BM_TestStorePgAddFullRecording)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
