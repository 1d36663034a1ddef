// The chart at full capacity: 64 shown channels of 65,530 samples in a 1250 × 880 chart window,
// the whole recording in view. RedrawChart reduces each pixel column; the reference draws
// every segment through the same device context. Both run in the same program, side by side.
// The per-column path reduces channels on a helper thread beside the drawing thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "chart/chart_draw.h"
#include "chart/layout.h"
#include "chart/scale.h"
#include "config/config.h"

namespace {

struct FullChart {
    std::unique_ptr<CRecordingStore> store = std::make_unique<CRecordingStore>();
    CChartState state;
    CDC window;
    CBitmap backing;

    FullChart() {
        SetGroupCount(8);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> noise(-0.4f, 0.4f);
        for (int k = 0; k < kMaxSamples; ++k)
            store->m_sampleTime[k] = k; // one sample a second, 18 hours
        store->m_lastIndex = kMaxSamples - 1;
        for (int c = 0; c < kMaxChannels; ++c) {
            store->m_channelUsed[c] = store->m_channelShown[c] = 1;
            store->m_channelColor[c] = RGB(60 + 3 * c, 255 - 3 * c, (40 * c) & 0xFF);
            // Slow swings of a few tens of degrees with a little measuring noise.
            for (int k = 0; k < kMaxSamples; ++k)
                store->Reading(c, k) = 40.0f + static_cast<float>(c) * 0.5f +
                                       25.0f * std::sin(static_cast<float>(k) * 0.0004f +
                                                        static_cast<float>(c) * 0.3f) +
                                       noise(random);
        }
        // A 1250 × 880 chart window: the form of a 1602 × 902 client.
        state.m_chartRect = CRect(352, 0, 352 + 1250, 880);
        state.m_clientWidth = 1602;
        RecomputeUnits(state);
        FitTimeScale(state, *store);
        FitTemperatureScale(state, *store);
        EnsureLabelFont(state);
        window.CreateCompatibleDC(nullptr);
        backing.CreateBitmap(1250, 880);
        window.SelectObject(&backing);
    }
};

FullChart& Chart() {
    static FullChart chart;
    return chart;
}

void BM_RedrawChart(benchmark::State& state) {
    FullChart& chart = Chart();
    for (auto _ : state)
        RedrawChart(chart.window, 1250, 880, chart.state, *chart.store, CurveDrawing::PerColumn);
    state.SetItemsProcessed(state.iterations() * kMaxChannels * kMaxSamples);
}

void BM_RedrawChartEverySegment(benchmark::State& state) {
    FullChart& chart = Chart();
    for (auto _ : state)
        RedrawChart(chart.window, 1250, 880, chart.state, *chart.store, CurveDrawing::EverySegment);
    state.SetItemsProcessed(state.iterations() * kMaxChannels * kMaxSamples);
}

} // namespace

// Wall time decides; CPU time is the whole process's, so the helper thread's share counts too.
BENCHMARK(BM_RedrawChart)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->MinTime(0.5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RedrawChartEverySegment)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
