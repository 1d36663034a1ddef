#include "app/view.h"

#include "acquisition/sampling_thread.h"
#include "config/config.h"
#include "resources/resource.h"

IMPLEMENT_DYNCREATE(CQMXView, CFormView)

BEGIN_MESSAGE_MAP(CQMXView, CFormView)
    ON_UPDATE_COMMAND_UI(ID_RECORD_START, &CQMXView::OnUpdateStart)
    ON_UPDATE_COMMAND_UI(ID_FILE_NEW, &CQMXView::OnUpdateFileCommands)
    ON_UPDATE_COMMAND_UI(ID_SYSTEM_SETTINGS, &CQMXView::OnUpdateFileCommands)
    ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, &CQMXView::OnUpdateFileCommands)
    ON_UPDATE_COMMAND_UI(ID_RECORD_RESUME, &CQMXView::OnUpdateResume)
    ON_UPDATE_COMMAND_UI(ID_RECORD_PAUSE, &CQMXView::OnUpdatePause)
END_MESSAGE_MAP()

CQMXView::CQMXView() : CFormView(IDD_MAIN_FORM), m_store(std::make_unique<CRecordingStore>()) {
    m_cursorTimeText.clear();
    ResetStore(*m_store, [this] { ResetDisplay(); });
}

CQMXView::~CQMXView() {
    // The sampling thread may be inside an exchange or waiting for a silent instrument: it is
    // cut short and waited for, so it never outlives the port and the mailbox it uses.
    StopSamplingThread(900);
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

    m_tempBottomSpin.SetRange(-100, 1000);
    m_tempBottomSpin.SetPos(0);
    m_timeDivSpin.SetRange(1, 60);
    m_timeDivSpin.SetPos(30);
    m_tempDivSpin.SetRange(1, 650);
    m_tempDivSpin.SetPos(10);
    m_timeScroll.SetScrollRange(0, 32767, TRUE);

    CRecordingStore& store = *m_store;
    if (store.m_fileLoaded) {
        // One more than the last group with a used channel; none used keeps the count.
        for (int g = 0; g < kMaxGroups; ++g)
            for (int k = 0; k < kChannelsPerGroup; ++k)
                if (store.m_channelUsed[g * kChannelsPerGroup + k]) {
                    g_groupCount = g + 1;
                    break;
                }
    } else {
        ResetStore(store, [this] { ResetDisplay(); });
    }

    UpdateData(FALSE);
}

void CQMXView::ResetDisplay() { m_cursorTimeText = FormatElapsed(0); }

void CQMXView::OnUpdateStart(CCmdUI* cmdUI) {
    cmdUI->Enable(g_samplingRunning == 0 && m_store->m_fileLoaded == 0);
}

void CQMXView::OnUpdateFileCommands(CCmdUI* cmdUI) {
    cmdUI->Enable(g_samplingRunning == 0 || g_samplingPaused != 0);
}

void CQMXView::OnUpdateResume(CCmdUI* cmdUI) {
    cmdUI->Enable(m_store->m_fileLoaded == 0 && g_samplingPaused != 0);
}

void CQMXView::OnUpdatePause(CCmdUI* cmdUI) {
    cmdUI->Enable(m_store->m_fileLoaded == 0 && g_samplingPaused == 0);
}
