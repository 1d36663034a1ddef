#include "app/view.h"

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
#include "app/report_header_dlg.h"
#include "app/settings_dlg.h"
#include "chart/chart_draw.h"
#include "chart/cursor.h"
#include "chart/layout.h"
#include "chart/report.h"
#include "chart/scale.h"
#include "config/config.h"
#include "files/recording_file.h"
#include "link/instrument_link.h"
#include "platform/core/clock.h"
#include "platform/ui/text_fit.h"
#include "resources/resource.h"
#include "store/watch_poller.h"

namespace {

// Armed by every paint, so the chart is drawn once the form and its controls have painted.
constexpr UINT_PTR kRedrawTimer = 1;
constexpr UINT kRedrawDelayMs = 10;
// The live update, armed by Start and Resume and then by itself, one shot each time.
constexpr UINT_PTR kLiveTimer = 2;
constexpr UINT kLiveFirstDelayMs = 50;
constexpr UINT kLiveDelayMs = 100;
// The auto-save clock, one tick a second.
constexpr UINT_PTR kAutoSaveTimer = 3;
constexpr UINT kAutoSaveTickMs = 1000;

// An up-down control takes its position as a 16-bit value.
int SpinValue(int value) { return static_cast<std::int16_t>(value); }

} // namespace

IMPLEMENT_DYNCREATE(CQMXView, CFormView)

BEGIN_MESSAGE_MAP(CQMXView, CFormView)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
    ON_COMMAND(ID_VIEW_TABLE, &CQMXView::OnViewTable)
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDC_SHOW_ALL, &CQMXView::OnShowAll)
    ON_BN_CLICKED(IDC_APPLY, &CQMXView::OnApply)
    ON_COMMAND(ID_FILE_EXPORT_XLS, &CQMXView::OnFileExportXls)
    ON_COMMAND(ID_FILE_OPEN_XLS, &CQMXView::OnFileOpenXls)
    ON_EN_CHANGE(IDC_TEMP_BOTTOM_EDIT, &CQMXView::OnChangeTempBottom)
    ON_EN_CHANGE(IDC_TEMP_DIV_EDIT, &CQMXView::OnChangeTempDiv)
    ON_EN_CHANGE(IDC_TIME_DIV_EDIT, &CQMXView::OnChangeTimeDiv)
    ON_NOTIFY(UDN_DELTAPOS, IDC_TIME_DIV_SPIN, &CQMXView::OnDeltaPosTimeDiv)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_WM_MOUSEWHEEL()
    ON_BN_CLICKED(IDC_FIT_TIME, &CQMXView::OnFitTime)
    ON_WM_HSCROLL()
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_FIT_TEMP, &CQMXView::OnFitTemp)
    ON_BN_CLICKED(IDC_FIT_TEMP2, &CQMXView::OnFitTemp)
    ON_COMMAND(ID_SYSTEM_SETTINGS, &CQMXView::OnSystemSettings)
    ON_COMMAND(ID_RECORD_START, &CQMXView::OnStart)
    ON_COMMAND(ID_RECORD_RESUME, &CQMXView::OnResume)
    ON_COMMAND(ID_RECORD_PAUSE, &CQMXView::OnPause)
    ON_COMMAND(ID_RECORD_STOP, &CQMXView::OnStop)
    ON_UPDATE_COMMAND_UI(ID_RECORD_START, &CQMXView::OnUpdateStart)
    ON_UPDATE_COMMAND_UI(ID_FILE_NEW, &CQMXView::OnUpdateFileCommands)
    ON_UPDATE_COMMAND_UI(ID_SYSTEM_SETTINGS, &CQMXView::OnUpdateFileCommands)
    ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, &CQMXView::OnUpdateFileCommands)
    // The imports replace the store too: with a running recording the thread's samples would
    // be appended to the imported data.
    ON_UPDATE_COMMAND_UI(ID_FILE_OPEN_XLS, &CQMXView::OnUpdateFileCommands)
    ON_UPDATE_COMMAND_UI(ID_FILE_IMPORT_UDISK, &CQMXView::OnUpdateFileCommands)
    // A recent file is opened as File Open opens one.
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CQMXView::OnUpdateFileCommands)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1 + 1, &CQMXView::OnUpdateFileCommands)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1 + 2, &CQMXView::OnUpdateFileCommands)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1 + 3, &CQMXView::OnUpdateFileCommands)
    ON_UPDATE_COMMAND_UI(ID_RECORD_RESUME, &CQMXView::OnUpdateResume)
    ON_UPDATE_COMMAND_UI(ID_RECORD_PAUSE, &CQMXView::OnUpdatePause)
    ON_UPDATE_COMMAND_UI(ID_RECORD_STOP, &CQMXView::OnUpdateStop)
    ON_COMMAND(ID_FILE_SAVE, &CQMXView::OnFileSave)
    ON_COMMAND(ID_REPORT_HEADER, &CQMXView::OnReportHeader)
    ON_COMMAND(ID_TEST_SETUP, &CQMXView::OnTestSetup)
    ON_COMMAND(ID_RECORD_NOTE, &CQMXView::OnRecordNote)
    ON_UPDATE_COMMAND_UI(ID_RECORD_NOTE, &CQMXView::OnUpdateRecordNote)
    ON_COMMAND(ID_VIEW_EVENTS, &CQMXView::OnViewEvents)
    ON_COMMAND(ID_FILE_ARCHIVE, &CQMXView::OnFileArchive)
    ON_UPDATE_COMMAND_UI(ID_VIEW_EVENTS, &CQMXView::OnUpdateViewEvents)
    ON_COMMAND(ID_VIEW_RISES, &CQMXView::OnViewRises)
    ON_UPDATE_COMMAND_UI(ID_VIEW_RISES, &CQMXView::OnUpdateViewRises)
    ON_COMMAND(ID_VIEW_LAB_OVERVIEW, &CQMXView::OnLabOverview)
    ON_NOTIFY(NM_CLICK, IDC_CHANNEL_LIST, &CQMXView::OnClickChannelList)
    ON_NOTIFY(LVN_ENDLABELEDIT, IDC_CHANNEL_LIST, &CQMXView::OnEndLabelEditChannelList)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_CHANNEL_LIST, &CQMXView::OnItemChangedChannelList)
    ON_NOTIFY(LVN_BEGINLABELEDIT, IDC_CHANNEL_LIST, &CQMXView::OnBeginLabelEditChannelList)
    ON_NOTIFY(NM_DBLCLK, IDC_CHANNEL_LIST, &CQMXView::OnDblClkChannelList)
    ON_COMMAND(ID_FILE_IMPORT_UDISK, &CQMXView::OnFileImportUdisk)
    ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
