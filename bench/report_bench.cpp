// The printed report of a full recording (65,530 samples) written as PDF: the table over its
// 1,311 pages of rows with 8 and with 64 shown channels, and the chart page. Besides the whole
// job, the slowest page is reported: Cancel in the progress window takes effect after the page in
// hand. Both are written by the program's own PDF output, as qmx-cli writes them. For the ratio,
// the table's *Before benchmarks draw it the way it was drawn before (a text shaped and drawn on
// its own background per cell, the rules of every row one by one, through the toolkit's PDF
// engine), and the chart's *Before ones draw the same page through the toolkit's engine, as the
// window still prints to a printer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/reading_text.h"
#include "chart/report.h"
#include "chart/scale.h"
#include "platform/core/reslib.h"
#include "platform/pdf/pdf_writer.h"
#include "platform/ui/print.h"
#include "resources/resource.h"

namespace {

// The table page as it was drawn before: every shown channel squeezed onto one page, each cell
// text through TextOut, each rule its own line. Kept only to measure against.
namespace before {

// Each rule of the old table is issued as its own move and line call.
void Line(CDC& dc, int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

// A negative height asks GDI for that character height rather than the cell height; every
// old-table font is bold fixed-pitch Courier New.
void Font(CFont& font, int height) {
    font.CreateFont(-height, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
}

// Page 1 holds samples 1 to 45, and each page p after it holds 50p − 54 to 50p − 5. With the full
// recording's last index of 65,529, this gives (65,529 + 54) / 50 = 1,311 pages.
int PageCount(int lastIndex) { return lastIndex <= 45 ? 1 : (lastIndex + 54) / 50; }

// Draws page `page` of `pageCount`: the footer text, a header row with each shown channel's name,
// then the page's sample rows, each with its index, elapsed time and one reading per shown
// channel.
void TablePage(CDC& dc, const CRect& rectDraw, int page, int pageCount,
               const CRecordingStore& store) {
    const CReportGeometry g = ReportGeometry(rectDraw);
    CFont text, table;
    Font(text, g.boxH / 68);
    Font(table, g.boxH / 90);
    CPen frame(PS_SOLID, 2, RGB(0, 0, 0));
    dc.SelectObject(&frame);
    dc.SelectObject(&text);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(255, 255, 255));
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    dc.TextOut(g.M + g.boxW / 2, g.K + Units(3, g.S),
               FormatResString(IDS_PRINT_FOOTER, page, pageCount));
    std::vector<int> channels, lineX;
    for (int c = 0; c < kMaxChannels; ++c)
        if (store.m_channelShown[c])
            channels.push_back(c);
    const int k = static_cast<int>(channels.size());
    // Above seven shown channels the columns share a fixed part of the box width; at seven or
    // fewer each column keeps a fixed width. The two agree at eight, since 0.85714287 / 8 =
    // 0.10714286, so columns only narrow from nine channels on.
    const float colW = k > 7 ? static_cast<float>(g.boxW) * 0.85714287f / static_cast<float>(k)
                             : static_cast<float>(g.boxW) * 0.10714286f;
    const float rowH = static_cast<float>(g.boxH) * 0.02f;
    // The first page's table starts five units lower than on the other pages, the same shift the
    // reading title gets below.
    const int top = page == 1 ? g.L + Units(6, g.S) : g.L + Units(1, g.S);
    for (int j = 0; j < k; ++j)
        lineX.push_back(g.M + TruncToPixel(static_cast<float>(j) * colW + 14.0f * g.V));
    // Each row top is truncated from the unrounded product, so pixel rounding does not add up down
    // the page.
    auto rowTop = [&](int row) { return top + TruncToPixel(static_cast<float>(row) * rowH); };
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(g.N - Units(5, g.V), page == 1 ? g.L + Units(5.1f, g.S) : g.L + Units(0.1f, g.S),
               LoadResString(IDS_COL_READING));
    const int indexLine = g.M + Units(5, g.V), textDown = Units(0.1f, g.S);
    Line(dc, g.M, rowTop(0), g.N, rowTop(0));
    Line(dc, g.M, rowTop(1), g.N, rowTop(1));
    for (int x : {g.M, indexLine, g.N})
        Line(dc, x, rowTop(0), x, rowTop(1));
    dc.SelectObject(&table);
    dc.TextOut(g.M + Units(1, g.V), rowTop(0) + textDown, LoadResString(IDS_COL_INDEX));
    dc.TextOut(g.M + Units(8, g.V), rowTop(0) + textDown, LoadResString(IDS_COL_TIME));
    for (int j = 0; j < k; ++j) {
        dc.TextOut(lineX[AsIndex(j)], rowTop(0) + textDown,
                   store.m_channelName[channels[AsIndex(j)]]);
        dc.SelectObject(&frame);
        Line(dc, lineX[AsIndex(j)], rowTop(0), lineX[AsIndex(j)], rowTop(1));
        dc.SelectObject(&table);
    }
    // Page 2 covers samples 46 to 95. On the last page of the full recording, 65,496 to 65,545 is
    // clamped by the store's last index to 65,529.
    const int first = page == 1 ? 1 : 50 * page - 54;
    const int last = std::min(store.m_lastIndex, page == 1 ? 45 : 50 * page - 5);
    // Row 0 is the header, so sample rows begin at 1, and row ends one past the last drawn row,
    // where the closing rule goes.
    int row = 1;
    for (int i = first; i <= last; ++i, ++row) {
        const int y0 = rowTop(row), y1 = rowTop(row + 1);
        dc.SelectObject(&frame);
        Line(dc, g.M, y0, g.N, y0);
        for (int x : {g.M, indexLine, g.N})
            Line(dc, x, y0, x, y1);
        for (int x : lineX)
            Line(dc, x, y0, x, y1);
        dc.SelectObject(&table);
        dc.TextOut(g.M + Units(2, g.V), y0 + textDown, std::to_string(i));
        dc.TextOut(g.M + Units(6, g.V), y0 + textDown, FormatElapsed(store.m_sampleTime[i]));
        for (int j = 0; j < k; ++j)
            dc.TextOut(lineX[AsIndex(j)], y0 + textDown,
                       ReadingText(store.Reading(channels[AsIndex(j)], i)));
    }
    dc.SelectObject(&frame);
    Line(dc, g.M, rowTop(row), g.N, rowTop(row));
    text.DeleteObject();
    table.DeleteObject();
}

} // namespace before

// One shared full recording: every channel used and named, sample times a second apart, readings
// on slow sine swings. Which channels are shown is set per benchmark through Show.
struct FullRecording {
    std::unique_ptr<CRecordingStore> store = std::make_unique<CRecordingStore>();
    std::unique_ptr<platform::CResourceLibrary> library;

