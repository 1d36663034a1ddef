// The store of tests while recording and when browsing it:
// - the CPU the live writer adds to a recording of 64 channels at 1 s, as a fraction of one core
//   (target: at most 1 %); samples are handed over one by one and written in batches of two,
//   as the 2 s batch time gives at that interval;
// - the test archive with 10,000 tests: the store's list, the rows the window shows, and a
//   search over them (target: no wait a person notices).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/store.h"
#include "platform/db/database.h"
#include "store/archive_list.h"
#include "store/live_writer.h"
#include "store/test_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

void RemoveStore(const std::string& path) {
    for (const char* end : {"", "-wal", "-shm"})
        fs::remove(path + end);
    fs::remove_all(path + ".writers");
}

std::unique_ptr<CRecordingStore> SixtyFourChannels(int samples) {
    auto s = std::make_unique<CRecordingStore>();
    for (int c = 0; c < kMaxChannels; ++c) {
        s->m_channelName[c] = "CH" + std::to_string(c + 1);
        s->m_channelUsed[c] = s->m_channelShown[c] = 1;
    }
    s->m_lastIndex = samples - 1;
    for (int k = 0; k < samples; ++k) {
        s->m_sampleTime[k] = k;
        for (int c = 0; c < kMaxChannels; ++c)
            s->Reading(c, k) = 20.0f + static_cast<float>(c) + 0.1f * static_cast<float>(k);
    }
    return s;
}

void BM_LiveWriterCpuAt64ChannelsPerSecond(benchmark::State& state) {
    constexpr int kSamples = 600; // ten minutes at 1 s
    const std::string path = TempPath("qmx-bench-live.sqlite");
    auto rec = SixtyFourChannels(kSamples);
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        RemoveStore(path);
        const std::clock_t start = std::clock(); // the process's CPU, the writer's thread included
        {
            CLiveStoreWriter writer({"sqlite:" + path, "bench", 2000, 10000});
            rec->m_lastIndex = 0; // Start hands over sample 0 alone
            writer.Begin(*rec, kModelQMX, 1, 1797152400, "/bench/run.qmx");
            rec->m_lastIndex = kSamples - 1;
            for (int k = 1; k < kSamples; ++k) {
                writer.Add(*rec, k);
                if (k % 2 == 0 && !writer.Flush(10000))
                    std::abort();
            }
            writer.End(*rec, 1797152400 + kSamples);
            if (!writer.Flush(10000))
                std::abort();
        }
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    const double perSample = cpuSeconds / static_cast<double>(state.iterations()) / kSamples;
    state.counters["cpu_ms_per_sample"] = perSample * 1000.0;
    // At one sample a second, the share of one core the store costs.
    state.counters["core_percent_at_1s"] = perSample * 100.0;
    RemoveStore(path);
}
BENCHMARK(BM_LiveWriterCpuAt64ChannelsPerSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 tests as a lab's station gathers them, made in one transaction.
void MakeTenThousandTests(const std::string& path) {
    RemoveStore(path);
    std::string error;
    StoreFault fault;
    if (!CTestStore::Open("sqlite:" + path, &error, &fault))
        std::abort();
    auto db = platform::CSqlDatabase::OpenSqlite(path, &error);
    if (!db || !db->Begin(&error))
        std::abort();
    auto test = db->Prepare(
        "INSERT INTO tests (id, model, groups, interval_s, humidity, manufacturer, number, "
        "operator, type, date, station, file, started, started_from, ended, running, samples, "
        "verdict) VALUES (?, 'QM-X', 8, 10, '60', ?, ?, ?, ?, '2026-12-01', ?, '', ?, 'clock', ?, "
        "0, ?, ?) RETURNING key",
        &error);
    auto channel = db->Prepare("INSERT INTO channels VALUES (?, ?, ?, ?, ?)", &error);
    if (!test || !channel)
        std::abort();
    const char* types[] = {"Kettle", "Motor", "Heater", "Adapter", "Lamp"};
    const char* makers[] = {"Acme", "Brand", "Cosmo", "Delta"};
    for (int i = 0; i < 10000; ++i) {
        const std::string day = std::to_string(10 + i % 18);
        const std::string started =
            "2026-11-" + day + "T" + std::to_string(10 + i % 10) + ":00:00+01:00";
        test->Bind(0, std::string_view(platform::NewUuid()));
        test->Bind(1, std::string_view(makers[i % 4]));
        test->Bind(2, std::string_view("N-" + std::to_string(i)));
        test->Bind(3, std::string_view(i % 3 ? "Li" : "Wang"));
        test->Bind(4, std::string_view(types[i % 5]));
        test->Bind(5, std::string_view("bench-" + std::to_string(i % 12)));
        test->Bind(6, std::string_view(started));
        test->Bind(7, std::string_view(started));
        test->Bind(8, 3600);
        // A third each passed, failed and had no rise test.
        if (i % 3 == 2)
            test->BindNull(9);
        else
            test->Bind(9, std::string_view(i % 3 ? "fail" : "pass"));
        if (!test->Exec(&error) || !test->Next())
            std::abort();
        const std::int64_t key = test->Int(0);
        for (int c = 0; c < kMaxChannels; ++c) {
            channel->Bind(0, key);
            channel->Bind(1, c + 1);
            channel->Bind(2, std::string_view("CH" + std::to_string(c + 1)));
            channel->Bind(3, c < 16 ? 1 : 0);
            if (c < 16)
                channel->Bind(4, c);
            else
                channel->BindNull(4);
            if (!channel->Exec(&error))
                std::abort();
        }
    }
    test.reset();
    channel.reset();
    if (!db->Commit(&error))
        std::abort();
}

void BM_ArchiveOfTenThousandTests(benchmark::State& state) {
    const std::string path = TempPath("qmx-bench-archive.sqlite");
    MakeTenThousandTests(path);
    double listMs = 0, rowsMs = 0, searchMs = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        std::string error;
        StoreFault fault;
        auto t0 = Clock::now();
        auto store = CTestStore::Open("sqlite:" + path, &error, &fault);
        std::vector<CStoredTest> tests;
        if (!store || !store->List(&tests, &error))
            std::abort();
        auto t1 = Clock::now();
        const std::vector<CArchiveRow> rows = ArchiveRows(tests, {"recording", "Pass", "Fail"});
        auto t2 = Clock::now();
        shown = FilterArchive(rows, "kettle bench-3").size();
        auto t3 = Clock::now();
        listMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        rowsMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        searchMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["list_ms"] = listMs / n;
    state.counters["rows_ms"] = rowsMs / n;
    state.counters["search_ms"] = searchMs / n;
    state.counters["shown"] = static_cast<double>(shown);
    RemoveStore(path);
}
BENCHMARK(BM_ArchiveOfTenThousandTests)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
