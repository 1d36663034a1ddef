// The framework driven through its windows: command routing, enable states of menu items and
// toolbar buttons, the status bar, file commands and the recent-file list.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/profile.h"
#include "platform/ui/framework.h"
#include "platform/ui/timers.h"
#include "platform/ui_support.h"
#include "resources/resource.h"

namespace {

// State shared between handlers of framework-created objects and the tests that read it; SetUp
// resets all but g_loadedBytes, which tests reading it either refill by opening a file or set
// first.
std::string g_log; // which handler ran last
bool g_saveAllowed = true;
std::string g_loadedBytes;
bool g_rejectFormat = false;

// Serialize does nothing on storing; on loading it asks for four bytes into g_loadedBytes, keeping
// all four when Read returns nonzero and an empty string otherwise, and with g_rejectFormat set it
// then reports a bad format, which the framework answers with "Unexpected file format."
class TDoc : public CDocument {
protected:
    TDoc() = default;
    DECLARE_DYNCREATE(TDoc)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            return;
        char buffer[4] = {};
        g_loadedBytes = ar.Read(buffer, 4) ? std::string(buffer, 4) : "";
        if (g_rejectFormat)
            ar.ReportBadFormat();
    }
    // These share ids with the view and frame, and routing decides which runs: ID_FILE_SAVE
    // reaches the view first, ID_RECORD_PAUSE the document before the frame.
    void OnSave() { g_log = "doc"; }
    void OnPause() { g_log = "doc"; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TDoc, CDocument)
BEGIN_MESSAGE_MAP(TDoc, CDocument)
    ON_COMMAND(ID_FILE_SAVE, &TDoc::OnSave)
    ON_COMMAND(ID_RECORD_PAUSE, &TDoc::OnPause)
END_MESSAGE_MAP()

class TView : public CFormView {
protected:
    // The form is built from IDD_MAIN_FORM in the library, whose controls the later tests find by
    // id.
    TView() : CFormView(IDD_MAIN_FORM) {}
    DECLARE_DYNCREATE(TView)
public:
    void OnStart() { g_log = "view"; }
    void OnSave() { g_log = "view"; }
    // A disabled update both greys the command and stops it from running, as the update-handler
    // test checks.
    void OnUpdateSave(CCmdUI* ui) { ui->Enable(g_saveAllowed); }
    // Records each timer id in the order timers fire.
    void OnTimer(UINT_PTR id) override { timerIds.push_back(id); }
    std::vector<UINT_PTR> timerIds;

    // One record per mouse call; the defaulted == lets whole vectors be compared.
    struct Mouse {
        bool down;
        UINT flags;
        int x, y;
        bool operator==(const Mouse&) const = default;
    };
    void OnPaint() override { ++paints; }
    void OnMouseMove(UINT flags, CPoint p) override { mouse.push_back({false, flags, p.x, p.y}); }
    void OnLButtonDown(UINT flags, CPoint p) override { mouse.push_back({true, flags, p.x, p.y}); }
    struct Scroll {
        UINT code, pos;
        CScrollBar* bar;
        bool operator==(const Scroll&) const = default;
    };
    // Like the program: line requests move the thumb by 5, a thumb position is taken as it is.
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override {
        // Every request is logged before the thumb may move: SB_LINERIGHT from 50 puts it at 55;
        // codes other than these two leave it where it is.
        scrolls.push_back({code, pos, bar});
        if (code == SB_LINERIGHT)
            bar->SetScrollPos(bar->GetScrollPos() + 5);
        if (code == SB_THUMBPOSITION)
            bar->SetScrollPos(static_cast<int>(pos));
    }
    // For the time-division edit, while redEdit is set, the red brush is returned and the form
    // turns it into the edit's base colour; the default from CFormView brings the old colour back.
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) override {
        if (redEdit && control->GetDlgCtrlID() == IDC_TIME_DIV_EDIT && kind == CTLCOLOR_EDIT)
            return &red;
        return CFormView::OnCtlColor(dc, control, kind);
    }
    bool redEdit = false;
    // A member, so the brush handed out from OnCtlColor outlives the call.
    CBrush red{RGB(255, 0, 0)};
    int paints = 0;
    std::vector<Mouse> mouse;
    std::vector<Scroll> scrolls;
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TView, CFormView)
BEGIN_MESSAGE_MAP(TView, CFormView)
    ON_COMMAND(ID_RECORD_START, &TView::OnStart)
    ON_COMMAND(ID_FILE_SAVE, &TView::OnSave)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &TView::OnUpdateSave)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_HSCROLL()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class TFrame : public CFrameWnd {
protected:
    TFrame() = default;
    DECLARE_DYNCREATE(TFrame)
public:
    CToolBar m_toolBar;
    CStatusBar m_statusBar;
    // Toolbar from IDR_MAINFRAME and a status bar with a message pane then the CAP, NUM and SCRL
    // indicators; any step failing returns -1, which fails the frame's creation.
    int OnCreate(LPCREATESTRUCT cs) override {
        static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                                          ID_INDICATOR_SCRL};
        if (CFrameWnd::OnCreate(cs) == -1 || !m_toolBar.CreateEx(this, 0, 0) ||
            !m_toolBar.LoadToolBar(IDR_MAINFRAME) || !m_statusBar.Create(this) ||
            !m_statusBar.SetIndicators(indicators, 4))
            return -1;
        return 0;
    }
    // OnPause loses to the document's handler; OnResume wins over the application's, since the
    // frame is asked before it.
    void OnPause() { g_log = "frame"; }
    void OnResume() { g_log = "frame"; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(TFrame, CFrameWnd)
    ON_COMMAND(ID_RECORD_PAUSE, &TFrame::OnPause)
    ON_COMMAND(ID_RECORD_RESUME, &TFrame::OnResume)
    ON_WM_CREATE()
END_MESSAGE_MAP()

class TApp : public CWinApp {
public:
    // The name gives the profile file its name, qmx-test.ini, as the recent-file tests show.
    TApp() : CWinApp("qmx-test") {}
    // The profile settings load the recent-file list (4 entries) before the template and shell
    // command open the first document; ParseCommandLine reads m_lpCmdLine, so Start sets it before
    // calling this.
    BOOL InitInstance() override {
        SetRegistryKey("Test Key");
        LoadStdProfileSettings(4);
        AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(TDoc),
                                              RUNTIME_CLASS(TFrame), RUNTIME_CLASS(TView)));
        CCommandLineInfo info;
        ParseCommandLine(info);
        return ProcessShellCommand(info);
    }
    void OnResume() { g_log = "app"; }
    void OnSettings() { g_log = "app"; }
    DECLARE_MESSAGE_MAP()
};
// File New and Open use CWinApp's own handlers; Open offers the template's filter and reads
// through TDoc::Serialize.
BEGIN_MESSAGE_MAP(TApp, CWinApp)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
    ON_COMMAND(ID_RECORD_RESUME, &TApp::OnResume)
    ON_COMMAND(ID_SYSTEM_SETTINGS, &TApp::OnSettings)
