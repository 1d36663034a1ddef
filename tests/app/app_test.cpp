// The program's shell driven as a user would: start-up with its language choice and failures,
// the frame, the enable rules of the recording and file commands, File New, the about box.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "app/app.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "platform/ui_support.h"
#include "resources/resource.h"

namespace {

// Sets one environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        m_old = old ? old : "";
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    std::string m_old;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::EnsureGuiApplication();
        platform::SetClock(&clock);
        g_samplingRunning = 0;
        g_samplingPaused = 0;
    }
    void TearDown() override {
        app.reset();
        platform::AfxSetResourceHandle(nullptr);
        platform::SetCoInitializeResult(S_OK);
        platform::SetDialogAnswer({});
        platform::SetClock(nullptr);
        g_samplingRunning = 0;
        g_samplingPaused = 0;
    }
    BOOL Start(const std::string& commandLine = "") {
        app.reset();
        platform::AfxSetResourceHandle(nullptr);
        app = std::make_unique<CQMXApp>();
        app->m_lpCmdLine = commandLine;
        return app->InitInstance();
    }
    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app->m_pMainWnd); }
    CQMXView* View() const { return dynamic_cast<CQMXView*>(Frame()->GetActiveView()); }

    uitest::NoSleepClock clock;
    ScopedEnv locale{"LC_ALL", "en_US.UTF-8"};
    std::unique_ptr<uitest::ProgramFolder> folder = std::make_unique<uitest::ProgramFolder>();
    uitest::MessageLog messages;
    std::unique_ptr<CQMXApp> app;
};

TEST_F(AppTest, StartsMaximisedWithTheMainFormBoundToTheView) {
    ASSERT_TRUE(Start());
    QMainWindow* main = uitest::MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isMaximized());
    EXPECT_EQ(main->windowTitle().toStdString(), "TT - Test Recorder");

    CQMXView* view = View();
    for (CWnd* member : std::initializer_list<CWnd*>{&view->m_timeScroll, &view->m_tempDivSpin,
                                                     &view->m_timeDivSpin, &view->m_tempBottomSpin,
                                                     &view->m_dataList, &view->m_channelList})
        EXPECT_TRUE(member->IsAttached());
    EXPECT_EQ(view->GetDlgItem(IDC_TIME_DIV_SPIN), &view->m_timeDivSpin);
    EXPECT_EQ(view->GetDlgItemText(IDC_TIME_DIV_EDIT), "30");
    EXPECT_EQ(view->GetDlgItemText(IDC_TEMP_DIV_EDIT), "10");
    EXPECT_EQ(view->GetDlgItemText(IDC_TEMP_BOTTOM_EDIT), "0");
    int lower = 0, upper = 0;
    view->m_tempBottomSpin.GetRange32(lower, upper);
    EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(-100, 1000));
    view->m_timeScroll.GetScrollRange(&lower, &upper);
    EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(0, 32767));
    EXPECT_EQ(view->GetDlgItemText(IDC_ELAPSED_TIME), "00:00:00");
}

TEST_F(AppTest, ViewAsksForTheWholeScreen) {
    ASSERT_TRUE(Start());
    CREATESTRUCT cs;
    cs.x = cs.y = 50;
    ASSERT_TRUE(View()->PreCreateWindow(cs));
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(cs.x, 0);
    EXPECT_EQ(cs.y, 0);
    EXPECT_EQ(cs.cx, screen.width());
    EXPECT_EQ(cs.cy, screen.height());
}

TEST_F(AppTest, StatusBarHasExactlyTheMessagePaneAndThreeIndicators) {
    ASSERT_TRUE(Start());
    CStatusBar& bar = Frame()->m_wndStatusBar;
    ASSERT_EQ(bar.GetCount(), 4);
    const UINT ids[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    const char* texts[] = {"Ready", "CAP", "NUM", "SCRL"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bar.GetItemID(i), ids[i]);
        EXPECT_EQ(bar.GetPaneText(i), texts[i]);
    }
    EXPECT_EQ(uitest::MainWindow()->statusBar()->findChildren<QLabel*>().size(), 4);
}