    FullRecording() {
        // Loads the English resource texts from the benchmark's build directory and makes them
        // current, so the footer and column titles resolve.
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
                store->Reading(c, k) = 40.0f + static_cast<float>(c) * 0.5f +
                                       25.0f * std::sin(static_cast<float>(k) * 0.0004f +
                                                        static_cast<float>(c) * 0.3f);
        }
        store->m_instrumentType = "QM-X";
        // Colour printing, the header and the channel marks are all switched on for every report
        // written here.
        store->m_colorPrint = store->m_printHeader = store->m_printChannelMark = 1;
    }
    // Shows the first `channels` channels and hides the rest. This changes the shared store, so
    // each run sets its own count before timing.
    void Show(int channels) {
        for (int c = 0; c < kMaxChannels; ++c)
            store->m_channelShown[c] = c < channels;
    }
};

// Built on first use, so filling 64 × 65,530 readings happens in the first WritePdf call but
// before its timed loop.
FullRecording& Recording() {
    static FullRecording recording;
    return recording;
}

// Writes the whole report once per iteration to one temporary PDF. It reports the page count, the
// slowest single page and the file size. `table` picks the table pages over the chart page;
// `asBefore` picks the toolkit engine and, for the table, the old page drawing.
void WritePdf(benchmark::State& st, bool table, int channels, bool asBefore = false) {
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
        // The old table keeps its own fifty-row paging; the current report asks ReportPageCount
        // for the count on an A4 page.
        const int count = asBefore && table ? before::PageCount(r.store->m_lastIndex)
                                            : ReportPageCount(state, *r.store,
                                                              platform::PdfPageRect(PaperSize::A4));
        info.SetMaxPage(static_cast<UINT>(count));
        platform::PrintCallbacks callbacks;
        // Times each page separately; slowest keeps the longest page seen in any iteration, not
        // only the last.
        callbacks.page = [&](CDC* dc, CPrintInfo* page) {
            const auto start = std::chrono::steady_clock::now();
            if (asBefore && table)
                before::TablePage(*dc, page->m_rectDraw, static_cast<int>(page->m_nCurPage), count,
                                  *r.store);
            else
                PrintReportPage(*dc, page->m_rectDraw, static_cast<int>(page->m_nCurPage),
                                static_cast<int>(page->GetMaxPage()), state, *r.store);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            slowest = std::max(slowest, took.count());
        };
        // The *Before runs go through the toolkit's PrintToPdf and the others through the
        // program's own WritePdf; the chart page is drawn by PrintReportPage in both.
        if (!(asBefore ? platform::PrintToPdf(path, PaperSize::A4, info, callbacks)
                       : platform::WritePdf(path, PaperSize::A4, info, callbacks)))
            st.SkipWithError("the PDF could not be written");
        // Read back after printing, so the counter reports the page count the print run ended
        // with.
        pages = static_cast<int>(info.GetMaxPage());
    }
    st.counters["pages"] = pages;
    st.counters["slowest_page_ms"] = slowest * 1000.0;
    // Measured from the last iteration's file, before it is removed.
    st.counters["pdf_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

void BM_ReportTable8(benchmark::State& st) { WritePdf(st, true, 8); }
void BM_ReportTable8Before(benchmark::State& st) { WritePdf(st, true, 8, true); }
void BM_ReportTable64(benchmark::State& st) { WritePdf(st, true, 64); }
void BM_ReportTable64Before(benchmark::State& st) { WritePdf(st, true, 64, true); }
void BM_ReportChart8(benchmark::State& st) { WritePdf(st, false, 8); }
void BM_ReportChart64(benchmark::State& st) { WritePdf(st, false, 64); }
void BM_ReportChart8Before(benchmark::State& st) { WritePdf(st, false, 8, true); }
void BM_ReportChart64Before(benchmark::State& st) { WritePdf(st, false, 64, true); }

// The table reports run a single iteration, timed in seconds on wall time; the chart reports below
// run three iterations in milliseconds.
BENCHMARK(BM_ReportTable8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReportTable8Before)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReportTable64)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReportTable64Before)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReportChart8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportChart64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportChart8Before)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportChart64Before)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