END_MESSAGE_MAP()

class FrameworkTest : public ::testing::Test {
protected:
    // Resets the globals a previous test may have changed, then starts the application so each
    // test begins with a main window.
    void SetUp() override {
        library = uitest::InstallTestLibrary(folder);
        ASSERT_TRUE(library);
        g_log.clear();
        g_saveAllowed = true;
        g_rejectFormat = false;
        Start();
    }
    // The application goes first, while the library it was built from still exists; the handle is
    // then cleared before the library is freed.
    void TearDown() override {
        app.reset();
        platform::AfxSetResourceHandle(nullptr);
    }
    // Destroys any running application before making the next, so only one exists at a time; a
    // second call acts as a new run that reads the profile back.
    void Start(const std::string& commandLine = "") {
        app.reset();
        app = std::make_unique<TApp>();
        app->m_lpCmdLine = commandLine;
        ASSERT_TRUE(app->InitInstance());
        main = uitest::MainWindow();
        ASSERT_NE(main, nullptr);
    }
    // Writes the bytes unchanged (binary mode) into the program folder and returns the full path.
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        std::string path = folder.dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    uitest::ProgramFolder folder;
    uitest::MessageLog messages;
    std::unique_ptr<platform::CResourceLibrary> library;
    std::unique_ptr<TApp> app;
    QMainWindow* main = nullptr;
};

// A command goes to the first of view, document, frame and application with a handler for it: save
// is handled by view and document, so view; pause by document and frame, so document; resume by
// frame and application, so frame.
TEST_F(FrameworkTest, CommandGoesToViewThenDocumentThenFrameThenApplication) {
    struct Case {
        unsigned id;
        const char* handler;
    };
    for (Case c :
         {Case{ID_RECORD_START, "view"}, Case{ID_FILE_SAVE, "view"}, Case{ID_RECORD_PAUSE, "doc"},
          Case{ID_RECORD_RESUME, "frame"}, Case{ID_SYSTEM_SETTINGS, "app"}}) {
        g_log.clear();
        // MenuItem reports whether the item exists and is enabled before ChooseMenuItem runs it.
        platform::test::CommandItem item = platform::test::MenuItem(c.id);
        ASSERT_TRUE(item.exists) << c.id;
        EXPECT_TRUE(item.enabled) << c.id;
        EXPECT_TRUE(platform::test::ChooseMenuItem(c.id));
        EXPECT_EQ(g_log, c.handler) << c.id;
    }
}

// ID_REPORT_HEADER is in the menu but no class here handles it, so the item is disabled and
// SendCommand returns FALSE.
TEST_F(FrameworkTest, CommandWithoutAnyHandlerIsDisabledAndDoesNothing) {
    QAction* item = uitest::OpenMenuItem(main, ID_REPORT_HEADER);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    auto* frame = dynamic_cast<CFrameWnd*>(app->m_pMainWnd);
    EXPECT_FALSE(frame->SendCommand(ID_REPORT_HEADER));
}

// With the update handler disabling save, the view's command handler exists yet nothing runs and
// g_log stays empty; enabling it again shows the next time the menu is opened.
TEST_F(FrameworkTest, UpdateHandlerDecidesOverAnExistingHandler) {
    g_saveAllowed = false;
    QAction* item = uitest::OpenMenuItem(main, ID_FILE_SAVE);
    EXPECT_FALSE(item->isEnabled());
    auto* frame = dynamic_cast<CFrameWnd*>(app->m_pMainWnd);
    EXPECT_FALSE(frame->SendCommand(ID_FILE_SAVE));
    EXPECT_EQ(g_log, "");

    g_saveAllowed = true;
    item = uitest::OpenMenuItem(main, ID_FILE_SAVE);
    EXPECT_TRUE(item->isEnabled());
}