END_MESSAGE_MAP()

CQMXView::CQMXView() : CFormView(IDD_MAIN_FORM), m_store(std::make_unique<CRecordingStore>()) {
    m_cursorTimeText.clear();
    ResetStore(*m_store, [this] { ResetDisplay(); });
    m_lists = std::make_unique<CChannelListHandlers>(CChannelListHandlers::Bind(
        *m_store, m_channelList, m_dataList, m_chart.m_channelShift, m_chart.m_currentValues,
        m_readingText, m_cellEdit, m_listRefillPending, m_chart.m_clientWidth,
        [this] { RedrawChart(); }, [this] { return WriteConfig(*m_store); }));
    m_lists->SetNoSamples(true); // the store's reset above found no list yet
}

CQMXView::~CQMXView() {
    // Closed during a recording: its file gets every sample taken, not only those of the last
    // auto-save, including one the thread has handed over and the live update not yet taken.
    // A write that fails leaves that last complete file, and no window is left to tell.
    // The sampling thread may be inside an exchange or waiting for a silent instrument: it is
    // cut short and waited for, so it never outlives the port and the mailbox it uses.
    StopSamplingThread(900);
    if (m_storeRecording) {
        if (g_sampleMailbox.IsFull() && LiveUpdate(*m_store).sampleAdded)
            m_storeWriter->Add(*m_store, m_store->m_lastIndex);
        EndStoreRecording();
    }
    m_saver.Wait(); // an older copy must not land after the last one
    if (m_autoSave.WithoutFile() && m_copy.Active() && m_store->m_fileLoaded == 0) {
        // No file of the user's: the copy is all there is, found again at the next start.
        if (g_sampleMailbox.IsFull())
            LiveUpdate(*m_store);
        ::WriteRecordingFile(m_copy.Path(), *m_store, g_instrumentType, RecordedTest());
        m_copy.Forget();
        return;
    }
    if (!m_autoSave.WritesOnClose(*m_store))
        return;
    if (g_sampleMailbox.IsFull())
        LiveUpdate(*m_store);
    ::WriteRecordingFile(m_autoSave.Path(), *m_store, g_instrumentType, RecordedTest());
}

BOOL CQMXView::PreCreateWindow(CREATESTRUCT& cs) {
    cs.x = 0;
    cs.y = 0;
    cs.cx = GetSystemMetrics(SM_CXSCREEN);
    cs.cy = GetSystemMetrics(SM_CYSCREEN);
    return CFormView::PreCreateWindow(cs);
}

void CQMXView::DoDataExchange(CDataExchange* dx) {
    CFormView::DoDataExchange(dx);
    DDX_Control(dx, IDC_TIME_SCROLL, m_timeScroll);
    DDX_Control(dx, IDC_TEMP_DIV_SPIN, m_tempDivSpin);
    DDX_Control(dx, IDC_TIME_DIV_SPIN, m_timeDivSpin);
    DDX_Control(dx, IDC_TEMP_BOTTOM_SPIN, m_tempBottomSpin);
    DDX_Control(dx, IDC_DATA_LIST, m_dataList);
    DDX_Control(dx, IDC_CHANNEL_LIST, m_channelList);
    DDX_Text(dx, IDC_ELAPSED_TIME, m_cursorTimeText);
}

