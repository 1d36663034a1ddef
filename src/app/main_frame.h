// The main frame: toolbar, status bar and the view.
#pragma once

#include "platform/ui/framework.h"

class CMainFrame : public CFrameWnd {
protected:
    CMainFrame() = default;
    DECLARE_DYNCREATE(CMainFrame)

public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;

    DECLARE_MESSAGE_MAP()
};
