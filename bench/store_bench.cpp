// The live path at full capacity: a sample through the mailbox into the store, 64 channels,
// 65,530 samples; and zeroing the whole store as every reset does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "acquisition/mailbox.h"
#include "acquisition/store.h"

// Each round pushes a whole recording through the mailbox one sample at a time: publish, take
// straight back, then copy into the next store slot, so the timing covers both the handoff and the
// store writes.
static void BM_FillStoreThroughMailbox(benchmark::State& state) {
    auto store = std::make_unique<CRecordingStore>();
    CSampleMailbox box;
    float values[kMaxChannels];
    for (int c = 0; c < kMaxChannels; ++c)
        values[c] = 20.0f + static_cast<float>(c);
    for (auto _ : state) {
        // Resetting to 0 makes the pre-increment below write slots 1 through kMaxSamples - 1, so
        // with 65,530 samples the last slot written is 65,529.
        store->m_lastIndex = 0;
        for (int k = 1; k < kMaxSamples; ++k) {
            box.Publish(k * 10, values);
            std::int32_t time;
            float taken[kMaxChannels];
            box.Take(time, taken);
            const int index = ++store->m_lastIndex;
            store->m_sampleTime[index] = time;
            for (int c = 0; c < kMaxChannels; ++c)
                store->Reading(c, index) = taken[c];
        }
        benchmark::DoNotOptimize(store->m_reading);
    }
    // Items are the kMaxSamples - 1 samples each round moves, because slot 0 is never written.
    state.SetItemsProcessed(state.iterations() * (kMaxSamples - 1));
}
BENCHMARK(BM_FillStoreThroughMailbox)->Unit(benchmark::kMillisecond);

static void BM_ZeroWholeStore(benchmark::State& state) {
    auto store = std::make_unique<CRecordingStore>();
    for (auto _ : state) {
        std::memset(store->m_sampleTime.data(), 0, store->m_sampleTime.Bytes());
        std::memset(store->m_reading.data(), 0, store->m_reading.Bytes());
        benchmark::DoNotOptimize(store->m_reading);
    }
    // The byte rate counts only the reading array, not the sample-time bytes also cleared each
    // round.
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(store->m_reading.Bytes()));
}
BENCHMARK(BM_ZeroWholeStore)->Unit(benchmark::kMillisecond);
