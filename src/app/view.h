// The main view: the form of template 101, the hub every command and notification reaches, and
// the owner of the recording store and of the chart's state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/recording_control.h"
#include "acquisition/store.h"
#include "chart/chart_state.h"
#include "chart/report_summary.h"
#include "config/config.h"
#include "files/background_save.h"
#include "files/recovery.h"
#include "platform/ui/framework.h"
#include "rise/rise_setup.h"
#include "store/archive_list.h"
#include "store/live_writer.h"
#include "table/channel_list_handlers.h"

// A path the store keeps whole (m_filePath), and no pipe or device, which would block the
// program or never end. Else a message and false.
bool UsableRecordingPath(const std::string& path);

class CTestFollower;

// The store the lab overview reads.
std::string LabStoreUrl();

class CQMXView : public CFormView {
protected:
    CQMXView();
    DECLARE_DYNCREATE(CQMXView)

public:
    ~CQMXView() override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnInitialUpdate() override;

    CRecordingStore& Store() { return *m_store; }
    CChartState& Chart() { return m_chart; }
    // Timer 3's count towards the next auto-save period.
    CAutoSaveClock& AutoSaveClock() { return m_autoSave.Clock(); }

    // Places and shows the form's controls for the client size and the display mode.
    void LayoutControls();
    // Draws the whole chart into the chart window through a memory bitmap.
    void RedrawChart();
    // The fits, with the spin positions and the unit label they set.
    void FitTimeScale();
    void FitTemperatureScale();
    // The three scale fields, their spins and the unit label show the scales in force.
    void ShowScaleFields();
    // Cursor time, current values and their readouts from the sample at or after t.
    void MoveCursorToSample(int t);

    // The channel list and the data table.
    void BuildChannelList();
    void RefreshReadings();
    void FillDataTable();
    // One more row in the data table for the newest sample, scrolled into view when the last
    // row was in view; a live row of
    // a QM-1 or QM-2 shows that model's rule.
    void AppendDataRow(bool live = false);

    // Start's Save As or a Save gave the recording its file: auto-save may write there.
    void RecordingFileChosen();
    // File New, File Open or an import replaced the store: auto-save must not write it over
    // the earlier recording's file.
    void StoreReplaced();

    // The whole recording into path (Save, a replaced store); the framework's file-error
    // message and false when it cannot be written.
    bool WriteRecordingFile(const std::string& path);
    // What File Open does after a recording file was read into the store.
    void AfterRecordingLoaded();
    // The rise test the recording on screen was made under (setup and events): every write of
    // the recording carries it, so opening and saving a file never loses it. None after File
    // New, an import or Start.
    void SetRecordedTest(std::optional<CRecordedTest> test) { m_test = std::move(test); }
    const CRecordedTest* RecordedTest() const { return m_test ? &*m_test : nullptr; }
    // The store is about to be replaced (File New, File Open, an import, Start). A recording,
    // paused or just ended, that has a file is written there first; one without a file is
    // offered a Save As. When a write fails the user chooses: another file, discard, or back.
    // False: the command is abandoned and the samples stay.
    bool KeepRecordingBeforeReplace();
    // Start-up: each copy of a recording without a file that an earlier run left in the
    // recovery folder is offered: open it, delete it, or keep it for later.
    void OfferRecoveryCopies();
    // The running test id of the store at url shown as if it recorded here, read-only, its
    // samples following as they arrive; until the store is replaced. False after a message
    // when it cannot be read.
    bool WatchTest(const std::string& url, const std::string& id);
    bool Watching() const { return m_watching; }
    // The close box, Alt+F4 or File Exit: asks before a recording under way is stopped, or
    // one without a file is lost, and writes it while a window can still tell of a failure.
    // False: the program stays open (and a recording goes on).
    bool MayClose();

