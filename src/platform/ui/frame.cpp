#include "platform/ui/frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <vector>

#include "platform/core/afxres.h"
#include "platform/core/resdata.h"
#include "platform/core/reslib.h"
#include "platform/ui/docview.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui/winapp.h"

using platform::ToQt;

namespace platform {
namespace {

const char* const kCommandProperty = "commandId";

// Enables a menu item or toolbar button.
class ActionCmdUI : public CCmdUI {
public:
    explicit ActionCmdUI(QAction* action) : m_action(action) {
        m_nID = action->property(kCommandProperty).toUInt();
    }

protected:
    void Apply(bool enabled) override { m_action->setEnabled(enabled); }
    void ApplyCheck(bool checked) override {
        m_action->setCheckable(true);
        m_action->setChecked(checked);
    }

private:
    QAction* m_action;
};

// Only records the state, for a command about to be executed.
class StateCmdUI : public CCmdUI {
public:
    bool m_enabled = false;

protected:
    void Apply(bool enabled) override { m_enabled = enabled; }
};

// Prompt (before '\n') and tooltip (after it) from the string whose id is the command id.
void SetPrompts(QAction* action, UINT id) {
    std::string s = LoadResString(id);
    std::size_t nl = s.find('\n');
    action->setStatusTip(ToQt(s.substr(0, nl)));
    if (nl != std::string::npos)
        action->setToolTip(ToQt(s.substr(nl + 1)));
}

QAction* CommandAction(QMainWindow* main, CFrameWnd* frame, UINT id, const QString& text) {
    auto* action = new QAction(text, main);
    action->setProperty(kCommandProperty, id);
    SetPrompts(action, id);
    QObject::connect(action, &QAction::triggered, main, [frame, id] { frame->SendCommand(id); });
    return action;
}

void UpdateActions(CFrameWnd* frame, const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        if (!action->property(kCommandProperty).isValid())
            continue;
        ActionCmdUI ui(action);
        ui.DoUpdate(frame);
    }
}

// The recent files replace the placeholder item each time its menu opens.
void RefreshRecentFiles(QMainWindow* main, CFrameWnd* frame, QMenu* menu, QAction* placeholder) {
    for (QAction* a : menu->actions())
        if (a->property("recentFile").toBool()) {
            menu->removeAction(a);
            delete a;
        }
    CWinApp* app = AfxGetApp();
    const std::vector<std::string> none;
    const std::vector<std::string>& files = app ? app->RecentFiles() : none;
    placeholder->setVisible(files.empty());
    for (std::size_t i = 0; i < files.size(); ++i) {
        UINT id = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
        QString text = QString("&%1 %2").arg(i + 1).arg(ToQt(files[i]).replace("&", "&&"));
        QAction* a = CommandAction(main, frame, id, text);
        a->setProperty("recentFile", true);
        menu->insertAction(placeholder, a);
    }
}

void BuildMenu(QMainWindow* main, CFrameWnd* frame, const std::vector<MenuItem>& items,
               const std::vector<Accelerator>& accels) {
    QMenuBar* bar = main->menuBar();
    bar->clear();
    std::vector<QMenu*> stack; // stack[level] holds the items of that level
    for (const MenuItem& item : items) {
        QString text = ToQt(item.text);
        if (item.level == 0 && !(item.flags & QMX_MF_POPUP))
            continue; // a bare command on the bar is not part of our menus
        if (item.level > static_cast<int>(stack.size()) || item.level < 0)
            continue; // a malformed level skips the item rather than guessing its place
        stack.resize(platform::AsIndex(item.level));
        QMenu* parent = item.level > 0 ? stack[platform::AsIndex(item.level - 1)] : nullptr;
        if (item.flags & QMX_MF_POPUP) {
            QMenu* menu = parent ? parent->addMenu(text) : bar->addMenu(text);
            QObject::connect(menu, &QMenu::aboutToShow, main,
                             [frame, menu] { UpdateActions(frame, menu->actions()); });
            stack.push_back(menu);
        } else if (item.flags & QMX_MF_SEPARATOR) {
            parent->addSeparator();
        } else {
            QAction* a = CommandAction(main, frame, item.id, text);
            a->setIconVisibleInMenu(false);
            for (const Accelerator& acc : accels)
                if (acc.id == item.id)
                    a->setShortcut(QKeySequence(ToQt(acc.keys)));
            parent->addAction(a);
            if (item.id == ID_FILE_MRU_FILE1) {
                a->setProperty(kCommandProperty, QVariant()); // only a placeholder
                a->setEnabled(false);
                QObject::connect(parent, &QMenu::aboutToShow, main, [main, frame, parent, a] {
                    RefreshRecentFiles(main, frame, parent, a);
                    UpdateActions(frame, parent->actions());
                });
            }
        }
    }
    // Shortcuts of commands that have no menu item still reach the frame.
    for (const Accelerator& acc : accels) {
        bool inMenu = false;
        for (const MenuItem& item : items)
            inMenu = inMenu || item.id == acc.id;
        if (!inMenu) {
            QAction* a = CommandAction(main, frame, acc.id, QString());
            a->setShortcut(QKeySequence(ToQt(acc.keys)));
            main->addAction(a);
        }
    }
}

} // namespace
} // namespace platform

