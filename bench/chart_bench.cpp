// The chart at full capacity: 64 shown channels of 65,530 samples in a 1250 × 880 chart window,
// the whole recording in view. RedrawChart reduces each pixel column; the reference draws
// every segment through the same device context. Both run in the same program, side by side.
// The per-column path reduces channels on a helper thread beside the drawing thread and keeps
// the curves while the samples and the window stay as they are: the redraw of a cursor move
// uses them, the first drawing and the one after a new sample reduce again. All three are
// measured.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "chart/chart_draw.h"
#include "chart/cursor.h"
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

// The cursor moves between two samples at every redraw; the samples stay as they are.
void BM_RedrawChart(benchmark::State& state) {
    FullChart& chart = Chart();
    const int x[2] = {chart.state.m_chartRect.left + 400, chart.state.m_chartRect.left + 800};
    int turn = 0;
    for (auto _ : state) {
        PlaceCursor(chart.state, *chart.store, x[turn ^= 1]);
        RedrawChart(chart.window, 1250, 880, chart.state, *chart.store, CurveDrawing::PerColumn);
    }
    state.SetItemsProcessed(state.iterations() * kMaxChannels * kMaxSamples);
}

// Every redraw as the first: a reading written anew, as any change of the samples is.
void BM_RedrawChartFirst(benchmark::State& state) {
    FullChart& chart = Chart();
    for (auto _ : state) {
        chart.store->Reading(0, 0) = chart.store->Reading(0, 0);
        RedrawChart(chart.window, 1250, 880, chart.state, *chart.store, CurveDrawing::PerColumn);
    }
    state.SetItemsProcessed(state.iterations() * kMaxChannels * kMaxSamples);
}

// The newest sample arrives after a redraw without it (that redraw is not timed).
void BM_RedrawChartAppended(benchmark::State& state) {
    FullChart& chart = Chart();
    CRecordingStore& store = *chart.store;
    const int newest = kMaxSamples - 1;
    for (auto _ : state) {
        state.PauseTiming();
        store.m_lastIndex = newest - 1;
        RedrawChart(chart.window, 1250, 880, chart.state, store, CurveDrawing::PerColumn);
        state.ResumeTiming();
        store.m_lastIndex = newest;
        store.m_sampleTime[newest] = newest;
        for (int c = 0; c < kMaxChannels; ++c)
            store.Reading(c, newest) = store.Reading(c, newest);
        RedrawChart(chart.window, 1250, 880, chart.state, store, CurveDrawing::PerColumn);
    }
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
BENCHMARK(BM_RedrawChartFirst)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RedrawChartAppended)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RedrawChartEverySegment)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