    CScrollBar m_timeScroll;
    CSpinButtonCtrl m_tempDivSpin;
    CSpinButtonCtrl m_timeDivSpin;
    CSpinButtonCtrl m_tempBottomSpin;
    CListCtrl m_dataList;
    CChannelListCtrl m_channelList;
    CCellEdit* m_cellEdit = nullptr; // the channel list's active editor
    std::string m_cursorTimeText;
    std::string m_readingText[kMaxChannels];
    int m_listRefillPending = 0;

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnViewTable();
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;
    void OnShowAll();
    void OnApply();
    void OnChangeTempBottom();
    void OnChangeTempDiv();
    void OnChangeTimeDiv();
    void OnDeltaPosTimeDiv(NMHDR* hdr, LRESULT* result);
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    // Keys of the chart once it has the focus: Left/Right step the cursor a sample, Home/End
    // put it on the first/newest one, PageUp/PageDown page the time window.
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    // Over the chart the wheel scrolls time a division a notch; with Ctrl it zooms the time
    // scale about the pointer.
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnFitTime();
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnTimer(UINT_PTR id) override;
    void OnFitTemp();
    void OnSystemSettings();
    void OnFileExportXls();
    void OnFileOpenXls();
    void OnFileSave();
    void OnFileImportUdisk();
    void OnStart();
    void OnResume();
    void OnPause();
    void OnStop();
    void OnUpdateStart(CCmdUI* cmdUI);
    void OnUpdateFileCommands(CCmdUI* cmdUI);
    void OnUpdateResume(CCmdUI* cmdUI);
    void OnUpdatePause(CCmdUI* cmdUI);
    void OnUpdateStop(CCmdUI* cmdUI);
    void OnReportHeader();
    void OnTestSetup();
    void OnRecordNote();
    void OnUpdateRecordNote(CCmdUI* cmdUI);
    void OnViewEvents();
    void OnUpdateViewEvents(CCmdUI* cmdUI);
    // File > Test Archive: the tests of the store; one opened replaces the recording on screen
    // as File Open does (view_store.cpp).
    void OnFileArchive();
    void OnLabOverview();
    void OnViewRises();
    void OnUpdateViewRises(CCmdUI* cmdUI);
    // The chart draws rises while the toggle is on and the test names an ambient.
    bool RisesDrawn() const;
    void FillRiseRows();
    // The live rise test: begun at Start from the saved setup, followed at every sample, told
    // of pauses and outages; true when it asks the recording to stop (steady, and the minutes
    // after).
    void BeginRiseTest();
    bool FollowRiseTest();
    // The chart's limit lines and event marks from the recording's test.
    void SyncChartTest();
    // The tip of the event mark under the pointer (view coordinates), or none.
    void ShowMarkTip(CPoint point);
    void NoteRiseEvent(RiseEventKind kind, const std::string& text = "");
    void OnClickChannelList(NMHDR* hdr, LRESULT* result);
    void OnEndLabelEditChannelList(NMHDR* hdr, LRESULT* result);
    void OnItemChangedChannelList(NMHDR* hdr, LRESULT* result);
    void OnBeginLabelEditChannelList(NMHDR* hdr, LRESULT* result);
    void OnDblClkChannelList(NMHDR* hdr, LRESULT* result);

    // The printed report (chart/report.h) through the framework's print commands.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;

    DECLARE_MESSAGE_MAP()

private:
    // How long Start, Resume and a replaced store wait for the sampling thread to leave the link.
    static constexpr int kLinkWaitMs = 3000;
    // Armed by every paint, so the chart is drawn once the form and its controls have painted.
    static constexpr UINT_PTR kRedrawTimer = 1;
    // The live update, armed by Start and Resume and then by itself, one shot each time.
    static constexpr UINT_PTR kLiveTimer = 2;
    // The auto-save clock, one tick a second.
    static constexpr UINT_PTR kAutoSaveTimer = 3;
    static constexpr UINT kAutoSaveTickMs = 1000;
    // The smallest client size of the form; the window does not shrink below it.
    static constexpr int kMinFormWidth = 900;
    static constexpr int kMinFormHeight = 480;
    // The view's own part of emptying the store.
    void ResetDisplay();
    // Watching (view_watch.cpp): new samples from the follower into the store and the display.
    static constexpr UINT_PTR kWatchTimer = 6;
    void OnWatchPoll();
    void StopWatching();
    void TrackWatchedRiseTest();
    void ShowAsRecording();
    // The cursor line by mouse: drawn at the point, erased at its old place.
    void MoveCursorByMouse(UINT flags, CPoint point, bool buttonDown);
    // The channel list's readings and the cursor time text of the cursor sample.
    void ShowCursorSample();
    // A time scroll request (SB_ code) as the scroll bar sends it; false when it changed nothing.
    bool ScrollTime(UINT code, int thumbPos);
    // The cursor placed on sample index (kept within the recording); the window pages to it.
    void PutCursorOnSample(int index);
    // Ctrl+wheel: the time scale a step finer (steps > 0) or coarser about view x.
    void ZoomTimeAbout(int x, int steps);
    // A recording begun by Start is running or paused (not ended, not replaced).
    bool RecordingUnderWay() const;
    // Timers 2 and 3.
    void OnLiveUpdate();
    // One sample from the mailbox into the store, the data table and the chart.
    LiveUpdateResult TakeLiveSample();
    void OnAutoSaveClock();