// Toolbar.

BOOL CToolBar::CreateEx(CFrameWnd* parent, unsigned, unsigned style, CRect, UINT id) {
    auto* main = qobject_cast<QMainWindow*>(platform::WidgetOf(parent));
    if (!main)
        return FALSE;
    auto* bar = new QToolBar(main);
    bar->setObjectName("toolbar");
    bar->setProperty("controlId", id);
    bar->setMovable(style & CBRS_GRIPPER);
    bar->setAllowedAreas(Qt::TopToolBarArea);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    platform::Attach(this, bar, false);
    main->addToolBar(Qt::TopToolBarArea, bar);
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT resourceId) {
    auto* bar = qobject_cast<QToolBar*>(platform::WidgetOf(this));
    const platform::CResourceLibrary* lib = platform::AfxGetResourceHandle();
    auto* main = bar ? qobject_cast<QMainWindow*>(bar->parentWidget()) : nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(platform::WndOf(main));
    // A library carries one toolbar: the one of its frame's resource.
    if (!bar || !lib || !frame || resourceId != frame->ResourceId())
        return FALSE;
    const platform::Toolbar& tb = lib->ToolbarResource();
    if (tb.ids.empty() || tb.buttonWidth <= 0 || tb.buttonHeight <= 0)
        return FALSE;
    QImage strip = platform::ToQImage(tb.bitmap);
    bar->clear();
    bar->setIconSize(QSize(tb.buttonWidth, tb.buttonHeight));
    int image = 0;
    for (UINT id : tb.ids) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* a = platform::CommandAction(main, frame, id, QString());
        QImage icon = strip.copy(image * tb.buttonWidth, 0, tb.buttonWidth, tb.buttonHeight);
        a->setIcon(QIcon(QPixmap::fromImage(icon)));
        a->setText(a->toolTip());
        bar->addAction(a);
        ++image;
    }
    return TRUE;
}

void CToolBar::EnableDocking(unsigned alignment) {
    auto* bar = qobject_cast<QToolBar*>(platform::WidgetOf(this));
    if (!bar)
        return;
    Qt::ToolBarAreas areas;
    if (alignment & CBRS_ALIGN_TOP)
        areas |= Qt::TopToolBarArea;
    if (alignment & CBRS_ALIGN_BOTTOM)
        areas |= Qt::BottomToolBarArea;
    if (alignment & CBRS_ALIGN_LEFT)
        areas |= Qt::LeftToolBarArea;
    if (alignment & CBRS_ALIGN_RIGHT)
        areas |= Qt::RightToolBarArea;
    bar->setAllowedAreas(areas);
    bar->setFloatable(alignment != 0);
}