void CQMXView::OnInitialUpdate() {
    CFormView::OnInitialUpdate();
    GetParentFrame()->RecalcLayout();
    ResizeParentToFit();

    m_dataList.DeleteAllItems();

    // The fields hold every value a fit gives: the chart and its fields never disagree.
    m_tempBottomSpin.SetRange(kTempBottomFieldLow, kTempBottomFieldHigh);
    m_tempDivSpin.SetRange(kTempDivFieldLow, kTempDivFieldHigh);
    ShowScaleFields();
    m_timeScroll.SetScrollRange(0, kScrollRangeMax, TRUE);

    CRecordingStore& store = *m_store;
    if (store.m_fileLoaded) {
        PrepareLoadedRecording();
    } else {
        ResetStore(store, [this] { ResetDisplay(); });
    }
    ShowScaleFields();

    FillDataTable();
    // File New: the check boxes and readings follow the reset store (after File Open the
    // paint that lays out again rebuilds the list).
    if (m_chart.m_layoutDone == 1) {
        RefreshReadings();
        BuildChannelList();
    }
    UpdateData(FALSE);
}

void CQMXView::PrepareLoadedRecording() {
    m_lists->SetNoSamples(false);
    SyncChartTest(); // the fit is the curves': rises when they are drawn
    ::PrepareOpenedRecording(m_chart, *m_store);
    ShowScaleFields();
}

void CQMXView::ResetDisplay() {
    if (m_lists) {
        m_lists->SetNoSamples(true);
        m_lists->SetNewestColumn(false);
    }
    ResetChartScales(m_chart);
    m_chart.m_timeDivReady = 0;
    m_chart.m_tempDivReady = 0;
    m_chart.m_tempBottomReady = 0;
    // The fields show the scales reset; their first change notification is this rewrite, so a
    // value typed afterwards counts.
    ShowScaleFields();
    if (m_chart.m_tableOnly != 0) {
        m_chart.m_tableOnly = 0;
        // Back to the chart, as the table button would lay it out.
        if (m_chart.m_layoutDone == 1)
            LayoutControls();
    }
    m_cursorTimeText = FormatElapsed(0);
    // No sample yet: no cursor line, and the thumb back at the start with the time window.
    m_chart.m_cursorPlaced = 0;
    m_chart.m_cursorOnNewest = 0;
    m_chart.m_followNewest = 1;
    m_chart.m_cursorX = 0;
    m_chart.m_cursorTime = 0;
    m_timeScroll.SetScrollPos(0, TRUE);
}

HBRUSH CQMXView::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
    return CFormView::OnCtlColor(dc, control, ctlColor);
}

// Layout and drawing.

namespace {

// The width whose shares leave every control left of the chart room for its whole text: the
// channel list's headings and readings, the labels in either language, the buttons.
int PaneWidthNeeded(CWnd& form, CChannelListHandlers& lists) {
    int width = PaneWidthFor(IDC_CHANNEL_LIST, lists.ChannelListWidthNeeded());
    for (UINT id : {IDC_ELAPSED_LABEL, IDC_TIME_UNIT, IDC_FIT_TIME, IDC_TEMP_DIV_LABEL,
                    IDC_FIT_TEMP, IDC_TEMP_BOTTOM_LABEL, IDC_FIT_TEMP2, IDC_APPLY})
        width = std::max(width, PaneWidthFor(id, TextWidthNeeded(form.GetDlgItem(id))));
    return width;
}

} // namespace

void CQMXView::LayoutControls() {
    CRect client;
    GetClientRect(&client);
    const int cx = client.Width(), cy = client.Height();
    SetScrollSizes(MM_TEXT, CSize{cx, cy}); // the form never scrolls
    const int pane = PaneWidthNeeded(*this, *m_lists);
    ApplyLayout(m_chart, cx, cy, pane);
    for (const CControlPlace& place : LayoutControlTable(cx, cy, m_chart.m_tableOnly != 0, pane))
        if (CWnd* control = GetDlgItem(place.id)) {
            control->MoveWindow(place.rect, TRUE);
            control->ShowWindow(place.shown ? SW_SHOW : SW_HIDE);
        }
}

void CQMXView::OnPaint() {
    CPaintDC dc(this); // the form draws nothing itself
    if (m_chart.m_layoutDone != 1) {
        LayoutControls();
        m_chart.m_layoutDone = 1;
        FillDataTable();
        BuildChannelList();
        // Sized from the first layout and kept for the life of the view; later layouts
        // (after a file is opened) keep it.
        EnsureLabelFont(m_chart);
    }
    SetTimer(kRedrawTimer, kRedrawDelayMs);
}

