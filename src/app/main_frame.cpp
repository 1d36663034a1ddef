/*
 * Builds the main frame's bars. When the frame is created, it makes a flat toolbar from
 * IDR_MAINFRAME and a status bar with the panes of kIndicators, and docks the toolbar.
 */
#include "app/main_frame.h"

#include "resources/resource.h"

namespace {

// Status-bar panes from left to right; the recording state is pane 1.
const UINT kIndicators[] = {
    ID_SEPARATOR,           // the message pane
    ID_INDICATOR_RECORDING, // state of the recording on screen (the view writes it)
    ID_INDICATOR_CAPS,      ID_INDICATOR_NUM, ID_INDICATOR_SCRL,
};

} // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    // Returning -1, here or when either bar fails, stops the frame from being created.
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;

    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                               WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS |
                                   CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                               CRect(), AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;

    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(kIndicators, sizeof kIndicators / sizeof kIndicators[0]))
        return -1;

    // Docking is enabled on the bar and on the frame before DockControlBar can place the toolbar.
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    return 0;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    return CFrameWnd::PreCreateWindow(cs) ? TRUE : FALSE;
}
