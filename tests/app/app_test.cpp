// The program's shell driven as a user would: start-up with its language choice and failures,
// the frame, the enable rules of the recording and file commands, File New, the about box.
#include <gtest/gtest.h>

#include <optional>

#include "acquisition/mailbox.h"
#include "acquisition/sampling_thread.h"
#include "app/app.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "app_fixture.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "platform/core/paths.h"
#include "platform/testing/testing.h"
#include "resources/resource.h"
#include "support/manual_clock.h"
#include "support/program_folder.h"
#include "support/sim_peer.h"

namespace {

// Sets one environment variable for a scope.
class ScopedEnv {
public:
    // Records whether the variable was set, and its old text, before overwriting it, so the
    // destructor can tell an unset variable from an empty one.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        m_old = old ? old : "";
        setenv(name, value, 1);
    }
    // Puts the old text back, or removes the variable if it had none; setting it to an empty
    // string would leave it defined.
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every use here passes a
    // string literal.
    const char* m_name;
    bool m_had;
    std::string m_old;
};

// Adds to the shared fixture a program folder holding the language libraries, an English locale
// for each test, and a log of the message boxes shown.
class AppTest : public AppFixture {
protected:
    // The fixture first drops the application; then the COM result and dialog answers that some
    // tests change are put back.
    void TearDown() override {
        AppFixture::TearDown();
        platform::SetCoInitializeResult(S_OK);
        platform::SetDialogAnswer({});
    }
    // Builds a fresh application with no resource library left from an earlier start and runs its
    // start-up with the given command line; false means start-up was abandoned.
    BOOL Start(const std::string& commandLine = "") {
        app.reset();
        platform::AfxSetResourceHandle(nullptr);
        app = std::make_unique<CQMXApp>();
        app->m_lpCmdLine = commandLine;
        return app->InitInstance();
    }
    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app->m_pMainWnd); }
    CQMXView* View() const { return dynamic_cast<CQMXView*>(Frame()->GetActiveView()); }

    // Members are made in order and destroyed in reverse, so the locale is set before the folder
    // exists and restored only after the folder and the log are gone.
    ScopedEnv locale{"LC_ALL", "en_US.UTF-8"};
    // Held by pointer so tests can replace it with a folder that holds only chosen libraries; the
    // old one is reset first.
    std::unique_ptr<uitest::ProgramFolder> folder = std::make_unique<uitest::ProgramFolder>();
    platform::test::MessageBoxLog messages;
};

TEST_F(AppTest, StartsMaximisedWithTheMainFormBoundToTheView) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(platform::test::MainWindowExists());
    EXPECT_TRUE(platform::test::MainWindowMaximized());
    EXPECT_EQ(platform::test::MainWindowTitle(), "TT - Test Recorder");

    CQMXView* view = View();
    // Each control member must be attached to its window in the form, or the view's later calls on
    // it would reach no control.
    for (CWnd* member : std::initializer_list<CWnd*>{&view->m_timeScroll, &view->m_tempDivSpin,
                                                     &view->m_timeDivSpin, &view->m_tempBottomSpin,
                                                     &view->m_dataList, &view->m_channelList})
        EXPECT_TRUE(member->IsAttached());
    // The dialog item lookup must return the member itself, not a second wrapper around the same
    // window.
    EXPECT_EQ(view->GetDlgItem(IDC_TIME_DIV_SPIN), &view->m_timeDivSpin);
    EXPECT_EQ(view->GetDlgItemText(IDC_TIME_DIV_EDIT), "30");
    EXPECT_EQ(view->GetDlgItemText(IDC_TEMP_DIV_EDIT), "100"); // 10.0 degrees, as drawn
    EXPECT_EQ(view->GetDlgItemText(IDC_TEMP_BOTTOM_EDIT), "0");
    int lower = 0, upper = 0;
    view->m_tempBottomSpin.GetRange32(lower, upper);
    // The bottom spin's range runs from -100 to 1000.
    EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(-100, 1000));
    view->m_timeScroll.GetScrollRange(&lower, &upper);
    EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(0, 32767));
    EXPECT_EQ(view->GetDlgItemText(IDC_ELAPSED_TIME), "00:00:00");
}

