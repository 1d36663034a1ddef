// Watching a lab at full capacity: ten running tests of 64 channels and 65,430 samples each in a
// SQLite store, half of them under a rise setup. A poll of the overview and of a follower reads
// only what is new, so its cost stays that of a few indexed rows, not of the recordings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "full_store.h"
#include "store/test_store.h"
#include "store/test_watch.h"

namespace {

constexpr int kTests = 10;
constexpr int kRoom = 100;                // samples each test may still grow by
constexpr std::int64_t kNow = 1797159600; // the overview's wall clock: no station is silent

std::string WatchUrl() {
    const char* dir = std::getenv("TMPDIR");
    return "sqlite:" + std::string(dir && *dir ? dir : "/tmp") + "/qmx-bench-watch.sqlite";
}

struct Lab {
    std::unique_ptr<CTestStore> station;
    std::unique_ptr<CRecordingStore> rec;
    std::vector<std::string> ids;
};

// The store made once for every benchmark of this file.
Lab& TheLab() {
    static Lab lab = [] {
        Lab l;
        const std::string path = WatchUrl().substr(7);
        for (const char* end : {"", "-wal", "-shm"})
            std::filesystem::remove(path + end);
        std::string error;
        StoreFault fault;
        l.station = CTestStore::Open(WatchUrl(), &error, &fault);
        if (!l.station)
            std::abort();
        l.rec = std::make_unique<CRecordingStore>();
        const CRecordingStore& full = FullStore();
        for (int c = 0; c < kMaxChannels; ++c) {
            l.rec->m_channelUsed[c] = 1;
            l.rec->m_channelName[c] = full.m_channelName[c];
        }
        std::copy(full.m_sampleTime.data(), full.m_sampleTime.data() + kMaxSamples,
                  l.rec->m_sampleTime.data());
        std::copy(full.m_reading.data(), full.m_reading.data() + kMaxChannels * kMaxSamples,
                  l.rec->m_reading.data());
        l.rec->m_lastIndex = kMaxSamples - 1 - kRoom;
        for (int t = 0; t < kTests; ++t) {
            CTestOrigin origin;
            origin.station = "bench-" + std::to_string(t);
            origin.started = "2026-12-13T10:00:00+00:00";
            origin.startedFromClock = true;
            origin.intervalSeconds = 10;
            if (t % 2 == 0) {
                CRecordedTest test;
                test.setup.ambient = ChannelBit(0);
                test.setup.maxTemp[5] = 250.0;
                ParseSteadyRule("2/60", &test.setup.rule, &error);
                origin.test = test;
            }
            std::string id;
            if (!l.station->BeginTest(*l.rec, kModelQMX, origin, &id, &error))
                std::abort();
            l.ids.push_back(id);
        }
        return l;
    }();
    return lab;
}

std::unique_ptr<CTestWatch> OpenWatch() {
    std::string error;
    StoreFault fault;
    auto watch = CTestWatch::Open(WatchUrl(), &error, &fault);
    if (!watch)
        std::abort();
    return watch;
}

// The overview's poll, every test already read once (its first sight reads a test whole).
void BM_OverviewPoll(benchmark::State& state) {
    TheLab();
    auto watch = OpenWatch();
    std::vector<CRunningTest> rows;
    std::string error;
    if (!watch->Running(kNow, &rows, &error) || rows.size() != kTests)
        std::abort();
    for (auto _ : state) {
        if (!watch->Running(kNow, &rows, &error))
            std::abort();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["tests"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_OverviewPoll)->Unit(benchmark::kMillisecond);

// The first poll of an overview opened on the lab: each test under a rise setup read whole.
void BM_OverviewFirstPoll(benchmark::State& state) {
    TheLab();
    std::vector<CRunningTest> rows;
    std::string error;
    for (auto _ : state) {
        auto watch = OpenWatch();
        if (!watch->Running(kNow, &rows, &error))
            std::abort();
    }
}
BENCHMARK(BM_OverviewFirstPoll)->Unit(benchmark::kMillisecond)->Iterations(3);

// A follower's poll of one test while a sample arrives at every station between polls.
void BM_FollowPollWithNewSamples(benchmark::State& state) {
    Lab& lab = TheLab();
    auto watch = OpenWatch();
    auto seen = std::make_unique<CRecordingStore>();
    int model = 0;
    bool running = false;
    std::string error;
    if (!watch->Start(lab.ids[1], *seen, &model, &running, &error))
        std::abort();
    for (auto _ : state) {
        state.PauseTiming();
        if (lab.rec->m_lastIndex < kMaxSamples - 1) {
            ++lab.rec->m_lastIndex;
            for (const std::string& id : lab.ids)
                if (!lab.station->AddSamples(id, *lab.rec, lab.rec->m_lastIndex,
                                             lab.rec->m_lastIndex, &error))
                    std::abort();
        }
        state.ResumeTiming();
        int added = 0;
        bool ended = false;
        if (!watch->More(lab.ids[1], *seen, &added, &ended, &error))
            std::abort();
        benchmark::DoNotOptimize(added);
    }
}
BENCHMARK(BM_FollowPollWithNewSamples)->Unit(benchmark::kMillisecond)->Iterations(kRoom);

} // namespace