// Toolbar states change only on an idle pass, where RunIdle applies the update handlers.
// ID_APP_ABOUT has no handler and stays disabled, and a disabled button's click runs nothing.
TEST_F(FrameworkTest, ToolbarButtonsFollowTheUpdateHandlersWhenIdle) {
    using platform::test::ToolbarButton;
    ASSERT_TRUE(ToolbarButton(ID_FILE_SAVE).exists);
    ASSERT_TRUE(ToolbarButton(ID_APP_ABOUT).exists); // no handler in this program
    g_saveAllowed = false;
    platform::test::RunIdle();
    EXPECT_FALSE(ToolbarButton(ID_FILE_SAVE).enabled);
    EXPECT_FALSE(ToolbarButton(ID_APP_ABOUT).enabled);
    EXPECT_FALSE(platform::test::ClickToolbarButton(ID_FILE_SAVE));
    EXPECT_EQ(g_log, "");
    g_saveAllowed = true;
    platform::test::RunIdle();
    EXPECT_TRUE(ToolbarButton(ID_FILE_SAVE).enabled);
    EXPECT_TRUE(platform::test::ClickToolbarButton(ID_FILE_SAVE));
    EXPECT_EQ(g_log, "view");
}

TEST_F(FrameworkTest, EventLoopUpdatesToolbarButtonsWhenItFallsIdle) {
    QAction* save = uitest::ToolbarButton(main, ID_FILE_SAVE);
    ASSERT_NE(save, nullptr);
    // Enables save first, so the later disabled state can only come from an idle pass inside Run.
    app->OnIdle(0);
    ASSERT_TRUE(save->isEnabled());
    g_saveAllowed = false;
    // The zero-delay timer ends the loop as soon as it runs; the disabled button then shows the
    // loop went idle and updated before leaving.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(app->Run(), 0);
    EXPECT_FALSE(save->isEnabled());
}

// Menu titles and item texts come from the library; the part after the tab becomes the item's
// shortcut.
TEST_F(FrameworkTest, MenuTextsAndShortcutsComeFromTheLibrary) {
    QStringList titles;
    for (QAction* a : main->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Record", "&View", "&Settings", "&Help"}));
    QAction* open = uitest::OpenMenuItem(main, ID_FILE_OPEN);
    EXPECT_EQ(open->text().toStdString(), "&Open...\tCtrl+O");
    EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(main->windowTitle().toStdString(), "TT - Test Recorder");
}

// Tooltip and icon come with the toolbar; hovering puts the button's prompt in the status bar, and
// leaving clears it and shows the "Ready" pane again.
TEST_F(FrameworkTest, ToolbarButtonShowsTooltipAndItsPromptWhileHovered) {
    QAction* open = uitest::ToolbarButton(main, ID_FILE_OPEN);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->toolTip().toStdString(), "Open");
    EXPECT_FALSE(open->icon().isNull());

    // The message pane and the indicators, each with the string of its id.
    EXPECT_EQ(platform::test::StatusBarTexts(),
              (std::vector<std::string>{"Ready", "CAP", "NUM", "SCRL"}));
    // The four panes are labels named "pane", one for the message and one per indicator.
    auto panes = main->statusBar()->findChildren<QLabel*>("pane");
    ASSERT_EQ(panes.size(), 4);

    QToolButton* button = nullptr;
    for (QToolButton* b : main->findChildren<QToolButton*>())
        if (b->defaultAction() == open)
            button = b;
    ASSERT_NE(button, nullptr);
    // Enter and leave are sent straight to the button, so no real pointer is needed.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(main->statusBar()->currentMessage().toStdString(), "Open a recording");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_TRUE(main->statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(panes.front()->isVisibleTo(main->statusBar())); // "Ready" shows again
}

TEST_F(FrameworkTest, FileOpenOffersTheDocumentFilterAndReadsTheChosenFile) {
    std::string path = WriteFile("run1.qmx", "QM-X");
    std::string filter;
    // The hook stands in for the file dialog: it gives the path to an open dialog, cancels any
    // other, and keeps the filter it was asked with.
    platform::SetFileDialogHook([&](const CFileDialog& d) -> std::optional<std::string> {
        filter = d.m_filter;
        return d.m_bOpenFileDialog ? std::optional<std::string>(path) : std::nullopt;
    });
    uitest::OpenMenuItem(main, ID_FILE_OPEN)->trigger();
    platform::SetFileDialogHook({});

    // rfind from position 0 matches only at the start, so this checks the filter begins with the
    // document's entry.
    EXPECT_EQ(filter.rfind("Test files (*.qmx)|*.qmx|", 0), 0u) << filter;
    EXPECT_EQ(g_loadedBytes, "QM-X");
    // The title takes the opened file's name, and no box means the read went through.
    EXPECT_EQ(main->windowTitle().toStdString(), "run1.qmx - Test Recorder");
    EXPECT_TRUE(messages.boxes.empty());
}

// A real toolkit file dialog: the template's pipe-separated filter becomes two name filters, the
// document's and All Files, and the chosen file is read.
TEST_F(FrameworkTest, PersonChoosesTheFileInTheToolkitDialog) {
    std::string path = WriteFile("picked.qmx", "QM-2");
    QStringList filters;
    platform::test::PersonAtModals person([&](platform::test::ModalWindow& window) {
        if (window.GetKind() != platform::test::ModalWindow::Kind::FileDialog)
            return false;
        filters = static_cast<QFileDialog*>(window.NativeWidget())->nameFilters();
        return window.ChooseFile(path);
    });
    uitest::OpenMenuItem(main, ID_FILE_OPEN)->trigger();
    EXPECT_EQ(filters, QStringList({"Test files (*.qmx)", "All Files (*)"}));
    EXPECT_EQ(g_loadedBytes, "QM-2");
}

