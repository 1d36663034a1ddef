// The rise test at full capacity (64 used channels, 65,530 samples): the summary of a whole
// recording (target: 50 ms), and the live rule's cost per sample while recording (target: at
// most 1 % of one core at one sample a second, that is 10 ms a sample).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "acquisition/store.h"
#include "rise/rise_tracker.h"

namespace {

// The worst case for the rule: every channel but the last is steady at once, the last keeps
// rising, so each sample is checked through all 62 steady channels before the rule fails; an
// ambient with a little noise; each fifth reading 0.1 higher, as a real heat run flickers.
const CRecordingStore& FullStore() {
    static const std::unique_ptr<CRecordingStore> store = [] {
        auto s = std::make_unique<CRecordingStore>();
        for (int c = 0; c < kMaxChannels; ++c) {
            s->m_channelUsed[c] = 1;
            s->m_channelName[c] = "CH" + std::to_string(c + 1);
        }
        s->m_lastIndex = kMaxSamples - 1;
        for (int k = 0; k < kMaxSamples; ++k) {
            s->m_sampleTime[k] = k;
            s->Reading(0, k) = 20.0f + static_cast<float>(k % 3) / 10.0f;
            for (int c = 1; c < kMaxChannels - 1; ++c)
                s->Reading(c, k) = 40.0f + static_cast<float>(c) + ((k + c) % 5 == 0 ? 0.1f : 0.0f);
            s->Reading(kMaxChannels - 1, k) = 20.0f + static_cast<float>(k) / 100.0f;
        }
        return s;
    }();
    return *store;
}

CRiseSetup Setup(bool readings) {
    CRiseSetup setup;
    setup.ambient = 0b1;
    for (int c = 1; c < kMaxChannels; ++c) {
        setup.maxTemp[c] = 100.0;
        setup.maxRise[c] = 75.0;
    }
    setup.rule = readings ? CSteadyRule{CSteadyRule::kReadings, 2.0, 0, 3, 1800, true}
                          : CSteadyRule{CSteadyRule::kChange, 2.0, 3600, 0, 0, false};
    return setup;
}

// Arg 0: change of at most 2 K over 60 min; 1: three readings 30 min apart.
void BM_RiseSummaryFull(benchmark::State& state) {
    const CRecordingStore& store = FullStore();
    const CRiseSetup setup = Setup(state.range(0) != 0);
    for (auto _ : state) {
        const CRiseSummary summary = Summarise(store, setup, {});
        benchmark::DoNotOptimize(summary.steadyAt);
        if (summary.steadyAt)
            state.SkipWithError("the worst case must never be steady");
    }
    state.SetItemsProcessed(state.iterations() * kMaxChannels * kMaxSamples);
}
BENCHMARK(BM_RiseSummaryFull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One new sample of a live recording near the store's end: what the live rule costs each
// interval. Per sample, not per second: at one sample a second, 10 ms would be 1 % of a core.
void BM_RiseLiveSample(benchmark::State& state) {
    constexpr int kFrom = kMaxSamples - 5000;
    auto store = std::make_unique<CRecordingStore>();
    const CRecordingStore& full = FullStore();
    std::copy(full.m_sampleTime.data(), full.m_sampleTime.data() + kMaxSamples,
              store->m_sampleTime.data());
    std::copy(full.m_reading.data(), full.m_reading.data() + kMaxChannels * kMaxSamples,
              store->m_reading.data());
    for (int c = 0; c < kMaxChannels; ++c)
        store->m_channelUsed[c] = 1;
    const CRiseSetup setup = Setup(state.range(0) != 0);
    std::unique_ptr<CRiseTracker> tracker;
    auto restart = [&] {
        tracker = std::make_unique<CRiseTracker>(setup);
        store->m_lastIndex = kFrom;
        tracker->Advance(*store);
    };
    restart();
    for (auto _ : state) {
        if (store->m_lastIndex == kMaxSamples - 1) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        ++store->m_lastIndex;
        tracker->Advance(*store);
        benchmark::DoNotOptimize(tracker->SteadyAt());
    }
    // The processor time of one sample as a share of the one second between samples, in
    // percent of one core (target: at most 1): a rate over CPU time, inverted.
    state.counters["core_pct_at_1s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RiseLiveSample)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
