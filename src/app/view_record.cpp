// The recording commands: Start, Pause, Resume and Stop, the live update and auto-save clock
// they arm, the recording pane, and when each command is enabled.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "acquisition/mailbox.h"
#include "acquisition/reading_text.h"
#include "acquisition/recording_start.h"
#include "acquisition/sampling_thread.h"
#include "app/document.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "chart/cursor.h"
#include "link/instrument_link.h"
#include "platform/core/clock.h"
#include "resources/resource.h"

namespace {

constexpr UINT kLiveFirstDelayMs = 50;
constexpr UINT kLiveDelayMs = 100;

// The instrument opened and Start's sample taken, or the reason shown.
bool TakeStartSample(const std::string& comPort, float values[kMaxChannels]) {
    CWaitCursor wait;
    StartResult result = OpenInstrument(g_instrument, ResolvePortDevice(comPort));
    if (result == kStartOk)
        result = TakeFirstSample(g_instrument, values);
    if (result != kStartOk) {
        AfxMessageBox(StartFailureText(result, comPort, g_instrument), MB_ICONERROR);
        return false;
    }
    return true;
}

} // namespace

void CQMXView::OnStart() {
    // A recording that reached its length leaves its thread to finish one last read; the link
    // is used here only once that thread is gone.
    if (!StopSamplingThread(kLinkWaitMs))
        return;
    // An earlier recording that ended with auto-save off has not been written yet.
    if (!KeepRecordingBeforeReplace())
        return;
    CRecordingStore& s = *m_store;
    float values[kMaxChannels] = {};
    if (!TakeStartSample(s.m_comPort, values))
        return;
    const std::int64_t sampleZeroAt = platform::Clock().Seconds();
    const platform::LocalTime startedAt = GetLocalTime();
    BeginLiveRecording(s, values);
    m_lists->SetNoSamples(false);
    m_lists->SetNewestColumn(true);
    BeginRiseTest(); // the opened file's test is not this recording's
    FollowFromStart();
    m_autoSave.RecordingStarted();
    m_liveRecording = true;
    m_recordingStartedAt = sampleZeroAt;
    m_recordingFile.clear();
    OfferRecordingFile();
    WriteFromStart(startedAt);

    // The columns follow the channels this recording uses; row 0 is Start's sample.
    FillDataTable();
    AppendDataRow();
    RefreshReadings();
    m_lists->RefreshNewest();
    BuildChannelList(); // with the newest column
    g_sampleMailbox.ClearFull();
    const bool started = StartSamplingThread(g_instrument, sampleZeroAt);
    ShowRecordingPane();
    if (!started)
        return;
    SetTimer(kLiveTimer, kLiveFirstDelayMs);
    SetTimer(kAutoSaveTimer, kAutoSaveTickMs);
}

// The new recording is watched from its start: the window at time 0, following, and the
// channel list on the newest sample until the user places the cursor.
void CQMXView::FollowFromStart() {
    m_chart.m_timeOffset = 0;
    m_timeScroll.SetScrollPos(0, TRUE);
    m_chart.m_followNewest = 1;
    m_chart.m_cursorPlaced = 0;
    m_chart.m_cursorOnNewest = 1;
}

// Choosing a file makes it this recording's (the document tells the view). Until then the
// recording has none: the title says so, and an export proposes no earlier test's name.
// The dialog offers a new name, the date and time of the start.
void CQMXView::OfferRecordingFile() {
    m_store->m_filePath[0] = '\0';
    if (auto* document = dynamic_cast<CQMXDoc*>(GetDocument())) {
        const platform::LocalTime now = GetLocalTime();
        char name[64];
        std::snprintf(name, sizeof name, "%04d-%02d-%02d %02d-%02d-%02d.qmx", now.year, now.month,
                      now.day, now.hour, now.minute, now.second);
        document->SaveNewRecordingAs(name);
    }
}

// The file holds the recording from sample 0 on: a kill before the first auto-save leaves
// a whole recording, not an empty file.
// On the worker: the sampling thread starts at once, whatever the disk. A write of the
// earlier recording still under way ends first, so that this one is not skipped.
void CQMXView::WriteFromStart(const platform::LocalTime& startedAt) {
    FinishAutoSave();
    if (m_autoSave.HasFile()) {
        AutoSaveNow();
    } else if (m_copy.Begin(startedAt)) {
        SaveRecoveryCopy(false);
        ShowNotice(AfxFormatStrings(IDS_RECOVERY_STATUS, {m_copy.Path()}));
    }
    BeginStoreRecording(startedAt);
}

void CQMXView::OnPause() {
    if (!RecordingUnderWay() || g_samplingPaused != 0)
        return;
    PauseSampling(); // an exchange under way is cut short: the link is free for what follows
    KillTimer(kLiveTimer);
    NoteRiseEvent(RiseEventKind::kPaused);
    ShowRecordingPane();
}