// The toolkit's file dialog shows each file's size, type and date whole beside its name.
TEST_F(FrameworkTest, FileDialogShowsTheDetailColumnsWhole) {
    // An 11000-byte file with a long name, so the columns have real text to fit.
    const std::string path = WriteFile("a-recording-named-at-length.qmx", std::string(11000, 'x'));
    const QString dir = QFileInfo(QString::fromStdString(path)).absolutePath();
    std::vector<std::string> cut;
    bool seen = false;
    platform::test::PersonAtModals person([&](platform::test::ModalWindow& window) {
        if (window.GetKind() != platform::test::ModalWindow::Kind::FileDialog)
            return false;
        auto* dialog = static_cast<QFileDialog*>(window.NativeWidget());
        // The first look moves the dialog to the detail view and the file's folder and returns
        // false, so the person looks again once that is shown.
        if (dialog->directory().absolutePath() != dir ||
            dialog->viewMode() != QFileDialog::Detail) {
            dialog->setViewMode(QFileDialog::Detail);
            dialog->setDirectory(dir);
            return false;
        }
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        // Returning false waits while the folder has no rows yet.
        if (!tree || tree->model()->rowCount(tree->rootIndex()) == 0)
            return false; // the folder is still being read
        QCoreApplication::processEvents();
        const QHeaderView* header = tree->header();
        const QAbstractItemModel* model = tree->model();
        // Size, type and date: each cell's text and a few pixels of cell margin.
        for (int c = 1; c < header->count(); ++c) {
            int needed = 0;
            for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r)
                needed =
                    std::max(needed, tree->fontMetrics().horizontalAdvance(
                                         model->index(r, c, tree->rootIndex()).data().toString()));
            if (header->sectionSize(c) < needed + 6 ||
                header->sectionViewportPosition(c) + header->sectionSize(c) >
                    tree->viewport()->width())
                cut.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
        }
        seen = true;
        // Closes the dialog without a choice, so the menu command returns and the test can check
        // what was seen.
        window.Close();
        return true;
    });
    uitest::OpenMenuItem(main, ID_FILE_OPEN)->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(cut, std::vector<std::string>{});
}

// A hook returning no path is a cancelled dialog: nothing is read and the recent list stays empty.
TEST_F(FrameworkTest, CancelledFileDialogOpensNothing) {
    g_loadedBytes = "untouched";
    platform::SetFileDialogHook([](const CFileDialog&) { return std::optional<std::string>(); });
    uitest::OpenMenuItem(main, ID_FILE_OPEN)->trigger();
    platform::SetFileDialogHook({});
    EXPECT_EQ(g_loadedBytes, "untouched");
    EXPECT_TRUE(app->RecentFiles().empty());
}

// A missing file, a two-byte file and a four-byte file that Serialize rejects each give one
// exclamation box with the framework's text, no document and no recent entry, and the main window
// stays.
TEST_F(FrameworkTest, UnreadableFilesAreReportedWithTheFrameworkMessages) {
    struct Case {
        std::string path;
        bool reject;
        const char* message;
    };
    std::string shortFile = WriteFile("short.qmx", "QM");
    std::string badFile = WriteFile("bad.qmx", "XXXX");
    for (const Case& c : {Case{folder.dir + "/missing.qmx", false, "Failed to open document."},
                          Case{shortFile, false, "Unexpected file format."},
                          Case{badFile, true, "Unexpected file format."}}) {
        messages.boxes.clear();
        g_rejectFormat = c.reject;
        EXPECT_EQ(app->OpenDocumentFile(c.path.c_str()), nullptr) << c.path;
        ASSERT_EQ(messages.boxes.size(), 1u) << c.path;
        EXPECT_EQ(messages.boxes[0].text, c.message);
        // MB_ICONMASK keeps only the icon bits of the box type.
        EXPECT_EQ(messages.boxes[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    }
    EXPECT_TRUE(app->RecentFiles().empty());
    EXPECT_NE(uitest::MainWindow(), nullptr); // the window stays
}

// Trace: opening r1 to r5 keeps the four newest, r5 r4 r3 r2, dropping r1; opening r3 again moves
// it to the front, giving r3 r5 r4 r2.
TEST_F(FrameworkTest, RecentFileListKeepsTheFourNewestAcrossRuns) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 5; ++i)
        paths.push_back(WriteFile("r" + std::to_string(i) + ".qmx", "QM-1"));
    for (const std::string& p : paths)
        ASSERT_NE(app->OpenDocumentFile(p.c_str()), nullptr);
    ASSERT_NE(app->OpenDocumentFile(paths[2].c_str()), nullptr); // again: moves to the top

    std::vector<std::string> expected = {paths[2], paths[4], paths[3], paths[1]};
    EXPECT_EQ(app->RecentFiles(), expected);

    // Beside config.ini: the program folder can be written.
    std::string ini = folder.dir + "/qmx-test.ini";
    // The profile holds them as File1 to File4 under "Recent File List", newest first.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(platform::GetPrivateProfileString("Recent File List",
                                                    "File" + std::to_string(i + 1), "", 1000, ini),
                  expected[i]);

    // The new run's menu shows all four entries, the first enabled and naming r3.qmx, and choosing
    // it opens that file.
    Start(); // a new run reads the list back and shows it in place of the placeholder
    EXPECT_EQ(app->RecentFiles(), expected);
    EXPECT_NE(uitest::OpenMenuItem(main, ID_FILE_MRU_FILE1 + 3), nullptr);
    QAction* first = uitest::OpenMenuItem(main, ID_FILE_MRU_FILE1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_TRUE(first->text().endsWith("r3.qmx"));

    first->trigger();
    EXPECT_EQ(main->windowTitle().toStdString(), "r3.qmx - Test Recorder");
}