// Status bar.

BOOL CStatusBar::Create(CFrameWnd* parent, unsigned, UINT id) {
    auto* main = qobject_cast<QMainWindow*>(platform::WidgetOf(parent));
    if (!main)
        return FALSE;
    auto* bar = new QStatusBar(main);
    bar->setProperty("controlId", id);
    platform::Attach(this, bar, false);
    main->setStatusBar(bar);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    auto* bar = qobject_cast<QStatusBar*>(platform::WidgetOf(this));
    if (!bar || count <= 0)
        return FALSE;
    for (QLabel* old : bar->findChildren<QLabel*>("pane", Qt::FindDirectChildrenOnly)) {
        bar->removeWidget(old);
        delete old;
    }
    for (int i = 0; i < count; ++i) {
        auto* pane = new QLabel(bar);
        pane->setObjectName("pane");
        pane->setProperty("paneId", ids[i]);
        pane->setProperty("paneIndex", i);
        if (ids[i] == ID_SEPARATOR) {
            // Shown again whenever a hovered item's prompt goes away.
            pane->setText(ToQt(LoadResString(AFX_IDS_IDLEMESSAGE)));
            // A long message gives way to the indicators beside it rather than cutting them.
            pane->setMinimumWidth(1);
            bar->addWidget(pane, 1);
        } else {
            // The lock states are not known to the toolkit; the indicators always show.
            pane->setText(ToQt(LoadResString(ids[i])));
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            pane->setAlignment(Qt::AlignCenter);
            pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 12);
            bar->addPermanentWidget(pane);
        }
    }
    return TRUE;
}

namespace {
QLabel* Pane(const CStatusBar* bar, int index) {
    QWidget* w = platform::WidgetOf(bar);
    if (!w)
        return nullptr;
    for (QLabel* pane : w->findChildren<QLabel*>("pane", Qt::FindDirectChildrenOnly))
        if (pane->property("paneIndex").toInt() == index)
            return pane;
    return nullptr;
}
} // namespace

int CStatusBar::GetCount() const {
    QWidget* w = platform::WidgetOf(this);
    return w ? static_cast<int>(w->findChildren<QLabel*>("pane", Qt::FindDirectChildrenOnly).size())
             : 0;
}

UINT CStatusBar::GetItemID(int index) const {
    QLabel* pane = Pane(this, index);
    return pane ? pane->property("paneId").toUInt() : 0;
}

BOOL CStatusBar::SetPaneText(int index, const std::string& text) {
    QLabel* pane = Pane(this, index);
    if (!pane)
        return FALSE;
    pane->setText(ToQt(text));
    // An indicator keeps room for its whole text as it changes.
    if (pane->property("paneId").toUInt() != ID_SEPARATOR)
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 12);
    return TRUE;
}

// Frame.

namespace {

// The main window asks its document before it closes, as the framework's close message does.
class FrameWindow : public QMainWindow {
public:
    explicit FrameWindow(CFrameWnd* frame) : m_frame(frame) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // A second click on the close box while the question is open is the same request.
        if (m_asking) {
            event->ignore();
            return;
        }
        CDocument* doc = m_frame->GetActiveDocument();
        m_asking = true;
        const bool may = !doc || doc->CanCloseFrame(m_frame);
        m_asking = false;
        if (!may) {
            event->ignore();
            return;
        }
        QMainWindow::closeEvent(event);
    }

private:
    CFrameWnd* m_frame;
    bool m_asking = false;
};

} // namespace

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
    CView* view = m_pActiveView;
    m_pActiveView = nullptr;
    delete view;
}

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