void CQMXView::OnResume() {
    if (!RecordingUnderWay() || g_samplingPaused == 0)
        return;
    // Pause cut the thread's exchange short; it leaves the link within one sleep step.
    if (!WaitForSamplingLinkIdle(kLinkWaitMs)) {
        AfxMessageBox(LoadResString(IDS_LINK_BUSY), MB_ICONERROR);
        return;
    }
    CRecordingStore& s = *m_store;
    {
        CWaitCursor wait;
        StartResult result = OpenInstrument(g_instrument, ResolvePortDevice(s.m_comPort));
        // The settings may have changed during the pause: the instrument must still fit them.
        if (result == kStartOk)
            result = CheckInstrument(g_instrument);
        if (result != kStartOk) {
            AfxMessageBox(StartFailureText(result, s.m_comPort, g_instrument), MB_ICONERROR);
            return;
        }
        if (g_instrumentType != kModelQMX) {
            SetUsedChannelMask(s.m_channelUsed);
            g_instrument.SetChannelMask(static_cast<std::uint16_t>(g_channelMask.load()));
        }
    }
    ResumeSampling();
    NoteRiseEvent(RiseEventKind::kResumed);
    SetTimer(kLiveTimer, kLiveFirstDelayMs);
    ShowRecordingPane();
}

void CQMXView::OnStop() {
    // Ends as reaching the length does: the thread is told to stop (an exchange under way is
    // cut short) and ends at its next check, which the next Start waits for. A sample it
    // already handed over is kept, and the file gets every sample now rather than at the next
    // tick of auto-save.
    KillTimer(kLiveTimer);
    StopSampling();
    if (g_sampleMailbox.IsFull())
        TakeLiveSample();
    FollowRiseTest();
    EndStoreRecording();
    const bool hasFile = m_autoSave.WritesOnClose(*m_store);
    m_autoSave.RecordingEnded();
    if (hasFile)
        WriteRecordingFile(m_autoSave.Path()); // a failure keeps the file for closing to retry
    else if (m_autoSave.WithoutFile())
        SaveRecoveryCopy(true);
    ShowRecordingPane();
}

LiveUpdateResult CQMXView::TakeLiveSample() {
    CRecordingStore& s = *m_store;
    const LiveUpdateResult update = LiveUpdate(s);
    if (!update.sampleAdded)
        return update;
    if (m_storeRecording)
        m_storeWriter->Add(s, s.m_lastIndex);
    AppendDataRow(true);
    m_lists->RefreshNewest();
    if (FollowNewestSample(m_chart, s))
        m_timeScroll.SetScrollPos(
            ScrollPosition(m_chart, m_chart.m_timeOffset, s.m_sampleTime[s.m_lastIndex]), TRUE);
    if (m_chart.m_tableOnly != 0 && m_chart.m_cursorOnNewest) {
        SettleCursor(m_chart, s); // no drawing settles it
        ShowCursorSample();
    } else if (g_instrumentType == kModelQMX)
        RefreshReadings();
    if (m_chart.m_tableOnly == 0)
        RedrawChart();
    return update;
}

void CQMXView::OnLiveUpdate() {
    KillTimer(kLiveTimer);
    const LiveUpdateResult update = TakeLiveSample();
    if (FollowRiseTest()) {
        OnStop(); // steady: the test has what it was run for
        return;
    }
    if (update.lengthReached || update.storeFull)
        EndStoreRecording();
    if ((update.lengthReached || update.storeFull) && !m_autoSave.Ended()) {
        m_autoSave.RecordingEnded();
        // Whole, once its last sample is in; after a write still under way, since no later
        // period writes the copy of an ended recording.
        if (m_autoSave.WithoutFile())
            SaveRecoveryCopy(true);
    }
    if (!update.lengthReached)
        SetTimer(kLiveTimer, kLiveDelayMs);
    ShowRecordingPane(); // also the thread's recovery, seen within one tick
}

void CQMXView::OnAutoSaveClock() {
    TakeAutoSaveResult();
    TakeStoreNotices();
    // An ended recording's last write waits out a write still under way rather than be
    // skipped: no later period would write the samples it took since.
    const bool finalWriteWaits = m_autoSave.HasFile() && m_autoSave.Ended() && m_saver.Busy();
    if (!finalWriteWaits && m_autoSave.Tick(*m_store))
        AutoSaveNow();
    if (m_autoSave.TakeCopyDue())
        SaveRecoveryCopy(false);
    if (m_autoSave.TakeNoFileNotice())
        ShowNotice(m_copy.Active() ? AfxFormatStrings(IDS_RECOVERY_STATUS, {m_copy.Path()})
                                   : LoadResString(IDS_NO_FILE_STATUS));
    ShowRecordingPane(); // the elapsed time goes on while paused
}

void CQMXView::RecordingFileChosen() {
    m_autoSave.FileChosen(m_store->m_filePath);
    m_recordingFile = m_store->m_filePath;
    if (m_liveRecording && m_storeWriter)
        m_storeWriter->SetFile(m_recordingFile);
    ShowStatus(AfxLoadString(AFX_IDS_IDLEMESSAGE)); // "no file yet" is no longer true
    ShowRecordingPane();
}