// Every replacement of the list's file waits for the disk: a file already at the top of the list
// (the same recording saved again, Start's Save As of the file just used) writes nothing.
TEST_F(FrameworkTest, RecentFileListIsNotRewrittenWhenItStaysTheSame) {
    // Opening the file at the top of the list again; an unchanged inode and modification time, to
    // the nanosecond, show the profile was neither replaced nor rewritten.
    const std::string path = WriteFile("r.qmx", "QM-1");
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    const std::string ini = folder.dir + "/qmx-test.ini";
    struct stat before {};
    ASSERT_EQ(::stat(ini.c_str(), &before), 0);
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    struct stat after {};
    ASSERT_EQ(::stat(ini.c_str(), &after), 0);
    EXPECT_TRUE(after.st_ino == before.st_ino && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
        << "the unchanged list was written again";
    EXPECT_EQ(app->RecentFiles(), std::vector<std::string>{path});
}

// With the program folder read-only, the list goes to the user profile under config/qmx inside the
// test folder, and nothing is written beside the program. Permissions come back right after the
// open so the folder can be cleaned up.
TEST_F(FrameworkTest, RecentFileListOfAReadOnlyProgramGoesToTheUserFolder) {
    std::string path = WriteFile("r.qmx", "QM-1");
    ::chmod(folder.dir.c_str(), 0555);
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    ::chmod(folder.dir.c_str(), 0755);
    EXPECT_EQ(platform::GetPrivateProfileString("Recent File List", "File1", "", 1000,
                                                folder.dir + "/config/qmx/qmx-test.ini"),
              path);
    EXPECT_FALSE(std::filesystem::exists(folder.dir + "/qmx-test.ini"));
}

// A file opened by a relative name reopens from the recent-file list when the program runs in
// another folder.
TEST_F(FrameworkTest, RecentFilesHoldWholePaths) {
    // The file is opened by a name relative to the test folder, then the working folder moves to
    // the root, where that name would not resolve; the list still holds the whole path and reopens
    // it. The working folder is restored before the checks.
    std::filesystem::create_directory(folder.dir + "/rel");
    std::ofstream(folder.dir + "/rel/r.qmx", std::ios::binary) << "QM-2";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.dir);
    ASSERT_NE(app->OpenDocumentFile("rel/r.qmx"), nullptr);
    std::filesystem::current_path("/");
    EXPECT_EQ(app->RecentFiles(), std::vector<std::string>{folder.dir + "/rel/r.qmx"});
    g_loadedBytes.clear();
    uitest::OpenMenuItem(main, ID_FILE_MRU_FILE1)->trigger();
    std::filesystem::current_path(before);
    EXPECT_EQ(g_loadedBytes, "QM-2");
    EXPECT_TRUE(messages.boxes.empty());
}

// An entry whose file has gone shows the open failure and is taken off the list.
TEST_F(FrameworkTest, RecentFileThatCannotBeOpenedLeavesTheList) {
    std::string path = WriteFile("gone.qmx", "QM-2");
    ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
    std::filesystem::remove(path);
    uitest::OpenMenuItem(main, ID_FILE_MRU_FILE1)->trigger();
    EXPECT_TRUE(app->RecentFiles().empty());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Failed to open document."});
}

// The switch is skipped and the quoted path with a space is taken whole as the file, then opened
// during start.
TEST_F(FrameworkTest, FileArgumentOfTheCommandLineIsOpened) {
    std::string path = WriteFile("arg file.qmx", "QM-1");
    Start("/e \"" + path + "\"");
    EXPECT_EQ(g_loadedBytes, "QM-1");
    EXPECT_EQ(main->windowTitle().toStdString(), "arg file.qmx - Test Recorder");
}

TEST_F(FrameworkTest, ListCellsAndHeadingsReadAsShown) {
    auto* view = dynamic_cast<CFrameWnd*>(app->m_pMainWnd)->GetActiveView();
    auto* list = dynamic_cast<CListCtrl*>(view->GetDlgItem(IDC_CHANNEL_LIST));
    ASSERT_NE(list, nullptr);
    // Columns and rows inserted before the first shift the others along: "No." becomes heading 0
    // and "Ch" heading 1, row "1" comes before "2". A cell past the last row reads empty, and a
    // control that is no list reports 0 rows.
    list->InsertColumn(0, "Ch");
    list->InsertColumn(0, "No.", LVCFMT_RIGHT); // before the first: headings move along
    list->InsertItem(0, "2");
    list->SetItemText(0, 1, "oven");
    list->InsertItem(0, "1"); // before the first row
    using namespace platform::test;
    EXPECT_EQ(ListColumnCount(IDC_CHANNEL_LIST), 2);
    EXPECT_EQ(ListRowCount(IDC_CHANNEL_LIST), 2);
    EXPECT_EQ(ListHeading(IDC_CHANNEL_LIST, 0), "No.");
    EXPECT_EQ(ListHeading(IDC_CHANNEL_LIST, 1), "Ch");
    EXPECT_EQ(ListCell(IDC_CHANNEL_LIST, 0, 0), "1");
    EXPECT_EQ(ListCell(IDC_CHANNEL_LIST, 1, 0), "2");
    EXPECT_EQ(ListCell(IDC_CHANNEL_LIST, 1, 1), "oven");
    EXPECT_EQ(ListCell(IDC_CHANNEL_LIST, 2, 0), ""); // past the last row
    EXPECT_EQ(ListRowCount(IDC_TIME_SCROLL), 0);     // no list
}

// Switches such as /e and -E, in either case, are skipped, while a path starting with a slash is a
// file; only the first such token counts, so x.qmx after the quoted path is ignored, and no file
// at all means File New.
TEST(CommandLine, SwitchesAreSkippedAndTheFirstOtherTokenIsTheFile) {
    struct Case {
        const char* line;
        CCommandLineInfo::Shell shell;
        const char* file;
    };
    for (Case c :
         {Case{"", CCommandLineInfo::FileNew, ""}, Case{"/e", CCommandLineInfo::FileNew, ""},
          Case{"-E /E", CCommandLineInfo::FileNew, ""},
          Case{"/home/e/run.qmx", CCommandLineInfo::FileOpen, "/home/e/run.qmx"},
          Case{"/E \"/tmp/a b.qmx\" x.qmx", CCommandLineInfo::FileOpen, "/tmp/a b.qmx"},
          Case{"run.qmx /e", CCommandLineInfo::FileOpen, "run.qmx"}}) {
        CWinApp app("qmx-test");
        app.m_lpCmdLine = c.line;
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.shell) << c.line;
        EXPECT_EQ(info.m_strFileName, c.file) << c.line;
    }
}

