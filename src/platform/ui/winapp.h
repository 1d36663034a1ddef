// The application object: command line, document templates, recent-file list, the main window
// and the event loop; plus the COM start-up call the program makes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/docview.h"
#include "platform/ui/frame.h"

class CWinApp;
CWinApp* AfxGetApp();

class CCommandLineInfo {
public:
    enum Shell { FileNew, FileOpen, FileNothing };
    Shell m_nShellCommand = FileNew;
    std::string m_strFileName;

    // One token of the command line. A token beginning with '-', or a '/' followed only by
    // letters ("/e"), is a switch; the first other token names the file to open.
    virtual void ParseParam(const std::string& token, BOOL flag, BOOL last);
    virtual ~CCommandLineInfo() = default;
};

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    // Idle processing: update handlers of the main frame's menu items and toolbar buttons.
    virtual BOOL OnIdle(LONG count);

    void AddDocTemplate(CDocTemplate* docTemplate);
    CDocTemplate* DocTemplate() const;
    void SetRegistryKey(const char* key);
    void LoadStdProfileSettings(UINT maxMru = 4);
    void ParseCommandLine(CCommandLineInfo& info);
    BOOL ProcessShellCommand(CCommandLineInfo& info);
    virtual CDocument* OpenDocumentFile(const char* pathName);

    // The recent-file list, newest first, kept in "<application name>.ini" in the folder of the
    // program's settings (platform::SettingsDirectory).
    void AddToRecentFileList(const std::string& path);
    const std::vector<std::string>& RecentFiles() const { return m_recentFiles; }
    std::string ProfilePath() const;

    // Starts the event loop; returns the exit code.
    int Run();

    // The framework's own handlers that applications route through their maps.
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();
    // Print Setup: the page-setup dialog; its choice holds until the program ends (print.cpp).
    void OnFilePrintSetup();

    BOOL OnCmdMsg(UINT id, UINT code, CCmdUI* update) override;
    BOOL HasCommandHandler(UINT id) const override;

    std::string m_lpCmdLine;
    const char* m_pszAppName = nullptr;
    std::string m_strRegistryKey;
    CWnd* m_pMainWnd = nullptr;

protected:
    void AfxEnableControlContainer() {} // no containers on this platform
    void Enable3dControlsStatic() {}    // controls are three-dimensional already

    DECLARE_MESSAGE_MAP()

private:
    void SaveRecentFiles();
    bool OpenRecentFile(UINT id);

    std::string m_appNameStorage;
    bool m_namedByProgram = false;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::vector<std::string> m_recentFiles;
    UINT m_maxMru = 0;
};

// Program entry: makes the toolkit's application with the real message boxes, sets the command
// line, runs InitInstance and the event loop.
int AfxWinMain(int argc, char** argv);

namespace platform {
// Makes sure the toolkit's application exists, for code that builds windows outside
// AfxWinMain (tests, qmx-cli).
void EnsureGuiApplication();
// Before the toolkit's application is made: a private XDG_RUNTIME_DIR when none is set.
void PrepareRuntimeDirectory();
// From now on the toolkit's own dialogs speak the language of the installed library.
void FollowLanguageLibrary();
// Before AfxWinMain: the toolkit's system locale, which it reads once as it starts, for the dates
// and sizes its file dialogs show and the system's messages: "Chinese" or "English".
void SetToolkitLanguage(const std::string& language);
// Installs message boxes of the toolkit as the handler of AfxMessageBox. A box asked for from
// another thread is shown by the window thread; the asking thread waits for the answer.
void InstallMessageBoxes();
// The command line as the program sees it: the arguments after the program name joined by
// spaces, each containing a space quoted.
std::string JoinCommandLine(int argc, char** argv);
// SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, Ctrl-C in the terminal) end the event loops,
// so the program ends as after its main window closed: frame, view and document are destroyed
// as usual. AfxWinMain installs this; once is enough. A signal that comes before the main loop
// runs (a message box at start-up) ends the program all the same: no box is shown after it
// and the main loop does not start.
void EndEventLoopsOnSignals();
// A termination signal has come.
bool EndSignalled();
} // namespace platform

using HRESULT = long;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
HRESULT CoInitialize(void* reserved);
namespace platform {
// Tests make CoInitialize return another result.
void SetCoInitializeResult(HRESULT result);
} // namespace platform