void CQMXView::OnSize(UINT type, int cx, int cy) {
    CFormView::OnSize(type, cx, cy);
    // The form follows the window: the same proportional layout at the new size, once the first
    // paint has made it.
    if (m_chart.m_layoutDone != 1 || cx <= 0 || cy <= 0)
        return;
    LayoutControls();
    m_lists->SizeChannelColumns();
    // The labels keep their share of the chart: at the first size they would run past the edges
    // of a smaller window.
    m_chart.m_labelFont.DeleteObject();
    EnsureLabelFont(m_chart);
}

void CQMXView::OnGetMinMaxInfo(MINMAXINFO* info) {
    // Below this the scale controls' rows grow shorter than their text.
    info->ptMinTrackSize = {kMinFormWidth, kMinFormHeight};
}

void CQMXView::OnTimer(UINT_PTR id) {
    if (id == kLiveTimer) {
        OnLiveUpdate();
        return;
    }
    if (id == kAutoSaveTimer) {
        OnAutoSaveClock();
        return;
    }
    if (id == kWatchTimer) {
        OnWatchPoll();
        return;
    }
    if (id != kRedrawTimer)
        return;
    KillTimer(kRedrawTimer);
    if (m_chart.m_tableOnly == 0)
        RedrawChart();
    else if (m_listRefillPending)
        FillDataTable();
}

void CQMXView::RedrawChart() {
    CWnd* chart = GetDlgItem(IDC_CHART);
    if (!chart)
        return;
    CRect client;
    chart->GetClientRect(&client);
    SyncChartTest();
    CDC* dc = chart->GetDC();
    const bool drawn = ::RedrawChart(*dc, client.Width(), client.Height(), m_chart, *m_store);
    chart->ReleaseDC(dc);
    if (drawn)
        ShowCursorSample(); // the drawing found the sample under the cursor line
}

void CQMXView::OnViewTable() {
    m_chart.m_tableOnly = m_chart.m_tableOnly == 0 ? 1 : 0;
    LayoutControls(); // the repaint of the form that follows redraws the chart
    // The keys go where the rows or the time are: the table, or the chart's cursor keys.
    if (m_chart.m_tableOnly != 0)
        m_dataList.SetFocus();
    else if (CWnd* chart = GetDlgItem(IDC_CHART))
        chart->SetFocus();
}

void CQMXView::OnApply() {
    UpdateData(TRUE);
    ShowScaleFields(); // a refused value gives way to the one in force
    RedrawChart();
}

void CQMXView::OnShowAll() {
    const int n = kChannelsPerGroup * (g_instrumentType + 1);
    CRecordingStore& store = *m_store;
    int shown = 0, used = 0;
    for (int c = 0; c < n && c < kMaxChannels; ++c) {
        shown += store.m_channelShown[c] != 0;
        used += store.m_channelUsed[c] != 0;
    }
    for (int c = 0; c < n && c < kMaxChannels; ++c)
        store.m_channelShown[c] = shown < used ? store.m_channelUsed[c] : 0;
    RefreshReadings();
    UpdateData(FALSE);
    m_listRefillPending = 1;
    RedrawChart();
}

// Fits.

void CQMXView::FitTimeScale() {
    ::FitTimeScale(m_chart, *m_store);
    ShowScaleFields();
}

void CQMXView::FitTemperatureScale() {
    SyncChartTest();
    ::FitTemperatureScale(m_chart, *m_store);
    ShowScaleFields();
}

void CQMXView::ShowScaleFields() {
    // Each position rewrites its edit field, whose change handler stores the same value again.
    m_timeDivSpin.SetRange(kTimeDivFieldLow, TimeDivFieldHigh(m_chart.m_timeUnit));
    m_timeDivSpin.SetPos(SpinValue(m_chart.m_timePerDivision));
    SetDlgItemText(IDC_TIME_UNIT, LoadResString(TimeUnitStringId(m_chart.m_timeUnit)));
    m_tempBottomSpin.SetPos(SpinValue(m_chart.m_tempBottom));
    m_tempDivSpin.SetPos(SpinValue(static_cast<int>(10.0f * m_chart.m_tempPerDivision)));
}

void CQMXView::OnFitTime() {
    FitTimeScale();
    // The fit's window starts at 0 and holds the newest sample: a live one is followed again.
    m_chart.m_followNewest = 1;
    m_timeScroll.SetScrollPos(0, TRUE);
    RefreshReadings();
    UpdateData(FALSE);
    RedrawChart();
}

void CQMXView::OnFitTemp() {
    FitTemperatureScale();
    RefreshReadings();
    UpdateData(FALSE);
    RedrawChart();
}

// Scale edit fields: a value outside a field's range is refused, the scale in force stays and
// Apply shows it again.