// A real one-millisecond timer: events run for up to 5000 short passes until it fires. KillTimer
// is TRUE for a live timer and FALSE once it is gone.
TEST_F(FrameworkTest, WindowTimerArrivesAtOnTimerWithItsId) {
    auto* frame = dynamic_cast<CFrameWnd*>(app->m_pMainWnd);
    auto* view = dynamic_cast<TView*>(frame->GetActiveView());
    ASSERT_EQ(view->SetTimer(7, 1), 7u);
    for (int i = 0; i < 5000 && view->timerIds.empty(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    ASSERT_FALSE(view->timerIds.empty());
    EXPECT_EQ(view->timerIds.front(), 7u);
    EXPECT_TRUE(view->KillTimer(7));
    EXPECT_FALSE(view->KillTimer(7));
}

// On the clock a timer fires only when the test fires what is due: not before its time, once
// however late (as a late real timer does), earliest first, a killed one not at all.
TEST_F(FrameworkTest, WindowTimersOnTheClockFireWhenDueEarliestFirstAndOnce) {
    // A clock the test steps by hand; the timers read Milliseconds, and Sleep returns at once.
    class StepClock final : public platform::IClock {
    public:
        platform::LocalTime Now() override { return {2026, 12, 12, 8, 0, 0}; }
        void Sleep(int) override {}
        std::int64_t Milliseconds() override { return ms; }
        std::int64_t ms = 0;
    } clock;
    platform::SetClock(&clock);
    // From here timers fire only inside FireDueTimers, which returns how many fired.
    platform::SetTimersOnClock(true);
    auto* view = dynamic_cast<TView*>(dynamic_cast<CFrameWnd*>(app->m_pMainWnd)->GetActiveView());
    view->SetTimer(1, 300);
    view->SetTimer(2, 100);
    // Set at ms 0: timer 1 due at 300, timer 2 at 100, timer 3 at 50 but killed before it is due.
    view->SetTimer(3, 50);
    EXPECT_TRUE(view->KillTimer(3));
    clock.ms = 99;
    EXPECT_EQ(platform::FireDueTimers(), 0);
    clock.ms = 1000;
    // At 1000 both are late by many periods, yet each fires once, the earliest due first: 2 then
    // 1.
    EXPECT_EQ(platform::FireDueTimers(), 2);
    EXPECT_EQ(view->timerIds, (std::vector<UINT_PTR>{2, 1}));
    // Then a period after the time it fired at.
    clock.ms = 1099;
    // Timer 2 fired at 1000, so its next turn is 1100 and 1099 fires nothing.
    EXPECT_EQ(platform::FireDueTimers(), 0);
    clock.ms = 1100;
    EXPECT_EQ(platform::FireDueTimers(), 1);
    EXPECT_EQ(view->timerIds.back(), 2u);
    EXPECT_TRUE(view->KillTimer(1));
    EXPECT_TRUE(view->KillTimer(2));
    // Back to real timers and the real clock before the local clock goes out of scope.
    platform::SetTimersOnClock(false);
    platform::SetClock(nullptr);
}

TEST_F(FrameworkTest, MouseOverAPlainChildWindowReachesTheFormWithItsKeyFlags) {
    // The frame is shown maximized so the form's controls are on screen to be hit.
    app->m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    auto* view = dynamic_cast<TView*>(dynamic_cast<CFrameWnd*>(app->m_pMainWnd)->GetActiveView());
    CRect chart, button;
    view->GetDlgItem(IDC_CHART)->GetWindowRect(&chart);
    view->GetDlgItem(IDC_APPLY)->GetWindowRect(&button);
    const int x = chart.left + 10, y = chart.top + 20;
    using Mouse = TView::Mouse;
    // The key flags given with a move arrive unchanged at OnMouseMove, together with the point
    // given to MouseMove.
    for (UINT flags : {0u, MK_LBUTTON, MK_LBUTTON | MK_SHIFT, MK_LBUTTON | MK_CONTROL,
                       MK_RBUTTON | MK_MBUTTON}) {
        view->mouse.clear();
        ASSERT_TRUE(platform::test::MouseMove({x, y}, flags));
        EXPECT_EQ(view->mouse, (std::vector<Mouse>{{false, flags, x, y}})) << flags;
    }
    view->mouse.clear();
    // A click with Shift arrives as a button down carrying MK_LBUTTON together with MK_SHIFT.
    ASSERT_TRUE(platform::test::MouseClick({x, y}, MK_SHIFT));
    EXPECT_EQ(view->mouse, (std::vector<Mouse>{{true, MK_LBUTTON | MK_SHIFT, x, y}}));

    // A control takes the mouse itself.
    view->mouse.clear();
    // Over the button neither the move nor the click reaches the form.
    ASSERT_TRUE(platform::test::MouseMove({button.left + 2, button.top + 2}, 0));
    ASSERT_TRUE(platform::test::MouseClick({button.left + 2, button.top + 2}));
    EXPECT_TRUE(view->mouse.empty());
}

// ClickScrollBar sends the part's code then SB_ENDSCROLL, both with position 0; the thumb moves
// only where OnHScroll moves it: line right from 50 to 55, the other parts not at all, and a drag
// to 80 reports tracking, the final position and the end, then keeps 80.
TEST_F(FrameworkTest, ScrollBarReportsRequestsAndKeepsTheThumbWhereTheWindowPutsIt) {
    auto* view = dynamic_cast<TView*>(dynamic_cast<CFrameWnd*>(app->m_pMainWnd)->GetActiveView());
    auto* bar = dynamic_cast<CScrollBar*>(view->GetDlgItem(IDC_TIME_SCROLL));
    ASSERT_NE(bar, nullptr);
    bar->SetScrollRange(0, 100);
    bar->SetScrollPos(50);
    using Scroll = TView::Scroll;
    using platform::test::ScrollBarPart;

    ASSERT_TRUE(platform::test::ClickScrollBar(IDC_TIME_SCROLL, ScrollBarPart::LineRight));
    EXPECT_EQ(view->scrolls, (std::vector<Scroll>{{SB_LINERIGHT, 0, bar}, {SB_ENDSCROLL, 0, bar}}));
    EXPECT_EQ(bar->GetScrollPos(), 55);

    // Requests the window ignores leave the thumb in place.
    struct Case {
        ScrollBarPart part;
        UINT code;
    };
    for (Case c :
         {Case{ScrollBarPart::LineLeft, SB_LINELEFT}, Case{ScrollBarPart::PageLeft, SB_PAGELEFT},
          Case{ScrollBarPart::PageRight, SB_PAGERIGHT}}) {
        view->scrolls.clear();
        ASSERT_TRUE(platform::test::ClickScrollBar(IDC_TIME_SCROLL, c.part));
        EXPECT_EQ(view->scrolls, (std::vector<Scroll>{{c.code, 0, bar}, {SB_ENDSCROLL, 0, bar}}));
        EXPECT_EQ(bar->GetScrollPos(), 55) << c.code;
    }

    view->scrolls.clear();
    ASSERT_TRUE(platform::test::DragScrollThumb(IDC_TIME_SCROLL, 80));
    EXPECT_EQ(view->scrolls,
              (std::vector<Scroll>{
                  {SB_THUMBTRACK, 80, bar}, {SB_THUMBPOSITION, 80, bar}, {SB_ENDSCROLL, 0, bar}}));
    EXPECT_EQ(bar->GetScrollPos(), 80);
}

TEST_F(FrameworkTest, PaintOfTheFormArrivesAtOnPaint) {
    app->m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    auto* view = dynamic_cast<TView*>(dynamic_cast<CFrameWnd*>(app->m_pMainWnd)->GetActiveView());
    // Invalidating the form brings an OnPaint within up to 100 passes of the event loop.
    const int before = view->paints;
    view->Invalidate();
    for (int i = 0; i < 100 && view->paints == before; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(view->paints, before);

    // A control that changes repaints itself, not the form under it.
    const int settled = view->paints;
    view->SetDlgItemText(IDC_ELAPSED_TIME, "changed");
    view->GetDlgItem(IDC_TIME_DIV_EDIT)->Invalidate();
    // Twenty passes give the controls time to repaint; the form's count must still equal settled.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(view->paints, settled);
}

TEST_F(FrameworkTest, ControlTakesTheBrushItsWindowGivesAndKeepsItsColoursWithTheDefault) {
    app->m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    auto* view = dynamic_cast<TView*>(dynamic_cast<CFrameWnd*>(app->m_pMainWnd)->GetActiveView());
    QWidget* edit = uitest::Control(main->centralWidget(), IDC_TIME_DIV_EDIT);
    ASSERT_NE(edit, nullptr);
    const QColor before = edit->palette().color(QPalette::Base);
    view->redEdit = true;
    // grab paints the edit, which asks the view for its brush; the red brush becomes the edit's
    // base colour, and the default afterwards restores the colour it had.
    edit->grab();
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 0, 0));
    view->redEdit = false;
    edit->grab();
    EXPECT_EQ(edit->palette().color(QPalette::Base), before);
}

TEST_F(FrameworkTest, WindowsAtRestPaintNoMore) {
    app->m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    QWidget* chart = uitest::Control(main->centralWidget(), IDC_CHART);
    struct Counter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // The first settle lets the showing paint finish; the filters then count any further paint of
    // the chart or the form, which must be none.
    settle();
    chart->installEventFilter(&counter);
    main->centralWidget()->installEventFilter(&counter);
    settle();
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(FrameworkTest, DrawingOnAPlainChildWindowOutsidePaintIsWhatItShows) {
    auto* view = dynamic_cast<TView*>(dynamic_cast<CFrameWnd*>(app->m_pMainWnd)->GetActiveView());
    CWnd* chart = view->GetDlgItem(IDC_CHART);
    CRect r;
    chart->GetClientRect(&r);
    ASSERT_GT(r.Width(), 20);
    // Drawing through GetDC outside any paint stays in the chart's picture: the fill covers x 2 to
    // 11 and y 3 to 12, right and bottom edges excluded, so (11, 12) is blue and (12, 12) is not.
    CDC* dc = chart->GetDC();
    CBrush blue(RGB(0, 0, 255));
    CRect square(2, 3, 12, 13);
    dc->FillRect(&square, &blue);
    // R2_NOT inverts what is under the line at x 15, so its pixels are 255 minus each channel of
    // the background, read at (20, 5) away from the drawing.
    dc->SetROP2(R2_NOT);
    dc->MoveTo(15, 0);
    dc->LineTo(15, 10);
    chart->ReleaseDC(dc);

    // The window's own picture matches its client size.
    platform::test::Picture p = platform::test::WindowImage(*chart);
    ASSERT_EQ(p.width, r.Width());
    ASSERT_EQ(p.height, r.Height());
    EXPECT_EQ(p.At(2, 3), RGB(0, 0, 255));
    EXPECT_EQ(p.At(11, 12), RGB(0, 0, 255));
    EXPECT_NE(p.At(12, 12), RGB(0, 0, 255));
    // What the toolkit shows holds the same drawing.
    QImage shown = uitest::Control(main->centralWidget(), IDC_CHART)->grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(0, 0, 255));
    // The inverted line over the form's grey background.
    const QColor under = shown.pixelColor(20, 5);
    EXPECT_EQ(shown.pixelColor(15, 5),
              QColor(255 - under.red(), 255 - under.green(), 255 - under.blue()));

    // A window without a picture of its own is drawn nowhere.
    EXPECT_TRUE(platform::test::WindowImage(*view).Empty());
    // The view has no picture, so this fill lands nowhere; the test only needs the call to return.
    CClientDC viewDc(view);
    viewDc.FillRect(&square, &blue);
}

} // namespace

