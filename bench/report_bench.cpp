// The printed report of a full recording (65,530 samples) written as PDF: the table over its
// 1,311 pages with 8 and with 64 shown channels, and the chart page. Besides the whole job, the
// slowest page is reported: Cancel in the progress window takes effect after the page in hand.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "chart/report.h"
#include "chart/scale.h"
#include "platform/core/reslib.h"
#include "platform/ui/print.h"

namespace {

struct FullRecording {
    std::unique_ptr<CRecordingStore> store = std::make_unique<CRecordingStore>();
    std::unique_ptr<platform::CResourceLibrary> library;

    FullRecording() {
        library = platform::CResourceLibrary::Load(QMX_BENCH_BIN_DIR "/QMXEnRes.so", nullptr);
        platform::AfxSetResourceHandle(library.get());
        for (int k = 0; k < kMaxSamples; ++k)
            store->m_sampleTime[k] = k;
        store->m_lastIndex = kMaxSamples - 1;
        for (int c = 0; c < kMaxChannels; ++c) {
            store->m_channelUsed[c] = 1;
            store->m_channelName[c] = "CH" + std::to_string(c + 1);
            store->m_channelColor[c] = RGB(60 + 3 * c, 255 - 3 * c, (40 * c) & 0xFF);
            for (int k = 0; k < kMaxSamples; ++k)
                store->Reading(c, k) = 40.0f + c * 0.5f + 25.0f * std::sin(k * 0.0004f + c * 0.3f);
        }
        store->m_instrumentType = "QM-X";
        store->m_colorPrint = store->m_printHeader = store->m_printChannelMark = 1;
    }
    void Show(int channels) {
        for (int c = 0; c < kMaxChannels; ++c)
            store->m_channelShown[c] = c < channels;
    }
};

FullRecording& Recording() {
    static FullRecording recording;
    return recording;
}

void WritePdf(benchmark::State& st, bool table, int channels) {
    FullRecording& r = Recording();
    r.Show(channels);
    CChartState state;
    state.m_tableOnly = table;
    FitTimeScale(state, *r.store);
    FitTemperatureScale(state, *r.store);
    const std::string path =
        (std::filesystem::temp_directory_path() / "qmx-report-bench.pdf").string();
    double slowest = 0.0;
    int pages = 0;
    for (auto _ : st) {
        CPrintInfo info;
        info.SetMaxPage(static_cast<UINT>(ReportPageCount(state, *r.store)));
        platform::PrintCallbacks callbacks;
        callbacks.page = [&](CDC* dc, CPrintInfo* page) {
            const auto start = std::chrono::steady_clock::now();
            PrintReportPage(*dc, page->m_rectDraw, static_cast<int>(page->m_nCurPage),
                            static_cast<int>(page->GetMaxPage()), state, *r.store);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            slowest = std::max(slowest, took.count());
        };
        if (!platform::PrintToPdf(path, PaperSize::A4, info, callbacks))
            st.SkipWithError("the PDF could not be written");
        pages = static_cast<int>(info.GetMaxPage());
    }
    st.counters["pages"] = pages;
    st.counters["slowest_page_ms"] = slowest * 1000.0;
    st.counters["pdf_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

void BM_ReportTable8(benchmark::State& st) { WritePdf(st, true, 8); }
void BM_ReportTable64(benchmark::State& st) { WritePdf(st, true, 64); }
void BM_ReportChart8(benchmark::State& st) { WritePdf(st, false, 8); }

BENCHMARK(BM_ReportTable8)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ReportTable64)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ReportChart8)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
