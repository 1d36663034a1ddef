// The main frame: menu bar and accelerators from the language library, a toolbar from its
// button ids and bitmap strip, a status bar with a message pane and indicator panes, and the
// view as its client. Commands from the menu and toolbar are routed view, document, frame,
// application; update handlers run before a menu opens and when the program is idle.
#pragma once

#include <string>

#include "platform/ui/docview.h"
#include "platform/ui/wnd.h"

// Bar styles; the toolbar and status bar accept them for the record, the toolkit decides looks.
constexpr unsigned CBRS_ALIGN_LEFT = 0x1000u;
constexpr unsigned CBRS_ALIGN_TOP = 0x2000u;
constexpr unsigned CBRS_ALIGN_RIGHT = 0x4000u;
constexpr unsigned CBRS_ALIGN_BOTTOM = 0x8000u;
constexpr unsigned CBRS_ALIGN_ANY = 0xF000u;
constexpr unsigned CBRS_TOP = CBRS_ALIGN_TOP;
constexpr unsigned CBRS_BOTTOM = CBRS_ALIGN_BOTTOM;
constexpr unsigned CBRS_GRIPPER = 0x400000u;
constexpr unsigned CBRS_TOOLTIPS = 0x10u;
constexpr unsigned CBRS_FLYBY = 0x20u;
constexpr unsigned CBRS_SIZE_DYNAMIC = 0x40u;
constexpr unsigned TBSTYLE_FLAT = 0x800u;

class CToolBar : public CWnd {
public:
    BOOL CreateEx(CFrameWnd* parent, unsigned ctrlStyle, unsigned style, CRect borders = {},
                  UINT id = 0);
    // Buttons and images of the library's toolbar resource; false when the library has none.
    BOOL LoadToolBar(UINT resourceId);
    void EnableDocking(unsigned alignment);
};

class CStatusBar : public CWnd {
public:
    BOOL Create(CFrameWnd* parent, unsigned style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT id = 0);
    // Pane 0 (ID_SEPARATOR) shows messages; the others show the string of their id.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const;
    UINT GetItemID(int index) const;
    BOOL SetPaneText(int index, const std::string& text);
};

class CFrameWnd : public CWnd {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Builds the window with the menu, accelerators, icon and title of the resource, and runs
    // OnCreate (which creates the view of the context). False when creation fails.
    virtual BOOL LoadFrame(UINT resourceId, CCreateContext* context);
    UINT ResourceId() const { return m_nIDResource; }

    int OnCreate(LPCREATESTRUCT cs) override;
    CFrameWnd* AsFrameWnd() override { return this; }
    void RecalcLayout(BOOL notify = TRUE);
    void EnableDocking(unsigned alignment);
    void DockControlBar(CToolBar* bar);

    CView* GetActiveView() const { return m_pActiveView; }
    CDocument* GetActiveDocument() const;
    void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    void OnUpdateFrameTitle();

    // Runs the update handlers of every menu item and toolbar button.
    void OnIdleUpdateCmdUI();

    // view, document, frame, application
    BOOL OnCmdMsg(UINT id, UINT code, CCmdUI* update) override;
    BOOL HasCommandHandler(UINT id) const override;

    // Executes a command as its menu item would: only when its update says it is enabled.
    BOOL SendCommand(UINT id);

protected:
    DECLARE_MESSAGE_MAP()

private:
    CView* m_pActiveView = nullptr;
    CCreateContext* m_pContext = nullptr;
    UINT m_nIDResource = 0;
};