void CQMXView::OnChangeTempBottom() {
    if (!ScaleFieldReady(m_chart.m_tempBottomReady))
        return;
    if (SetTempBottomFromField(m_chart, static_cast<int>(GetDlgItemInt(IDC_TEMP_BOTTOM_EDIT))))
        RedrawChart();
}

void CQMXView::OnChangeTempDiv() {
    if (!ScaleFieldReady(m_chart.m_tempDivReady))
        return;
    if (SetTempDivFromField(m_chart, static_cast<int>(GetDlgItemInt(IDC_TEMP_DIV_EDIT))))
        RedrawChart();
}

void CQMXView::OnChangeTimeDiv() {
    if (!ScaleFieldReady(m_chart.m_timeDivReady))
        return;
    const CTimeDivCascade cascade =
        SetTimeDivFromField(m_chart, static_cast<int>(GetDlgItemInt(IDC_TIME_DIV_EDIT)));
    if (cascade.refused)
        return;
    if (cascade.setLabel)
        SetDlgItemText(IDC_TIME_UNIT, LoadResString(cascade.labelId));
    if (cascade.setSpin) {
        // The new position rewrites the field once more; that change finds no direction.
        m_timeDivSpin.SetRange(cascade.spinLow, cascade.spinHigh);
        m_timeDivSpin.SetPos(cascade.spinPos);
    }
    RefreshReadings();
    UpdateData(FALSE);
    RedrawChart();
}

void CQMXView::OnDeltaPosTimeDiv(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    const auto* press = reinterpret_cast<const NMUPDOWN*>(hdr);
    int low = 0, high = 0;
    m_timeDivSpin.GetRange32(low, high);
    const int wanted = press->iPos + press->iDelta;
    if (wanted >= low && wanted <= high)
        return; // the spin moves; the field's change handler takes the value
    // At an end of the range the press goes on into the next unit.
    const CTimeDivCascade cascade = StepTimeDivPastEnd(m_chart, press->iDelta);
    if (!cascade.setLabel)
        return;
    *result = 1;
    ShowScaleFields();
    RefreshReadings();
    UpdateData(FALSE);
    RedrawChart();
}

// Cursor and scrolling.

void CQMXView::MoveCursorToSample(int t) {
    ::MoveCursorToSample(m_chart, *m_store, t);
    ShowCursorSample();
}

void CQMXView::ShowCursorSample() {
    RefreshReadings();
    m_cursorTimeText = FormatElapsed(m_chart.m_cursorTime);
    UpdateData(FALSE);
    if (CWnd* text = GetDlgItem(IDC_ELAPSED_TIME)) {
        text->Invalidate();
        text->SetWindowText(m_cursorTimeText);
    }
}

void CQMXView::MoveCursorByMouse(UINT flags, CPoint point, bool buttonDown) {
    CClientDC viewDc(this);
    OnPrepareDC(&viewDc);
    viewDc.DPtoLP(&point);
    if (!MouseMovesCursor(m_chart, point, flags, buttonDown))
        return;
    CWnd* chart = GetDlgItem(IDC_CHART);
    if (!chart)
        return;
    CDC* dc = chart->GetDC();
    const int height = m_chart.m_chartRect.Height();
    const bool oldShown =
        m_chart.m_cursorPlaced != 0 && CursorLineOnPlot(m_chart, m_chart.m_cursorX);
    const int oldX = m_chart.m_cursorX;
    // The line goes where the sample it names was taken, not where the pointer is.
    PlaceCursor(m_chart, *m_store, point.x);
    const bool newShown = CursorLineOnPlot(m_chart, m_chart.m_cursorX);
    if (!oldShown || !newShown || oldX != m_chart.m_cursorX) {
        if (newShown)
            DrawCursorLine(*dc, m_chart, m_chart.m_cursorX, height);
        if (oldShown)
            DrawCursorLine(*dc, m_chart, oldX, height); // inverting again erases it
    }
    ShowCursorSample();
    chart->ReleaseDC(dc);
}

void CQMXView::OnMouseMove(UINT flags, CPoint point) {
    MoveCursorByMouse(flags, point, false);
    ShowMarkTip(point);
    CFormView::OnMouseMove(flags, point);
}