TEST_F(AppTest, RecordingAndFileCommandsFollowTheirEnableRules) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* state;
        int running, paused, loaded;
        bool fileCommands, start, pause, resume;
    };
    const Case cases[] = {
        {"at start", 0, 0, 0, true, true, true, false},
        {"running", 1, 0, 0, false, false, true, false},
        {"paused", 1, 1, 0, true, false, false, true},
        {"file loaded", 0, 0, 1, true, false, false, false},
        {"file loaded while paused", 1, 1, 1, true, false, false, false},
    };
    QMainWindow* main = uitest::MainWindow();
    for (const Case& c : cases) {
        g_samplingRunning = c.running;
        g_samplingPaused = c.paused;
        View()->Store().m_fileLoaded = c.loaded;
        app->OnIdle(0);
        struct Expect {
            unsigned id;
            bool enabled;
        };
        for (Expect e : {Expect{ID_FILE_NEW, c.fileCommands}, Expect{ID_FILE_OPEN, c.fileCommands},
                         Expect{ID_SYSTEM_SETTINGS, c.fileCommands},
                         Expect{ID_RECORD_START, c.start}, Expect{ID_RECORD_PAUSE, c.pause},
                         Expect{ID_RECORD_RESUME, c.resume}}) {
            QAction* item = uitest::OpenMenuItem(main, e.id);
            ASSERT_NE(item, nullptr) << e.id;
            EXPECT_EQ(item->isEnabled(), e.enabled) << c.state << ", menu item " << e.id;
            if (QAction* button = uitest::ToolbarButton(main, e.id)) {
                EXPECT_EQ(button->isEnabled(), e.enabled) << c.state << ", button " << e.id;
            }
        }
    }
}

TEST_F(AppTest, CommandsWithoutHandlersAreDisabled) {
    ASSERT_TRUE(Start());
    QMainWindow* main = uitest::MainWindow();
    for (unsigned id : {ID_FILE_SAVE, ID_REPORT_HEADER, ID_FILE_PRINT_SETUP}) {
        QAction* item = uitest::OpenMenuItem(main, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_FALSE(item->isEnabled()) << id;
    }
    EXPECT_TRUE(uitest::OpenMenuItem(main, ID_APP_ABOUT)->isEnabled());
}

TEST_F(AppTest, FileNewEmptiesTheStoreAndResetsTheForm) {
    ASSERT_TRUE(Start());
    CQMXView* view = View();
    view->Store().m_fileLoaded = 1;
    view->Store().m_lastIndex = 42;
    view->m_timeDivSpin.SetPos(5);
    view->m_cursorTimeText = "01:02:03";
    view->UpdateData(FALSE);
    view->m_dataList.InsertColumn(0, "No.");
    view->m_dataList.InsertItem(0, "0");

    uitest::OpenMenuItem(uitest::MainWindow(), ID_FILE_NEW)->trigger();

    EXPECT_EQ(View(), view); // the one view is reused
    EXPECT_EQ(view->Store().m_fileLoaded, 0);
    EXPECT_EQ(view->Store().m_lastIndex, 0);
    EXPECT_EQ(view->GetDlgItemText(IDC_TIME_DIV_EDIT), "30");
    EXPECT_EQ(view->GetDlgItemText(IDC_ELAPSED_TIME), "00:00:00");
    EXPECT_EQ(view->m_dataList.GetItemCount(), 0);
}

TEST_F(AppTest, AboutBoxOpensFromItsCommandAndIsAnswered) {
    ASSERT_TRUE(Start());
    UINT shown = 0;
    platform::SetDialogAnswer([&](CDialog& d) -> UINT {
        shown = d.TemplateId();
        return IDOK;
    });
    uitest::OpenMenuItem(uitest::MainWindow(), ID_APP_ABOUT)->trigger();
    EXPECT_EQ(shown, IDD_ABOUTBOX);
}

TEST_F(AppTest, AboutBoxClosesWhenThePersonPressesOk) {
    ASSERT_TRUE(Start());
    QString caption;
    auto driver = uitest::OnDialog([&](QDialog* dialog) {
        caption = dialog->windowTitle();
        uitest::PressButton(dialog);
    });
    dynamic_cast<CFrameWnd*>(app->m_pMainWnd)->SendCommand(ID_APP_ABOUT);
    EXPECT_EQ(caption.toStdString(), "About Test Recorder");
    EXPECT_EQ(uitest::DialogWindow(), nullptr);
}

TEST_F(AppTest, LanguageLibraryIsChosenByTheSwitchAnywhereInTheCommandLine) {
    struct Case {
        const char* commandLine;
        const char* library;
    };
    for (Case c : {Case{"/E", "QMXEnRes.so"}, Case{"/e", "QMXEnRes.so"},
                   Case{"x /e", "QMXEnRes.so"}, Case{"/home/e/run1.qmx", "QMXEnRes.so"},
                   Case{"", "QMXCsRes.so"}, Case{"foo", "QMXCsRes.so"}}) {
        std::string other = std::string(c.library) == "QMXEnRes.so" ? "QMXCsRes.so" : "QMXEnRes.so";
        for (bool present : {true, false}) {
            app.reset();
            folder.reset();
            folder = std::make_unique<uitest::ProgramFolder>(
                std::vector<std::string>{present ? c.library : other});
            messages.boxes.clear();
            BOOL started = Start(c.commandLine);
            bool loaded = platform::AfxGetResourceHandle() != nullptr;
            EXPECT_EQ(loaded, present) << '"' << c.commandLine << "\" with only "
                                       << (present ? c.library : other);
            if (!present) {
                EXPECT_FALSE(started);
                EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Can not load the resource."});
            }
        }
    }
}

TEST_F(AppTest, MissingLibraryIsReportedInTheLanguageOfTheLocaleAndNoWindowOpens) {
    struct Case {
        const char* locale;
        const char* message;
    };
    for (Case c : {Case{"zh_CN.UTF-8", "不能装载资源。"}, Case{"en_US.UTF-8", "Can not load the resource."},
                   Case{"C", "Can not load the resource."}}) {
        app.reset();
        folder.reset();
        folder = std::make_unique<uitest::ProgramFolder>(std::vector<std::string>{});
        messages.boxes.clear();
        ScopedEnv language("LC_ALL", c.locale);
        EXPECT_FALSE(Start());
        ASSERT_EQ(messages.boxes.size(), 1u) << c.locale;
        EXPECT_EQ(messages.boxes[0].text, c.message);
        EXPECT_EQ(messages.boxes[0].type, MB_OK);
        EXPECT_EQ(app->m_pMainWnd, nullptr);
        EXPECT_EQ(uitest::MainWindow(), nullptr);
    }
}

TEST_F(AppTest, FileThatCannotBeOpenedAtStartEndsTheProgram) {
    EXPECT_FALSE(Start(folder->dir + "/missing.qmx"));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Failed to open document."});
    EXPECT_EQ(uitest::MainWindow(), nullptr);
}

TEST_F(AppTest, FrameWithoutToolbarOrFormIsAbandonedWithTheFrameworkMessage) {
    for (const char* missing : {"toolbar", "form"}) {
        messages.boxes.clear();
        ScopedEnv drop("QMX_TEST_RES_DROP", missing);
        EXPECT_FALSE(Start()) << missing;
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Failed to create empty document."});
        EXPECT_EQ(app->m_pMainWnd, nullptr);
        EXPECT_EQ(uitest::MainWindow(), nullptr);
    }
}

TEST_F(AppTest, ComFailureIsReportedAndExitsWithCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::SetMessageBoxHandler({}); // the text goes to standard error
            platform::SetCoInitializeResult(S_FALSE);
            Start();
        },
        ::testing::ExitedWithCode(1), "初始化COM支持库失败!");
}

