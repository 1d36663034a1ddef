/*
 * Starts the application. The command line picks the resource library (English with /E or /e,
 * Chinese otherwise), and the system locale picks the language of the message shown when that
 * library fails to load. Start-up then initialises COM and registers the single-document template
 * of document, frame and view. It handles the shell command, shows the main window maximised and
 * offers the recovery copies of an earlier run. ExecutableString supplies the few strings needed
 * before any library is loaded.
 */
#include "app/app.h"

#include <cstdlib>

#include "app/document.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "platform/core/paths.h"
#include "resources/resource.h"

namespace {

class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

} // namespace

const char* ChooseResourceLibrary(const std::string& commandLine) {
    // A plain substring search: a switch inside a path or a word counts too.
    if (commandLine.find("/E") != std::string::npos || commandLine.find("/e") != std::string::npos)
        return "QMXEnRes.dll";
    return "QMXCsRes.dll";
}

std::string ExecutableString(unsigned id) {
    switch (id) {
    case 1: return "不能装载资源。";
    case 2: return "Can not load the resource.";
    case IDR_MAINFRAME:
        return "ZA-ZU多路温度测试仪\nAA\nZA-ZU多路温度测试仪\nZA-ZU 文件 (*.qmx)\n.qmx\n"
               "ZA-ZU.Document\nZA-ZU Document";
    default: return std::string();
    }
}

void PrepareToolkitLanguage(const std::string& commandLine) {
    platform::KeepLocaleLanguageName(true);
    const std::string library = ChooseResourceLibrary(commandLine);
    // The toolkit follows the chosen library, not the locale, so /E on a Chinese system still
    // gives English dialogs.
    platform::SetToolkitLanguage(library == "QMXCsRes.dll" ? "Chinese" : "English");
}

CQMXApp::CQMXApp() = default;

BEGIN_MESSAGE_MAP(CQMXApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, &CQMXApp::OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
    ON_COMMAND(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

BOOL CQMXApp::InitInstance() {
    AfxEnableControlContainer();

    // Only the language of the failure message below depends on the locale.
    std::string localeLanguage = platform::LocaleLanguageName();

    const char* libraryName = ChooseResourceLibrary(m_lpCmdLine);
    m_hResourceLibrary = platform::CResourceLibrary::Load(libraryName, nullptr).release();
    if (!m_hResourceLibrary) {
        // String 1 is the Chinese message and 2 the English one; any locale name other than
        // Chinese gets English.
        AfxMessageBox(ExecutableString(localeLanguage == "Chinese" ? 1 : 2), MB_OK);
        return FALSE;
    }
    platform::AfxSetResourceHandle(m_hResourceLibrary);

    // Any result but S_OK ends the process with exit code 1, including S_FALSE for a thread that
    // was already initialised.
    if (CoInitialize(nullptr) != S_OK) {
        AfxMessageBox("初始化COM支持库失败!", MB_OK);
        std::exit(1);
    }

    Enable3dControlsStatic();
    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(4);

    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CQMXDoc),
                                          RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CQMXView)));

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;

    m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    m_pMainWnd->UpdateWindow();
    // What an earlier run could not save to a file (a kill, a crash, a power cut) is offered.
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd))
        if (auto* view = dynamic_cast<CQMXView*>(frame->GetActiveView()))
            view->OfferRecoveryCopies();
    return TRUE;
}

void CQMXApp::OnAppAbout() {
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