namespace {

bool InRect(const CRect& r, CPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace

void CQMXView::OnLButtonDown(UINT flags, CPoint point) {
    MoveCursorByMouse(flags, point, true);
    // A click on the chart gives it the keys (the chart is no control and takes no focus itself).
    if (CWnd* chart = GetDlgItem(IDC_CHART); chart && InRect(m_chart.m_chartRect, point))
        chart->SetFocus();
    CFormView::OnLButtonDown(flags, point);
}

void CQMXView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (m_chart.m_tableOnly == 0) {
        const int newest = std::clamp(m_store->m_lastIndex, 0, kMaxSamples - 1);
        const int cursor =
            m_chart.m_cursorOnNewest ? newest : SampleAtOrAfter(*m_store, m_chart.m_cursorTime);
        switch (key) {
        case VK_LEFT: PutCursorOnSample(cursor - 1); break;
        case VK_RIGHT: PutCursorOnSample(cursor + 1); break;
        case VK_HOME: PutCursorOnSample(0); break;
        case VK_END: PutCursorOnSample(newest); break;
        case VK_PRIOR: ScrollTime(SB_PAGELEFT, 0); break;
        case VK_NEXT: ScrollTime(SB_PAGERIGHT, 0); break;
        default: break;
        }
    }
    CFormView::OnKeyDown(key, repeat, flags);
}

BOOL CQMXView::OnMouseWheel(UINT flags, short delta, CPoint point) {
    ScreenToClient(&point);
    if (m_chart.m_tableOnly != 0 || !InRect(m_chart.m_chartRect, point))
        return CFormView::OnMouseWheel(flags, delta, point);
    m_wheelRest += delta;
    const int notches = m_wheelRest / WHEEL_DELTA;
    m_wheelRest -= notches * WHEEL_DELTA;
    if (flags & MK_CONTROL) {
        ZoomTimeAbout(point.x, notches);
    } else {
        // Away from the user goes back in time, as a page scrolls up.
        for (int k = 0; k < std::abs(notches); ++k)
            ScrollTime(notches > 0 ? SB_LINELEFT : SB_LINERIGHT, 0);
    }
    return TRUE;
}

void CQMXView::PutCursorOnSample(int index) {
    const CRecordingStore& s = *m_store; // read only: the kept curves stay good
    const int newest = std::clamp(s.m_lastIndex, 0, kMaxSamples - 1);
    index = std::clamp(index, 0, newest);
    const int t = s.m_sampleTime[index];
    m_chart.m_cursorPlaced = 1;
    m_chart.m_cursorOnNewest = index == newest; // End keeps it on the newest while recording
    ::MoveCursorToSample(m_chart, s, t);
    const int offset = OffsetShowing(m_chart, t);
    if (offset != m_chart.m_timeOffset) {
        m_chart.m_timeOffset = offset;
        m_chart.m_followNewest = WindowShowsNewest(m_chart, s, offset);
        m_timeScroll.SetScrollPos(ScrollPosition(m_chart, offset, s.m_sampleTime[newest]), TRUE);
    }
    RedrawChart(); // the line goes where the sample's time is, the readouts name it
}

void CQMXView::ZoomTimeAbout(int x, int steps) {
    if (steps == 0)
        return;
    const int under = CursorTimeFromX(m_chart, x); // the time that stays under the pointer
    bool zoomed = false;
    for (int k = 0; k < std::abs(steps); ++k)
        zoomed = ZoomTimeScale(m_chart, steps) || zoomed;
    if (!zoomed)
        return;
    // The field shows the new scale as typing it would (its change notice comes too).
    ShowScaleFields();
    m_chart.m_timeOffset = 0;
    const int fromLeft = CursorTimeFromX(m_chart, x);
    // Where the scroll bar may go: a pointer past the newest sample keeps the data in view.
    const int newest = std::clamp(m_store->m_lastIndex, 0, kMaxSamples - 1);
    const int end = m_store->m_sampleTime[newest];
    const int last = std::max(0, end - TimeSpan(m_chart) / 2);
    m_chart.m_timeOffset = std::clamp(under - fromLeft, 0, last);
    m_chart.m_followNewest = WindowShowsNewest(m_chart, *m_store, m_chart.m_timeOffset);
    m_timeScroll.SetScrollPos(ScrollPosition(m_chart, m_chart.m_timeOffset, end), TRUE);
    RefreshReadings();
    UpdateData(FALSE);
    RedrawChart();
}

void CQMXView::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (!bar)
        return;
    ScrollTime(code, static_cast<int>(pos));
    CFormView::OnHScroll(code, pos, bar);
}

bool CQMXView::ScrollTime(UINT code, int thumbPos) {
    const CScrollResult scroll = ScrollTimeWindow(m_chart, *m_store, code, thumbPos);
    if (!scroll.handled)
        return false;
    m_chart.m_timeOffset = scroll.offset;
    // Scrolled away from the end the window stays; back at the end it follows again.
    m_chart.m_followNewest = WindowShowsNewest(m_chart, *m_store, scroll.offset);
    // The line keeps its x and names the sample under it at the new offset; the redraw
    // puts it where that sample's time is.
    if (m_chart.m_cursorPlaced) {
        const int t = CursorTimeFromX(m_chart, m_chart.m_cursorX);
        ::MoveCursorToSample(m_chart, *m_store, t);
        m_chart.m_cursorOnNewest = SampleAtOrAfter(*m_store, t) == m_store->m_lastIndex;
    }
    // The redraw keeps the cursor line's x and takes the sample under it at the new offset;
    // the readouts then name the sample under the line.
    RedrawChart();
    m_timeScroll.SetScrollPos(scroll.position, TRUE);
    return true;
}