TEST_F(AppTest, MessageBoxesCarryTheProgramsTitleNotItsFileName) {
    ASSERT_TRUE(Start());
    platform::test::MessageBoxLog boxLog;
    AfxMessageBox("a message", MB_ICONEXCLAMATION);
    ASSERT_EQ(boxLog.boxes.size(), 1u);
    EXPECT_EQ(boxLog.boxes[0].caption, ""); // the application's title, which is:
    EXPECT_EQ(platform::ApplicationTitle(), "Test Recorder");
}

TEST_F(AppTest, ViewAsksForTheWholeScreen) {
    ASSERT_TRUE(Start());
    CREATESTRUCT cs;
    // Starts away from the corner, so the checks below show that PreCreateWindow overwrote the
    // position.
    cs.x = cs.y = 50;
    ASSERT_TRUE(View()->PreCreateWindow(cs));
    // A zero-sized screen would make the size checks pass without proving anything.
    ASSERT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_EQ(cs.x, 0);
    EXPECT_EQ(cs.y, 0);
    EXPECT_EQ(cs.cx, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(cs.cy, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(AppTest, StatusBarShowsTheMessagePaneTheRecordingPaneAndThreeIndicators) {
    ASSERT_TRUE(Start());
    CStatusBar& bar = Frame()->m_wndStatusBar;
    // The panes in order: the message pane, the recording pane, then the three keyboard
    // indicators.
    const UINT ids[] = {ID_SEPARATOR, ID_INDICATOR_RECORDING, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                        ID_INDICATOR_SCRL};
    ASSERT_EQ(bar.GetCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bar.GetItemID(i), ids[i]) << i;
    // Before any recording, the recording pane reads Idle.
    EXPECT_EQ(platform::test::StatusBarTexts(),
              (std::vector<std::string>{"Ready", "Idle", "CAP", "NUM", "SCRL"}));
}

TEST_F(AppTest, RecordingAndFileCommandsFollowTheirEnableRules) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* state;
        int running, paused, loaded;
        bool fileCommands, start, pause, resume;
    };
    const Case cases[] = {
        // Pause and Resume wait for a recording begun by Start (record_test has those).
        {"at start", 0, 0, 0, true, true, false, false},
        {"running", 1, 0, 0, false, false, false, false},
        {"paused", 1, 1, 0, true, false, false, false},
        {"file loaded", 0, 0, 1, true, false, false, false},
        {"file loaded while paused", 1, 1, 1, true, false, false, false},
    };
    for (const Case& c : cases) {
        // The update handlers read these flags and the store's loaded flag; OnIdle makes them run,
        // so each case's menu state comes from its own values.
        g_samplingRunning = c.running;
        g_samplingPaused = c.paused;
        View()->Store().m_fileLoaded = c.loaded;
        app->OnIdle(0);
        struct Expect {
            unsigned id;
            bool enabled;
        };
        for (Expect e :
             {Expect{ID_FILE_NEW, c.fileCommands}, Expect{ID_FILE_OPEN, c.fileCommands},
              Expect{ID_SYSTEM_SETTINGS, c.fileCommands}, Expect{ID_RECORD_START, c.start},
              Expect{ID_RECORD_PAUSE, c.pause}, Expect{ID_RECORD_RESUME, c.resume}}) {
            platform::test::CommandItem item = platform::test::MenuItem(e.id);
            ASSERT_TRUE(item.exists) << e.id;
            EXPECT_EQ(item.enabled, e.enabled) << c.state << ", menu item " << e.id;
            platform::test::CommandItem button = platform::test::ToolbarButton(e.id);
            // Not every command has a toolbar button; only the buttons present are checked.
            if (button.exists) {
                EXPECT_EQ(button.enabled, e.enabled) << c.state << ", button " << e.id;
            }
        }
    }
}

TEST_F(AppTest, FileNewEmptiesTheStoreAndResetsTheForm) {
    ASSERT_TRUE(Start());
    CQMXView* view = View();
    // Dirties the store, a spin, the cursor text and the table, so each check after File New shows
    // a reset.
    view->Store().m_fileLoaded = 1;
    view->Store().m_lastIndex = 42;
    view->m_timeDivSpin.SetPos(5);
    view->m_cursorTimeText = "01:02:03";
    view->UpdateData(FALSE);
    view->m_dataList.InsertColumn(0, "No.");
    view->m_dataList.InsertItem(0, "0");

    ASSERT_TRUE(platform::test::ChooseMenuItem(ID_FILE_NEW));

    EXPECT_EQ(View(), view); // the one view is reused
    EXPECT_EQ(view->Store().m_fileLoaded, 0);
    EXPECT_EQ(view->Store().m_lastIndex, 0);
    EXPECT_EQ(view->GetDlgItemText(IDC_TIME_DIV_EDIT), "30");
    EXPECT_EQ(view->GetDlgItemText(IDC_ELAPSED_TIME), "00:00:00");
    // The table is refilled from the emptied store, which holds no sample yet.
    EXPECT_EQ(view->m_dataList.GetItemCount(), 0);
}

TEST_F(AppTest, AboutBoxOpensFromItsCommandAndIsAnswered) {
    ASSERT_TRUE(Start());
    // The next modal is answered with OK; shown records which dialogs opened, here only the about
    // box.
    platform::test::DialogAnswers dialogs;
    dialogs.AnswerNext(IDOK);
    ASSERT_TRUE(platform::test::ChooseMenuItem(ID_APP_ABOUT));
    EXPECT_EQ(dialogs.shown, std::vector<UINT>{IDD_ABOUTBOX});
}

TEST_F(AppTest, AboutBoxClosesWhenThePersonPressesOk) {
    ASSERT_TRUE(Start());
    std::string caption;
    bool pressed = false;
    // Windows other than dialogs are left alone by returning false. For a dialog, its caption is
    // kept and OK is pressed.
    platform::test::PersonAtModals person([&](platform::test::ModalWindow& window) {
        if (window.GetKind() != platform::test::ModalWindow::Kind::Dialog)
            return false;
        caption = window.Caption();
        pressed = window.Press(IDOK);
        return true;
    });
    EXPECT_TRUE(platform::test::SendCommand(ID_APP_ABOUT)); // returns once the box has closed
    EXPECT_EQ(caption, "About Test Recorder");
    EXPECT_TRUE(pressed);
}

TEST_F(AppTest, LanguageLibraryIsChosenByTheSwitchAnywhereInTheCommandLine) {
    struct Case {
        const char* commandLine;
        const char* library;
    };
    // The switch is found in any case and anywhere: "x /e" has it after another word, and
    // "/home/e/run1.qmx" contains "/e" inside a path, so both pick the English library; "" and
    // "foo" fall back to the Chinese one.
    for (Case c : {Case{"/E", "QMXEnRes.so"}, Case{"/e", "QMXEnRes.so"},
                   Case{"x /e", "QMXEnRes.so"}, Case{"/home/e/run1.qmx", "QMXEnRes.so"},
                   Case{"", "QMXCsRes.so"}, Case{"foo", "QMXCsRes.so"}}) {
        // The library the command line does not choose, put alone in the folder for the absent
        // case.
        std::string other = std::string(c.library) == "QMXEnRes.so" ? "QMXCsRes.so" : "QMXEnRes.so";
        for (bool present : {true, false}) {
            app.reset();
            folder.reset();
            folder = std::make_unique<uitest::ProgramFolder>(
                std::vector<std::string>{present ? c.library : other});
            messages.boxes.clear();
            BOOL started = Start(c.commandLine);
            bool loaded = platform::AfxGetResourceHandle() != nullptr;
            // A resource handle is set only when the chosen library loaded, so it matches whether
            // that library was present.
            EXPECT_EQ(loaded, present)
                << '"' << c.commandLine << "\" with only " << (present ? c.library : other);
            if (!present) {
                // Finding only the other language's library is still a failure: start-up stops
                // with the English message under the test's English locale.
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
    for (Case c :
         {Case{"zh_CN.UTF-8", "不能装载资源。"}, Case{"en_US.UTF-8", "Can not load the resource."},
          Case{"C", "Can not load the resource."}}) {
        app.reset();
        folder.reset();
        // An empty folder, so no library can load and only the locale decides the message.
        folder = std::make_unique<uitest::ProgramFolder>(std::vector<std::string>{});
        messages.boxes.clear();
        ScopedEnv language("LC_ALL", c.locale);
        EXPECT_FALSE(Start());
        ASSERT_EQ(messages.boxes.size(), 1u) << c.locale;
        EXPECT_EQ(messages.boxes[0].text, c.message);
        EXPECT_EQ(messages.boxes[0].type, MB_OK);
        // Start-up stops before making a frame.
        EXPECT_EQ(app->m_pMainWnd, nullptr);
        EXPECT_FALSE(platform::test::MainWindowExists());
    }
}

// The program's start sets the toolkit's locale for the library it chooses (Chinese without /E);
// the message that the library cannot be loaded still follows the system's LANG.
TEST_F(AppTest, MissingLibraryMessageFollowsTheSystemLocaleThroughTheProgramsStart) {
    struct Case {
        const char* lang;
        const char* commandLine;
        const char* message;
    };
    for (Case c : {Case{"C", "", "Can not load the resource."},
                   Case{"en_US.UTF-8", "", "Can not load the resource."},
                   Case{"zh_CN.UTF-8", "/E", "不能装载资源。"}}) {
        SCOPED_TRACE(c.lang);
        folder.reset();
        folder = std::make_unique<uitest::ProgramFolder>(std::vector<std::string>{});
        messages.boxes.clear();
        {
            ScopedEnv lang("LANG", c.lang);
            // Clearing these three leaves LANG as the only locale setting.
            ScopedEnv all("LC_ALL", "");
            ScopedEnv messagesLocale("LC_MESSAGES", "");
            ScopedEnv time("LC_TIME", "");
            PrepareToolkitLanguage(c.commandLine); // as main() does
            app.reset();
            platform::AfxSetResourceHandle(nullptr);
            app = std::make_unique<CQMXApp>();
            app->m_lpCmdLine = c.commandLine;
            EXPECT_FALSE(app->InitInstance());
        }
        platform::KeepLocaleLanguageName(false);
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].text, c.message);
    }
}

TEST_F(AppTest, FileThatCannotBeOpenedAtStartEndsTheProgram) {
    // A file named on the command line that does not exist in the program folder.
    EXPECT_FALSE(Start(folder->dir + "/missing.qmx"));
    // What failed, the file and the system's reason.
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Cannot open\n" + folder->dir +
                                       "/missing.qmx\nNo such file or directory"});
    EXPECT_FALSE(platform::test::MainWindowExists());
}