namespace {

// CWaitCursor pushes a wait override cursor; Restore pops it, and the end of the wait does not pop
// again, so a cursor set by someone else after Restore survives. The test removes that one itself.
TEST(WaitCursor, ShowsWhileItLivesAndRestoresOnce) {
    platform::EnsureGuiApplication();
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        CWaitCursor wait;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        wait.Restore();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        QApplication::setOverrideCursor(Qt::CrossCursor); // someone else's cursor
    }
    ASSERT_NE(QApplication::overrideCursor(), nullptr); // left alone by the ended wait
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QApplication::restoreOverrideCursor();
}

// A termination signal ends the event loop; one ignored on purpose (nohup) stays ignored and
// the loop runs on. Each in a process of its own, as the handlers stay.
TEST(EndOnSignals, HandledSignalsEndTheLoopAndIgnoredOnesStayIgnored) {
    // The threadsafe style runs each child by re-executing the test binary, so it starts without
    // this process's application or handlers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child: an ignored signal is ignored before the handlers go in; a handled signal ends
    // the loop with 0, otherwise a timer ends it with 7 after 500 ms.
    auto run = [](int signal, bool ignored) {
        platform::EnsureGuiApplication();
        if (ignored)
            std::signal(signal, SIG_IGN);
        platform::EndEventLoopsOnSignals();
        ::raise(signal);
        QTimer::singleShot(500, [] { QCoreApplication::exit(7); });
        return QCoreApplication::exec();
    };
    // std::exit carries the loop's result out as the child's exit code: 0 for the handled SIGTERM
    // and SIGINT, 7 for the ignored SIGHUP.
    EXPECT_EXIT(std::exit(run(SIGTERM, false)), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(run(SIGINT, false)), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(run(SIGHUP, true)), ::testing::ExitedWithCode(7), "");
}

} // namespace