// The channel list and the data table: built with the lists.

void CQMXView::BuildChannelList() {
    m_lists->BuildChannelList();
    // A column added or dropped (the newest readings) changes the room the list needs.
    if (m_chart.m_layoutDone != 1)
        return;
    CRect client;
    GetClientRect(&client);
    if (ChartRectFor(client.Width(), client.Height(), PaneWidthNeeded(*this, *m_lists)) ==
        m_chart.m_chartRect)
        return;
    LayoutControls();
    m_lists->SizeChannelColumns();
    m_chart.m_labelFont.DeleteObject();
    EnsureLabelFont(m_chart);
}

void CQMXView::RefreshReadings() { m_lists->RefreshReadings(); }

void CQMXView::FillDataTable() {
    // Every change of the used flags and colours (settings, reset, file, import) is followed
    // by a refill: the channel list takes its copies here.
    for (int c = 0; c < kMaxChannels; ++c) {
        m_channelList.m_bChannelUsed[c] = m_store->m_channelUsed[c] != 0;
        m_channelList.m_crChannel[c] = m_store->m_channelColor[c];
    }
    m_channelList.Invalidate();
    m_lists->FillDataTable();
}

void CQMXView::AppendDataRow(bool live) {
    m_lists->AppendDataRow(live && g_instrumentType != kModelQMX);
}

void CQMXView::OnClickChannelList(NMHDR* hdr, LRESULT* result) { m_lists->OnClick(hdr, result); }

void CQMXView::OnEndLabelEditChannelList(NMHDR* hdr, LRESULT* result) {
    m_lists->OnEndLabelEdit(hdr, result);
}

void CQMXView::OnItemChangedChannelList(NMHDR* hdr, LRESULT* result) {
    m_lists->OnItemChanged(hdr, result);
}

void CQMXView::OnBeginLabelEditChannelList(NMHDR* hdr, LRESULT* result) {
    m_lists->OnBeginLabelEdit(hdr, result);
}

void CQMXView::OnDblClkChannelList(NMHDR* hdr, LRESULT* result) { m_lists->OnDblClk(hdr, result); }

// Recording.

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
    {
        CWaitCursor wait;
        StartResult result = OpenInstrument(g_instrument, ResolvePortDevice(s.m_comPort));
        if (result == kStartOk)
            result = TakeFirstSample(g_instrument, values);
        if (result != kStartOk) {
            AfxMessageBox(StartFailureText(result, s.m_comPort, g_instrument), MB_ICONERROR);
            return;
        }
    }
    const std::int64_t sampleZeroAt = platform::Clock().Seconds();
    const platform::LocalTime startedAt = GetLocalTime();
    BeginLiveRecording(s, values);
    m_lists->SetNoSamples(false);
    m_lists->SetNewestColumn(true);
    BeginRiseTest(); // the opened file's test is not this recording's
    // The new recording is watched from its start: the window at time 0, following, and the
    // channel list on the newest sample until the user places the cursor.
    m_chart.m_timeOffset = 0;
    m_timeScroll.SetScrollPos(0, TRUE);
    m_chart.m_followNewest = 1;
    m_chart.m_cursorPlaced = 0;
    m_chart.m_cursorOnNewest = 1;
    m_autoSave.RecordingStarted();
    m_liveRecording = true;
    m_recordingStartedAt = sampleZeroAt;
    m_recordingFile.clear();

    // Choosing a file makes it this recording's (the document tells the view). Until then the
    // recording has none: the title says so, and an export proposes no earlier test's name.
    // The dialog offers a new name, the date and time of the start.
    s.m_filePath[0] = '\0';
    if (auto* document = dynamic_cast<CQMXDoc*>(GetDocument())) {
        const platform::LocalTime now = GetLocalTime();
        char name[64];
        std::snprintf(name, sizeof name, "%04d-%02d-%02d %02d-%02d-%02d.qmx", now.year, now.month,
                      now.day, now.hour, now.minute, now.second);
        document->SaveNewRecordingAs(name);
    }
    // The file holds the recording from sample 0 on: a kill before the first auto-save leaves
    // a whole recording, not an empty file.
    // On the worker: the sampling thread starts at once, whatever the disk. A write of the
    // earlier recording still under way ends first, so that this one is not skipped.
    FinishAutoSave();
    if (m_autoSave.HasFile()) {
        AutoSaveNow();
    } else if (m_copy.Begin(startedAt)) {
        SaveRecoveryCopy(false);
        ShowNotice(AfxFormatStrings(IDS_RECOVERY_STATUS, {m_copy.Path()}));
    }
    BeginStoreRecording(startedAt);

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