TEST_F(AppTest, FrameWithoutToolbarOrFormIsAbandonedWithTheFrameworkMessage) {
    for (const char* missing : {"toolbar", "form"}) {
        messages.boxes.clear();
        // Each run drops one of the resources the frame needs, the toolbar or the form.
        ScopedEnv drop("QMX_TEST_RES_DROP", missing);
        EXPECT_FALSE(Start()) << missing;
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Failed to create empty document."});
        EXPECT_EQ(app->m_pMainWnd, nullptr);
        EXPECT_FALSE(platform::test::MainWindowExists());
    }
}

TEST_F(AppTest, ComFailureIsReportedAndExitsWithCodeOne) {
    // The threadsafe style re-runs the test binary in the child, so the exit happens in a process
    // started afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::SetMessageBoxHandler({}); // the text goes to standard error
            platform::SetCoInitializeResult(S_FALSE);
            Start();
        },
        ::testing::ExitedWithCode(1), "初始化COM支持库失败!");
}

TEST_F(AppTest, ClosingTheViewStopsARunningSamplingThread) {
    ASSERT_TRUE(Start());
    // A thread sampling a simulated QM-X every second, on a clock the test moves.
    ManualClock sampleClock;
    sampleClock.SetEndedCheck([] { return !SamplingThreadAlive(); });
    // Runs the simulator as a separate peer; an empty path means it did not start.
    SimPeer sim({"--model", "QM-X"});
    ASSERT_FALSE(sim.Path().empty()) << "qmx-sim did not start";
    // Reopens the program's own port at the simulator's path and 2400 baud; Open returns 1 on
    // success.
    g_serialPort.Close();
    g_serialPort.m_portName = sim.Path();
    g_serialPort.m_baud = 2400;
    ASSERT_EQ(g_serialPort.Open(), 1);
    g_instrumentType = kModelQMX;
    g_groupCount = 1;
    g_sampleInterval = 1;
    g_sampleMailbox.ClearFull();
    // Sampling sleeps on this clock, so the thread only moves when the test runs it.
    platform::SetClock(&sampleClock);
    // Uses the program's own link, the one the view's close must reach.
    StartSamplingThread(g_instrument);
    ASSERT_TRUE(sampleClock.WaitUntilSleeping());
    ASSERT_TRUE(sampleClock.RunFor(3000)); // it samples while the view lives
    EXPECT_TRUE(g_sampleMailbox.IsFull());
    ASSERT_TRUE(SamplingThreadAlive());

    app.reset(); // frame, view and document close

    EXPECT_FALSE(platform::test::MainWindowExists());
    // At its next look at the flag the thread ends: it sleeps no more.
    EXPECT_FALSE(sampleClock.RunFor(3000)) << "the thread went on sampling";
    EXPECT_TRUE(WaitForSamplingThread(10000));

    g_samplingRunning = 0; // a failed expectation above must not leave the thread behind
    // Release lets a thread still asleep on the test clock wake, so the wait can finish before the
    // clock and port go.
    sampleClock.Release();
    WaitForSamplingThread(10000);
    platform::SetClock(nullptr);
    g_serialPort.Close();
    g_sampleMailbox.ClearFull();
}