void CQMXView::StoreReplaced() {
    // A paused recording ends with its store: left paused, its thread would go on holding the
    // link, and a Resume would add its samples to what replaced it.
    if (m_liveRecording && g_samplingRunning != 0)
        StopSampling();
    EndStoreRecording();
    m_autoSave.StoreReplaced();
    StopWatching();
    m_test.reset();
    m_tracker.reset();
    m_copy.Forget(); // one still there waits for the next start
    AfxHideNotice(); // an auto-save failure told of the recording that went
    // What the message pane told of the recording that went (no file, a failed auto-save)
    // goes with it.
    ShowStatus(AfxLoadString(AFX_IDS_IDLEMESSAGE));
    m_chart.m_cursorPlaced = 0; // its sample belonged to the store that went
    m_chart.m_cursorOnNewest = 0;
    m_chart.m_followNewest = 1;
    m_liveRecording = false;
    if (m_lists->NewestColumn()) {
        m_lists->SetNewestColumn(false);
        if (m_chart.m_layoutDone == 1)
            BuildChannelList();
    }
    ShowRecordingPane();
}

void CQMXView::ShowRecordingPane() {
    std::string text;
    if (m_watching) {
        const CRecordingStore& s = *m_store;
        const int newest = std::clamp(s.m_lastIndex, 0, kMaxSamples - 1);
        text = AfxFormatStrings(
            IDS_RECORDING_PANE,
            {LoadResString(m_watchEnded ? IDS_STATE_WATCH_ENDED : IDS_STATE_WATCHING),
             FormatElapsed(s.m_sampleTime[newest]), std::to_string(newest + 1), m_watchStation});
    } else if (!m_liveRecording) {
        text = LoadResString(ID_INDICATOR_RECORDING);
    } else {
        const CRecordingStore& s = *m_store;
        const int newest = std::clamp(s.m_lastIndex, 0, kMaxSamples - 1);
        const bool ended = g_samplingRunning == 0;
        const unsigned state = ended                  ? IDS_STATE_ENDED
                               : g_samplingPaused     ? IDS_STATE_PAUSED
                               : SamplingRecovering() ? IDS_STATE_RECOVERING
                                                      : IDS_STATE_RECORDING;
        // The message pane says it too while it lasts, rather than "Ready".
        const bool recovering = state == IDS_STATE_RECOVERING;
        if (recovering != m_recoveryShown) {
            m_recoveryShown = recovering;
            ShowStatus(recovering ? LoadResString(IDS_NO_ANSWER)
                                  : AfxLoadString(AFX_IDS_IDLEMESSAGE));
        }
        // Running, the time goes on between samples (paused time counts, as in the samples'
        // times); ended, it is the length recorded.
        std::int64_t elapsed = s.m_sampleTime[newest];
        if (!ended)
            elapsed = std::max(elapsed, platform::Clock().Seconds() - m_recordingStartedAt);
        const std::string file = m_recordingFile.empty()
                                     ? LoadResString(IDS_RECORDING_NO_FILE)
                                     : std::filesystem::path(m_recordingFile).filename().string();
        text = AfxFormatStrings(IDS_RECORDING_PANE,
                                {LoadResString(state),
                                 FormatElapsed(static_cast<int>(std::min<std::int64_t>(
                                     elapsed, std::numeric_limits<int>::max()))),
                                 std::to_string(newest + 1), file});
    }
    if (text == m_recordingPaneText)
        return;
    auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame());
    if (!frame)
        return;
    CStatusBar& bar = frame->m_wndStatusBar;
    for (int i = 0; i < bar.GetCount(); ++i)
        if (bar.GetItemID(i) == ID_INDICATOR_RECORDING && bar.SetPaneText(i, text))
            m_recordingPaneText = text;
}

// Enable rules.

void CQMXView::OnUpdateStart(CCmdUI* cmdUI) {
    cmdUI->Enable(g_samplingRunning == 0 && m_store->m_fileLoaded == 0);
}

void CQMXView::OnUpdateFileCommands(CCmdUI* cmdUI) {
    cmdUI->Enable(g_samplingRunning == 0 || g_samplingPaused != 0);
}

void CQMXView::OnUpdateStop(CCmdUI* cmdUI) {
    cmdUI->Enable(g_samplingRunning != 0 && m_store->m_fileLoaded == 0);
}

// Pause and Resume act on a recording under way only: with none they would open the port and
// arm the live update for nothing.
void CQMXView::OnUpdateResume(CCmdUI* cmdUI) {
    cmdUI->Enable(RecordingUnderWay() && g_samplingPaused != 0);
}

void CQMXView::OnUpdatePause(CCmdUI* cmdUI) {
    cmdUI->Enable(RecordingUnderWay() && g_samplingPaused == 0);
}

bool CQMXView::RecordingUnderWay() const {
    return m_liveRecording && g_samplingRunning != 0 && m_store->m_fileLoaded == 0;
}