void CQMXView::OnSystemSettings() {
    // The dialog talks to the instrument through the unlocked port and protocol object: only
    // while no sampling thread runs or while it is paused (the command's update rule).
    if (!InstrumentLinkFree()) {
        AfxMessageBox(LoadResString(IDS_LINK_BUSY), MB_ICONERROR);
        return;
    }
    CRecordingStore& s = *m_store;
    CSettingsDlg dlg;
    for (int c = 0; c < kMaxChannels; ++c)
        dlg.m_channelFlag[c] = s.m_settingsChannelUsed[c];
    dlg.m_autoSaveMinutes = s.m_autoSaveMinutes;
    dlg.m_colorPrint = s.m_colorPrint;
    dlg.m_portName = s.m_comPort;
    dlg.m_printChannelMark = s.m_printChannelMark;
    dlg.m_model = g_instrumentType;
    dlg.m_sampleInterval = g_sampleInterval;
    dlg.m_groupIndex = g_groupCount - 1;
    dlg.m_printHeader = s.m_printHeader;
    dlg.m_recordHours = s.m_recordHours;
    const CStoreSettings storeSettings = ReadStoreSettings();
    dlg.m_storeUrl = storeSettings.url;
    dlg.m_station = storeSettings.station;
    if (dlg.DoModal() != IDOK)
        return;

    // A recording made here keeps its channels: the new selection is the next Start's.
    for (int c = 0; c < kMaxChannels; ++c) {
        s.m_settingsChannelUsed[c] = dlg.m_channelFlag[c];
        if (!m_liveRecording)
            s.m_channelUsed[c] = dlg.m_channelFlag[c];
    }
    s.m_colorPrint = dlg.m_colorPrint;
    s.m_autoSaveMinutes = dlg.m_autoSaveMinutes;
    s.m_comPort = dlg.m_portName;
    SetSampleInterval(dlg.m_sampleInterval);
    SetInstrumentModel(dlg.m_model);
    s.m_printChannelMark = dlg.m_printChannelMark;
    s.m_printHeader = dlg.m_printHeader;
    SetGroupCount(dlg.m_groupIndex + 1);
    s.m_recordHours = dlg.m_recordHours;

    WriteConfig(s);
    if (dlg.m_storeUrl != storeSettings.url || dlg.m_station != storeSettings.station)
        WriteStoreSettings({dlg.m_storeUrl, dlg.m_station});
    SetUsedChannelMask(s.m_channelUsed);
    for (int c = 0; c < 16; ++c)
        s.m_channelShown[c] = s.m_channelUsed[c];
    WriteSystemSummary(s);
    for (int c = 0; c < kMaxChannels; ++c)
        s.m_channelShown[c] = s.m_channelUsed[c];

    FillDataTable();
    BuildChannelList();
    RefreshReadings();
    UpdateData(FALSE);
}

void CQMXView::OnReportHeader() {
    CRecordingStore& s = *m_store;
    CReportHeaderDlg dlg;
    dlg.m_humidity = s.m_humidity;
    dlg.m_manufacturer = s.m_manufacturer;
    dlg.m_instrumentNumber = s.m_instrumentNumber;
    dlg.m_operatorName = s.m_operatorName;
    dlg.m_instrumentType = s.m_instrumentType;
    dlg.m_testDate = s.m_testDate;
    if (dlg.DoModal() != IDOK)
        return;
    // Kept in memory only: config.ini gets them with its next write.
    s.m_humidity = dlg.m_humidity;
    s.m_manufacturer = dlg.m_manufacturer;
    s.m_instrumentNumber = dlg.m_instrumentNumber;
    s.m_operatorName = dlg.m_operatorName;
    s.m_instrumentType = dlg.m_instrumentType;
    s.m_testDate = dlg.m_testDate;
}

BOOL CQMXView::OnPreparePrinting(CPrintInfo* info) {
    // A recording with a rise test ends its report with the test's summary.
    m_printSummary.reset();
    if (m_test)
        m_printSummary =
            SummaryPageTexts(Summarise(*m_store, m_test->setup, m_test->events), *m_store);
    info->SetMaxPage(
        static_cast<UINT>(ReportPageCount(m_chart, *m_store, platform::PrinterPageRect()) +
                          (m_printSummary ? 1 : 0)));
    return DoPreparePrinting(info);
}

void CQMXView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CQMXView::OnPrint(CDC* dc, CPrintInfo* info) {
    if (m_printSummary && info->m_nCurPage == info->GetMaxPage()) {
        PrintSummaryPage(*dc, info->m_rectDraw, static_cast<int>(info->m_nCurPage),
                         static_cast<int>(info->GetMaxPage()), *m_printSummary);
        return;
    }
    PrintReportPage(*dc, info->m_rectDraw, static_cast<int>(info->m_nCurPage),
                    static_cast<int>(info->GetMaxPage()), m_chart, *m_store);
    // The page left its paper units in the chart's state; the cursor handlers read the screen's
    // before the next redraw would bring them back.
    RecomputeUnits(m_chart);
}

void CQMXView::OnEndPrinting(CDC*, CPrintInfo*) {}
