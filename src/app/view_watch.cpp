// Watching a test that records at another station: the view shows it as a recording made here
// (chart following, channel list on the newest readings, table growing), read from the store
// by a follower thread, with nothing here that could start, pause or stop it.
#include <algorithm>
#include <filesystem>

#include "app/document.h"
#include "app/lab_overview_dlg.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "chart/cursor.h"
#include "chart/scale.h"
#include "platform/core/afxstrings.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"
#include "rise/rise_tracker.h"
#include "store/test_watch.h"
#include "store/watch_poller.h"

namespace {

// Well within two sample intervals of the shortest interval (1 s).
constexpr int kFollowPollMs = 250;
constexpr UINT kWatchShowMs = 250;

// The watched test's samples, channels and header, read-only as an opened file is: Start and
// Stop ask for no file loaded.
void TakeWatchedRecording(CRecordingStore& s, CRecordingStore& loaded) {
    s.m_sampleTime.swap(loaded.m_sampleTime);
    s.m_reading.swap(loaded.m_reading);
    s.m_lastIndex = loaded.m_lastIndex;
    for (int c = 0; c < kMaxChannels; ++c) {
        s.m_channelName[c] = loaded.m_channelName[c];
        s.m_channelUsed[c] = s.m_channelShown[c] = loaded.m_channelUsed[c];
    }
    s.m_humidity = loaded.m_humidity;
    s.m_manufacturer = loaded.m_manufacturer;
    s.m_instrumentNumber = loaded.m_instrumentNumber;
    s.m_operatorName = loaded.m_operatorName;
    s.m_instrumentType = loaded.m_instrumentType;
    s.m_testDate = loaded.m_testDate;
    s.m_fileLoaded = 1;
    s.m_fileSaved = 0;
    s.m_filePath[0] = '\0';
}

} // namespace

std::string LabStoreUrl() {
    CStoreTarget target;
    std::string ignored; // a URL of no kind known is told when a recording starts
    if (!ResolveStoreTarget(ReadStoreSettings().url, &target, &ignored))
        return DefaultStoreUrl();
    return LabStoreUrlOf(target);
}

void CQMXView::OnLabOverview() {
    CLabOverviewDlg dlg(LabStoreUrl());
    if (dlg.DoModal() != IDOK || dlg.m_chosenId.empty())
        return;
    if (auto* document = dynamic_cast<CQMXDoc*>(GetDocument()))
        document->WatchTest(LabStoreUrl(), dlg.m_chosenId);
}

bool CQMXView::WatchTest(const std::string& url, const std::string& id) {
    std::string error;
    StoreFault fault = StoreFault::kNone;
    std::unique_ptr<CTestWatch> watch = CTestWatch::Open(url, &error, &fault);
    // Read into a store of its own: a test that cannot be read leaves the view as it was.
    auto loaded = std::make_unique<CRecordingStore>();
    int model = 0;
    bool running = false;
    std::optional<CRecordedTest> test;
    std::string station;
    if (!watch || !watch->Start(id, *loaded, &model, &running, &error, &test, &station)) {
        AfxMessageBox(AfxFormatStrings(IDS_WATCH_CANNOT, {error}), MB_ICONERROR);
        return false;
    }
    watch.reset();

    TakeWatchedRecording(*m_store, *loaded);
    AfterRecordingLoaded(); // ends a watch before this one
    SetRecordedTest(std::move(test));
    TrackWatchedRiseTest();
    ShowAsRecording();
    if (CDocument* document = GetDocument()) {
        document->SetTitle(
            AfxFormatStrings(IDS_WATCHING_TITLE, {station, m_store->m_instrumentType}).c_str());
    }
    m_watchStation = station;
    m_watchEnded = !running;
    m_watchAwayShown.clear();
    if (running) {
        m_follower = std::make_unique<CTestFollower>(url, id, kFollowPollMs);
        SetTimer(kWatchTimer, kWatchShowMs);
    }
    m_watching = true;
    FollowRiseTest();
    ShowRecordingPane();
    return true;
}

// The rise test followed here as at the station: rises, readings over a limit, steady state.
void CQMXView::TrackWatchedRiseTest() {
    const CRecordingStore& s = *m_store;
    if (!m_test || m_test->setup.Empty() || !CheckSetup(m_test->setup, s.m_channelUsed).empty())
        return;
    m_tracker = std::make_unique<CRiseTracker>(m_test->setup);
    for (const CRiseEvent& e : m_test->events)
        if (!IsDerivedEvent(e.kind))
            m_tracker->AddEvent(e);
    // What happened before the watch began is shown, not rung.
    m_tracker->Advance(s);
    m_test->events = m_tracker->Events();
    m_lists->SetRiseColumn(m_test->setup.ambient != 0);
}

// As Start does: chart following the newest sample, the list made again with the newest
// column, fitted to its readings.
void CQMXView::ShowAsRecording() {
    Invalidate();
    PrepareLoadedRecording();
    m_lists->SetNewestColumn(true);
    m_chart.m_followNewest = 1;
    m_chart.m_cursorOnNewest = 1;
    FillDataTable();
    RefreshReadings();
    m_lists->RefreshNewest();
    BuildChannelList();
    RedrawChart();
}

void CQMXView::StopWatching() {
    if (m_watching)
        for (bool& over : m_channelList.m_overLimit)
            over = false;
    KillTimer(kWatchTimer);
    m_follower.reset();
    m_watching = false;
    m_watchEnded = false;
    m_watchStation.clear();
}

void CQMXView::OnWatchPoll() {
    if (!m_follower)
        return;
    const std::string away = m_follower->Away();
    if (away != m_watchAwayShown) {
        m_watchAwayShown = away;
        ShowStatus(away.empty() ? AfxLoadString(AFX_IDS_IDLEMESSAGE)
                                : AfxFormatStrings(IDS_WATCH_AWAY, {away}));
    }
    const bool ended = m_follower->Ended(); // before the count: its samples are all published
    const int published = std::min(m_follower->Published(), kMaxSamples - 1);
    CRecordingStore& s = *m_store;
    if (published > s.m_lastIndex) {
        const CRecordingStore& from = m_follower->Recording();
        for (int k = s.m_lastIndex + 1; k <= published; ++k) {
            s.m_sampleTime[k] = from.m_sampleTime[k];
            for (int c = 0; c < kMaxChannels; ++c)
                s.Reading(c, k) = from.Reading(c, k);
            s.m_lastIndex = k;
            AppendDataRow();
        }
        m_lists->RefreshNewest();
        if (FollowNewestSample(m_chart, s))
            m_timeScroll.SetScrollPos(
                ScrollPosition(m_chart, m_chart.m_timeOffset, s.m_sampleTime[s.m_lastIndex]), TRUE);
        if (m_chart.m_cursorOnNewest)
            SettleCursor(m_chart, s);
        RefreshReadings();
        FollowRiseTest(); // a watcher never stops the test: what it asks is not done here
        if (m_chart.m_tableOnly == 0)
            RedrawChart();
    }
    if (ended && published >= s.m_lastIndex) {
        KillTimer(kWatchTimer);
        m_follower.reset();
        m_watchEnded = true;
    }
    ShowRecordingPane();
}