TEST_F(AppTest, RealLanguageLibrariesBuildTheWholeShell) {
    const char* bin = std::getenv("QMX_BIN_DIR");
    // Needs the built language libraries; without their folder the test is skipped, not failed.
    if (!bin)
        GTEST_SKIP() << "QMX_BIN_DIR is not set";
    // Once with the Chinese default and once with the English switch; both libraries are copied in
    // each time.
    for (const char* commandLine : {"", "/e"}) {
        app.reset();
        folder.reset();
        folder = std::make_unique<uitest::ProgramFolder>(std::vector<std::string>{});
        // Copies the real libraries instead of the test folder's, so the shell is built from the
        // resources that ship.
        for (const char* name : {"QMXEnRes.so", "QMXCsRes.so"})
            std::filesystem::copy_file(std::string(bin) + "/" + name, folder->dir + "/" + name);
        ASSERT_TRUE(Start(commandLine)) << commandLine;
        CQMXView* view = View();
        for (CWnd* member : std::initializer_list<CWnd*>{
                 &view->m_timeScroll, &view->m_tempDivSpin, &view->m_timeDivSpin,
                 &view->m_tempBottomSpin, &view->m_dataList, &view->m_channelList})
            EXPECT_TRUE(member->IsAttached()) << commandLine;
        EXPECT_EQ(view->GetDlgItemText(IDC_TIME_DIV_EDIT), "30") << commandLine;
        EXPECT_EQ(Frame()->m_wndStatusBar.GetCount(), 5);
        EXPECT_TRUE(platform::test::ToolbarButton(ID_RECORD_START).exists);
        EXPECT_TRUE(platform::test::MenuItem(ID_APP_ABOUT).exists);
    }
}

} // namespace