TEST_F(AppTest, ClosingTheViewStopsTheSamplingThread) {
    ASSERT_TRUE(Start());
    g_samplingRunning = 1;
    app.reset();
    EXPECT_EQ(g_samplingRunning.load(), 0);
    EXPECT_EQ(uitest::MainWindow(), nullptr);
}

TEST_F(AppTest, RealLanguageLibrariesBuildTheWholeShell) {
    const char* bin = std::getenv("QMX_BIN_DIR");
    if (!bin)
        GTEST_SKIP() << "QMX_BIN_DIR is not set";
    for (const char* commandLine : {"", "/e"}) {
        app.reset();
        folder.reset();
        folder = std::make_unique<uitest::ProgramFolder>(std::vector<std::string>{});
        for (const char* name : {"QMXEnRes.so", "QMXCsRes.so"})
            std::filesystem::copy_file(std::string(bin) + "/" + name, folder->dir + "/" + name);
        ASSERT_TRUE(Start(commandLine)) << commandLine;
        CQMXView* view = View();
        for (CWnd* member : std::initializer_list<CWnd*>{
                 &view->m_timeScroll, &view->m_tempDivSpin, &view->m_timeDivSpin,
                 &view->m_tempBottomSpin, &view->m_dataList, &view->m_channelList})
            EXPECT_TRUE(member->IsAttached()) << commandLine;
        EXPECT_EQ(view->GetDlgItemText(IDC_TIME_DIV_EDIT), "30") << commandLine;
        EXPECT_EQ(Frame()->m_wndStatusBar.GetCount(), 4);
        EXPECT_NE(uitest::ToolbarButton(uitest::MainWindow(), ID_RECORD_START), nullptr);
        EXPECT_NE(uitest::OpenMenuItem(uitest::MainWindow(), ID_APP_ABOUT), nullptr);
    }
}

} // namespace