namespace {

// The toolkit's own dialogs (file, print, page setup, colour, message-box buttons) speak the
// language of the installed library: Chinese through the toolkit's translations, else English.
TEST(ToolkitLanguage, FollowsTheInstalledLibrary) {
    // Both language libraries are loaded from QMX_BIN_DIR; making one the resource handle switches
    // the toolkit's translations with it, checked through two strings of the toolkit's own
    // contexts. The old handle is restored at the end.
    platform::EnsureGuiApplication();
    const std::string bin = std::getenv("QMX_BIN_DIR");
    auto chinese = platform::CResourceLibrary::Load(bin + "/QMXCsRes.so", nullptr);
    auto english = platform::CResourceLibrary::Load(bin + "/QMXEnRes.so", nullptr);
    ASSERT_TRUE(chinese && english);
    const platform::CResourceLibrary* before = platform::AfxGetResourceHandle();
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };

    platform::AfxSetResourceHandle(chinese.get());
    EXPECT_EQ(lookIn(), QString::fromUtf8("查找范围："));
    EXPECT_EQ(cancel(), QString::fromUtf8("取消"));
    platform::AfxSetResourceHandle(english.get());
    EXPECT_EQ(lookIn(), "Look in:");
    EXPECT_EQ(cancel(), "Cancel");
    platform::AfxSetResourceHandle(before);
}

// The serial watcher asks for "Can't create event object!" from its own thread. With the
// toolkit's boxes installed, the window thread shows it and the worker gets the answer pressed.
TEST(MessageBoxFromAWorkerThread, IsShownByTheWindowThread) {
    platform::EnsureGuiApplication();
    // The toolkit's boxes replace the current handler, which is restored before the first
    // assertion so a failed answer does not leave them installed.
    const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler({});
    platform::InstallMessageBoxes();
    std::string text;
    bool onWindowThread = false;
    platform::test::PersonAtModals person([&](platform::test::ModalWindow& window) {
        if (window.GetKind() != platform::test::ModalWindow::Kind::MessageBox)
            return false;
        text = window.Text();
        onWindowThread = static_cast<QWidget*>(window.NativeWidget())->thread() == qApp->thread();
        return window.Press(IDNO);
    });
    // Atomic, since the worker writes it while the window thread polls it.
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = AfxMessageBox("Can't create event object!", MB_YESNO); });
    // The window thread runs events for up to 20000 ms, showing the box the worker asked for,
    // until the answer arrives.
    const bool answered = platform::test::RunEventsUntil([&] { return answer != 0; }, 20000);
    // The worker is joined only once it has its answer; otherwise it is detached, since joining
    // would wait on a box nobody answers.
    if (answered)
        worker.join();
    else
        worker.detach();
    platform::SetMessageBoxHandler(previous);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(text, "Can't create event object!");
    EXPECT_TRUE(onWindowThread);
}

} // namespace
