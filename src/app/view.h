// The main view: the form of template 101, the hub every command and notification reaches, and
// the owner of the recording store and of the chart's state.
#pragma once

#include <memory>
#include <string>

#include "acquisition/recording_control.h"
#include "acquisition/store.h"
#include "chart/chart_state.h"
#include "platform/ui/framework.h"
#include "table/channel_list_handlers.h"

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
    void RecordingFileChosen() { m_autoSave.FileChosen(m_store->m_filePath); }
    // File New, File Open or an import replaced the store: auto-save must not write it over
    // the earlier recording's file.
    void StoreReplaced() {
        m_autoSave.StoreReplaced();
        m_chart.m_cursorPlaced = 0; // its sample belonged to the store that went
        m_chart.m_cursorOnNewest = 0;
        m_chart.m_followNewest = 1;
    }

    // The whole recording into path (Save, a replaced store); the framework's file-error
    // message and false when it cannot be written.
    bool WriteRecordingFile(const std::string& path);
    // What File Open does after a recording file was read into the store.
    void AfterRecordingLoaded();
    // The store is about to be replaced (File New, File Open, an import) while a recording,
    // paused or just ended, has a file: every sample it took is written there first. False,
    // after the framework's file-error message, when that fails; the samples then stay.
    bool KeepRecordingBeforeReplace();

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
    // The smallest client size of the form; the window does not shrink below it.
    static constexpr int kMinFormWidth = 900;
    static constexpr int kMinFormHeight = 480;
    // The view's own part of emptying the store.
    void ResetDisplay();
    // The cursor line by mouse: drawn at the point, erased at its old place.
    void MoveCursorByMouse(UINT flags, CPoint point, bool buttonDown);
    // The channel list's readings and the cursor time text of the cursor sample.
    void ShowCursorSample();
    // Timers 2 and 3.
    void OnLiveUpdate();
    // One sample from the mailbox into the store, the data table and the chart.
    LiveUpdateResult TakeLiveSample();
    void OnAutoSaveClock();

    // After an import replaced the recording: fits, data table, chart.
    void ShowImportedRecording();

    CChartState m_chart;
    std::unique_ptr<CRecordingStore> m_store;
    std::unique_ptr<CChannelListHandlers> m_lists;
    CAutoSave m_autoSave;
};
