// The data table at full capacity: 65,530 samples of 64 shown channels. Filling the table, and
// scrolling to the newest row and drawing a screen of rows, on the offscreen platform.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "acquisition/store.h"
#include "config/config.h"
#include "platform/core/reslib.h"
#include "platform/testing/testing.h"
#include "platform/ui/framework.h"
#include "platform/ui/winapp.h"
#include "table/channel_list_handlers.h"

namespace {

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A full store in a window with the data table, as the view has them.
struct FullTable {
    FullTable() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        platform::EnsureGuiApplication();
        store = std::make_unique<CRecordingStore>();
        for (int k = 0; k < kMaxSamples; ++k) {
            store->m_sampleTime[k] = k * 10;
            for (int c = 0; c < kMaxChannels; ++c)
                store->Reading(c, k) = 20.0f + static_cast<float>((k + c) % 500) * 0.1f;
        }
        for (int c = 0; c < kMaxChannels; ++c) {
            store->m_channelName[c] = "CH" + std::to_string(c + 1);
            store->m_channelUsed[c] = store->m_channelShown[c] = 1;
        }
        store->m_lastIndex = kMaxSamples - 1;
        SetGroupCount(kMaxGroups);
        platform::test::CreateTestWindow(host, 1600, 900);
        dataList.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 1600, 900), &host, 1001);
        handlers = std::make_unique<CChannelListHandlers>(CChannelListHandlers::Bind(
            *store, channelList, dataList, shift, shift, texts, edit, pending, width, [] {},
            [] { return true; }));
    }
    std::unique_ptr<CRecordingStore> store;
    CWnd host;
    CChannelListCtrl channelList;
    CListCtrl dataList;
    float shift[kMaxChannels] = {};
    std::string texts[kMaxChannels];
    CCellEdit* edit = nullptr;
    int pending = 0, width = 1600;
    std::unique_ptr<CChannelListHandlers> handlers;
};

FullTable& Table() {
    static FullTable table;
    return table;
}

} // namespace

static void BM_FillDataTableFull(benchmark::State& state) {
    FullTable& t = Table();
    long before = ResidentBytes();
    for (auto _ : state) {
        t.handlers->FillDataTable();
        benchmark::DoNotOptimize(t.dataList.GetItemCount());
    }
    platform::test::DrawListNow(t.dataList);
    state.counters["rows"] = t.dataList.GetItemCount();
    state.counters["columns"] = t.dataList.GetColumnCount();
    state.counters["MB_beyond_store"] = static_cast<double>(ResidentBytes() - before) / 1e6;
}
BENCHMARK(BM_FillDataTableFull)->Unit(benchmark::kMillisecond);

// Each round jumps between the first and the newest row, so every draw is of rows not shown
// before.
static void BM_ScrollToLastRowAndDraw(benchmark::State& state) {
    FullTable& t = Table();
    t.handlers->FillDataTable();
    bool last = true;
    int cells = 0;
    for (auto _ : state) {
        t.dataList.EnsureVisible(last ? kMaxSamples - 1 : 0, FALSE);
        cells = platform::test::DrawListNow(t.dataList);
        last = !last;
    }
    state.counters["rows_per_page"] = t.dataList.GetCountPerPage();
    state.counters["cells_drawn"] = cells;
}
BENCHMARK(BM_ScrollToLastRowAndDraw)->Unit(benchmark::kMillisecond);

// A live sample: one more row, scrolled into view and drawn.
static void BM_AppendRowAndDraw(benchmark::State& state) {
    FullTable& t = Table();
    t.store->m_lastIndex = kMaxSamples - 1001;
    t.handlers->FillDataTable();
    for (auto _ : state) {
        if (t.store->m_lastIndex == kMaxSamples - 1) {
            state.PauseTiming();
            t.store->m_lastIndex = kMaxSamples - 1001;
            t.handlers->FillDataTable();
            state.ResumeTiming();
        }
        ++t.store->m_lastIndex;
        t.handlers->AppendDataRow();
        platform::test::DrawListNow(t.dataList);
    }
    t.store->m_lastIndex = kMaxSamples - 1;
}
BENCHMARK(BM_AppendRowAndDraw)->Unit(benchmark::kMillisecond);