BOOL CFrameWnd::LoadFrame(UINT resourceId, CCreateContext* context) {
    CREATESTRUCT cs;
    cs.cx = 800;
    cs.cy = 600;
    if (!PreCreateWindow(cs))
        return FALSE;
    auto* main = new FrameWindow(this);
    main->setObjectName("mainFrame");
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    main->resize(cs.cx, cs.cy);
    platform::Attach(this, main, true);

    // A library carries one menu, accelerator table and icon: those of the frame's resource.
    m_nIDResource = resourceId;
    if (const platform::CResourceLibrary* lib = platform::AfxGetResourceHandle()) {
        platform::BuildMenu(main, this, lib->Menu(), lib->Accelerators());
        QImage icon = platform::ToQImage(lib->Icon());
        if (!icon.isNull())
            main->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    m_pContext = context;
    int created = SendCreate(cs);
    m_pContext = nullptr;
    if (created == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT) {
    if (!m_pContext || !m_pContext->m_pNewViewClass)
        return 0;
    auto* view = dynamic_cast<CView*>(m_pContext->m_pNewViewClass->CreateObject());
    if (!view)
        return -1;
    if (m_pContext->m_pCurrentDoc)
        m_pContext->m_pCurrentDoc->AddView(view);
    m_pActiveView = view;
    if (!view->Create(this)) {
        m_pActiveView = nullptr;
        delete view;
        return -1;
    }
    return 0;
}

void CFrameWnd::RecalcLayout(BOOL) {
    if (QWidget* w = platform::WidgetOf(this))
        if (w->layout())
            w->layout()->activate();
}

void CFrameWnd::EnableDocking(unsigned alignment) {
    if (auto* main = qobject_cast<QMainWindow*>(platform::WidgetOf(this)))
        main->setDockNestingEnabled(alignment != 0);
}

void CFrameWnd::DockControlBar(CToolBar* bar) {
    auto* main = qobject_cast<QMainWindow*>(platform::WidgetOf(this));
    auto* tb = qobject_cast<QToolBar*>(platform::WidgetOf(bar));
    if (main && tb)
        main->addToolBar(Qt::TopToolBarArea, tb);
}

CDocument* CFrameWnd::GetActiveDocument() const {
    return m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
    if (m_pActiveView)
        m_pActiveView->OnInitialUpdate();
    CWinApp* app = AfxGetApp();
    if (app && !app->m_pMainWnd)
        app->m_pMainWnd = this;
    (void)doc;
    OnUpdateFrameTitle();
    if (makeVisible && IsWindowVisible())
        UpdateWindow();
}

// "<document> - <application>", the window title of the document string last.
void CFrameWnd::OnUpdateFrameTitle() {
    QWidget* w = platform::WidgetOf(this);
    CDocument* doc = GetActiveDocument();
    if (!w || !doc)
        return;
    std::string appTitle;
    if (CWinApp* app = AfxGetApp())
        if (CDocTemplate* t = app->DocTemplate())
            t->GetDocString(appTitle, CDocTemplate::windowTitle);
    std::string title = doc->GetTitle();
    if (!appTitle.empty())
        title = title.empty() ? appTitle : title + " - " + appTitle;
    w->setWindowTitle(ToQt(title));
}

void CFrameWnd::OnIdleUpdateCmdUI() {
    QWidget* w = platform::WidgetOf(this);
    if (w)
        platform::UpdateActions(this, w->findChildren<QAction*>());
}

BOOL CFrameWnd::OnCmdMsg(UINT id, UINT code, CCmdUI* update) {
    if (m_pActiveView && m_pActiveView->OnCmdMsg(id, code, update))
        return TRUE;
    if (DispatchOwn(id, code, update))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, update);
}

BOOL CFrameWnd::HasCommandHandler(UINT id) const {
    if (m_pActiveView && m_pActiveView->HasCommandHandler(id))
        return TRUE;
    if (HasOwnCommand(id))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->HasCommandHandler(id);
}

BOOL CFrameWnd::SendCommand(UINT id) {
    platform::StateCmdUI state;
    state.m_nID = id;
    state.DoUpdate(this);
    if (!state.m_enabled)
        return FALSE;
    return OnCmdMsg(id, CN_COMMAND, nullptr);
}