    // Auto-save's write of the live recording to its file, on a worker: a failure is told once
    // (status bar and a notice, no box) and tried again at the next period; the write that
    // works after it is told too.
    void AutoSaveNow();
    // What a write of auto-save that has ended came to, told as above.
    void TakeAutoSaveResult();
    // Waits for a write of auto-save under way, before a write of the recording of its own.
    void FinishAutoSave();
    // A recording without a file is kept in its copy in the recovery folder: at Start, at each
    // auto-save period, at its end, and as the program ends (a signal included). On a worker,
    // or at once (now) where no sample can wait on it.
    void SaveRecoveryCopy(bool now);
    // The text of the status bar's message pane.
    void ShowStatus(const std::string& text);
    // A notice that leaves a standing limit alarm in view, before it.
    void ShowNotice(const std::string& text);
    // The status bar's recording pane: state, elapsed time, sample count and file of the
    // recording on screen; written only when its text changes.
    void ShowRecordingPane();
    // Start's steps (view_record.cpp).
    void FollowFromStart();
    void OfferRecordingFile();
    void WriteFromStart(const platform::LocalTime& startedAt);
    // The samples of a recording without a file are saved where the user chooses. False when
    // the user went back instead.
    bool SaveRecordingWithoutFile();
    // The recording into path; when that fails, the user chooses another file (tried in turn),
    // to discard it, or to go back. True once it is written or discarded.
    bool WriteOrOfferWaysOut(std::string path);
    // A sample the thread handed over that the live update has not taken yet.
    void TakeWaitingSample();
    // A recording read from a file (File Open or an import): the group count from its used
    // channels, both scales fitted.
    void ShowTakenRecording();
    void PrepareLoadedRecording();
    // After an import of path replaced the recording: shown as a recording file of that name
    // opened (title, the name Save and Save As propose, group count, fits, lists, chart).
    void ShowImportedRecording(const std::string& path);

    CChartState m_chart;
    std::unique_ptr<CRecordingStore> m_store;
    std::unique_ptr<CChannelListHandlers> m_lists;
    CAutoSave m_autoSave;
    CBackgroundSave m_saver;
    std::optional<CRecordedTest> m_test;
    // View > Rises over Ambient, and the rises it draws (the store's layout, made at each draw).
    bool m_showRises = false;
    std::vector<float> m_riseRows;
    std::optional<CSummaryPage> m_printSummary; // the report's last page, while printing
    // The rise test of the recording under way, from Test setup (view_rise.cpp).
    std::unique_ptr<CRiseTracker> m_tracker;
    bool m_riseRecovering = false;
    // The store of tests: each recording begun by Start goes in as it runs, on the writer's
    // thread (view_store.cpp).
    void BeginStoreRecording(const platform::LocalTime& startedAt);
    void EndStoreRecording();
    void TakeStoreNotices();
    void ShowServerWaiting();
    void OpenArchivedTest(CTestStore& store, const CArchiveRow& row);
    std::unique_ptr<CLiveStoreWriter> m_storeWriter;
    CStoreSettings m_storeSettings;        // what m_storeWriter was made with
    std::int64_t m_serverWaitingShown = 0; // the count the message pane shows, 0: none
    bool m_storeRecording = false;         // the writer has the recording on screen under way
    // The status pane's word on the latest limit crossed, while a channel is over a limit: a
    // routine notice goes after it instead of hiding it.
    std::string m_riseAlarm;
    CRecoveryCopy m_copy; // of the recording on screen, while it has no file of the user's
    // A recording begun by Start is on screen (running, paused or ended); cleared when the
    // store is replaced.
    bool m_liveRecording = false;
    std::int64_t m_recordingStartedAt = 0; // the clock's seconds at sample 0
    std::string m_recordingFile;           // the file chosen for it, empty for none
    std::string m_recordingPaneText;
    int m_wheelRest = 0;          // a fine wheel's turn short of a notch, kept for the next one
    bool m_recoveryShown = false; // the message pane says the instrument does not answer
    // A test of the store watched (WatchTest); the follower goes once it has ended.
    std::unique_ptr<CTestFollower> m_follower;
    bool m_watching = false;
    bool m_watchEnded = false;
    std::string m_watchStation;
    std::string m_watchAwayShown;
};
