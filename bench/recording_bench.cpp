// The live update at full capacity through the shared recording control, and the reset that
// runs twice at start-up, now that it waits only for a thread that is alive.
#include <benchmark/benchmark.h>

#include <memory>

#include "acquisition/mailbox.h"
#include "acquisition/recording_control.h"
#include "acquisition/store.h"
#include "config/config.h"

static void BM_LiveUpdateFillsTheStore(benchmark::State& state) {
    auto store = std::make_unique<CRecordingStore>();
    store->m_recordHours = 1.0e9f;
    g_instrumentType = kModelQMX;
    float values[kMaxChannels];
    for (int c = 0; c < kMaxChannels; ++c)
        values[c] = 20.0f + static_cast<float>(c);
    for (auto _ : state) {
        store->m_lastIndex = 0;
        for (int k = 1; k < kMaxSamples; ++k) {
            g_sampleMailbox.Publish(k * 10, values);
            LiveUpdate(*store);
        }
        benchmark::DoNotOptimize(store->m_reading);
    }
    state.SetItemsProcessed(state.iterations() * (kMaxSamples - 1));
}
BENCHMARK(BM_LiveUpdateFillsTheStore)->Unit(benchmark::kMillisecond);

static void BM_ResetStoreWithoutThread(benchmark::State& state) {
    auto store = std::make_unique<CRecordingStore>();
    for (auto _ : state) {
        ResetStore(*store);
        benchmark::DoNotOptimize(store->m_reading);
    }
}
BENCHMARK(BM_ResetStoreWithoutThread)->Unit(benchmark::kMillisecond);
