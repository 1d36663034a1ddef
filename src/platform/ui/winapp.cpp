#include "platform/ui/winapp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTranslator>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/afxres.h"
#include "platform/core/afxstrings.h"
#include "platform/core/msgbox.h"
#include "platform/core/paths.h"
#include "platform/core/profile.h"
#include "platform/core/reslib.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qtwnd_p.h"

namespace {

CWinApp* g_app = nullptr;
HRESULT g_coInitializeResult = S_OK;
const char* const kRecentSection = "Recent File List";

} // namespace

CWinApp* AfxGetApp() { return g_app; }

HRESULT CoInitialize(void*) { return g_coInitializeResult; }

namespace platform {

void SetCoInitializeResult(HRESULT result) { g_coInitializeResult = result; }

// The toolkit's application object takes the environment's locale; numbers shown, typed and
// written (lists, fields, config.ini, spreadsheet text, reports) keep the decimal point.
void KeepDecimalPoint() { std::setlocale(LC_NUMERIC, "C"); }

void UseUiFont() {
    QFont font = QApplication::font();
    font.setFamilies(UiFamilies(QString()));
    QApplication::setFont(font);
}

// Without a desktop session XDG_RUNTIME_DIR is unset and the toolkit warns about it on every
// start, then uses /tmp/runtime-<user>. That folder, made private beforehand, keeps it quiet.
void PrepareRuntimeDirectory() {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set)
        return;
    const passwd* user = ::getpwuid(::geteuid());
    const std::string name = "/runtime-" + (user && user->pw_name ? std::string(user->pw_name)
                                                                  : std::to_string(::geteuid()));
    const char* tmp = std::getenv("TMPDIR");
    for (const std::string& base :
         {std::string(tmp && *tmp == '/' ? tmp : "/tmp"), std::string("/tmp")}) {
        const std::string dir = base + name;
        (void)::mkdir(dir.c_str(), 0700);
        struct stat st {};
        // Someone else's folder is left for the toolkit to refuse; our own is made private.
        if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            ((st.st_mode & 0077) == 0 || ::chmod(dir.c_str(), 0700) == 0)) {
            ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            return;
        }
    }
}

namespace {

// The toolkit's texts (file, print, page-setup, colour dialogs, message-box buttons) follow the
// language of the installed library: Chinese from the toolkit's own translations, else English.
void FollowLibraryLanguage(const CResourceLibrary* library) {
    static QTranslator* translator = nullptr;
    if (!qApp)
        return;
    const bool chinese = library && library->Language() == "Chinese";
    // Sizes, dates and names of file kinds in the file dialogs follow the default locale.
    QLocale::setDefault(chinese ? QLocale(QLocale::Chinese, QLocale::China) : QLocale::c());
    if (chinese == (translator != nullptr))
        return;
    if (!chinese) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
        return;
    }
    auto* loaded = new QTranslator(qApp);
    if (loaded->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(loaded))
        translator = loaded;
    else
        delete loaded; // no translations installed: the toolkit stays English
}

} // namespace

void FollowLanguageLibrary() { SetResourceHandleListener(FollowLibraryLanguage); }

// Only messages and times: the character type (input methods) and numbers stay as they are.
void SetToolkitLanguage(const std::string& language) {
    const char* locale = language == "Chinese" ? "zh_CN.UTF-8" : "C";
    setenv("LC_MESSAGES", locale, 1);
    setenv("LC_TIME", locale, 1);
}

void EnsureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    PrepareRuntimeDirectory();
    static int argc = 1;
    static char name[] = "qmx";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives as long as the process
    KeepDecimalPoint();
    UseUiFont();
    FollowLanguageLibrary();
}

namespace {

int ShowMessageBox(const MessageBoxRecord& box);

// The toolkit's windows live on the window thread only: a box built on a worker thread
// crashes the program. The worker hands it over and waits; a box the window thread never
// gets to (the program ends) answers Cancel.
int ShowFromWorker(const MessageBoxRecord& box) {
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    QMetaObject::invokeMethod(
        qApp, [box, answer] { answer->set_value(ShowMessageBox(box)); }, Qt::QueuedConnection);
    answer.reset();
    try {
        return result.get();
    } catch (const std::future_error&) {
        return IDCANCEL;
    }
}

int ShowMessageBox(const MessageBoxRecord& box) {
    QMessageBox dialog(MainWidget());
    dialog.setWindowTitle(ToQt(box.caption.empty() ? ApplicationTitle() : box.caption));
    dialog.setText(ToQt(box.text));
    switch (box.type & MB_ICONMASK) {
    case MB_ICONHAND: dialog.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: dialog.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: dialog.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: dialog.setIcon(QMessageBox::Information); break;
    default: dialog.setIcon(QMessageBox::NoIcon);
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int result;
    };
    std::vector<Choice> choices;
    switch (box.type & MB_TYPEMASK) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNOCANCEL:
        choices = {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}};
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices)
        buttons |= c.button;
    dialog.setStandardButtons(buttons);
    const std::size_t preferred = (box.type & MB_DEFMASK) >> 8;
    dialog.setDefaultButton(choices[preferred < choices.size() ? preferred : 0].button);
    // After a termination signal no one is there to answer: the box is not shown.
    QMessageBox::StandardButton pressed = QMessageBox::NoButton;
    if (!EndSignalled())
        pressed = static_cast<QMessageBox::StandardButton>(dialog.exec());
    for (const Choice& c : choices)
        if (c.button == pressed)
            return c.result;
    // Closed without a button: Cancel where there is one, else the only answer.
    for (const Choice& c : choices)
        if (c.result == static_cast<int>(IDCANCEL))
            return c.result;
    return choices.back().result;
}

} // namespace

void InstallMessageBoxes() {
    SetMessageBoxHandler([](const MessageBoxRecord& box) {
        if (!qApp)
            return static_cast<int>(IDCANCEL);
        if (QThread::currentThread() != qApp->thread())
            return ShowFromWorker(box);
        return ShowMessageBox(box);
    });
}

std::string JoinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!line.empty())
            line += ' ';
        line += arg.find(' ') != std::string::npos ? "\"" + arg + "\"" : arg;
    }
    return line;
}

} // namespace platform

// Command line.

void CCommandLineInfo::ParseParam(const std::string& token, BOOL flag, BOOL) {
    if (flag || m_nShellCommand == FileOpen)
        return;
    m_strFileName = token;
    m_nShellCommand = FileOpen;
}

// Application.

CWinApp::CWinApp(const char* appName) {
    m_namedByProgram = appName != nullptr;
    if (appName)
        m_appNameStorage = appName;
    else {
        // Without a name of its own the application is called after its program file.
        std::string path = platform::GetModuleFileName();
        m_appNameStorage = path.substr(path.find_last_of('/') + 1);
    }
    m_pszAppName = m_appNameStorage.c_str();
    platform::SetApplicationTitle(m_appNameStorage);
    g_app = this;
    // Dialogs and message boxes sit on the application's main window.
    platform::SetMainWindowHook([]() -> CWnd* { return g_app ? g_app->m_pMainWnd : nullptr; });
}

CWinApp::~CWinApp() {
    m_templates.clear(); // frame, view and document go with their template
    m_pMainWnd = nullptr;
    if (g_app == this)
        g_app = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

BOOL CWinApp::OnIdle(LONG) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd))
        frame->OnIdleUpdateCmdUI();
    return FALSE;
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
    m_templates.emplace_back(docTemplate);
    // Message boxes carry the program's title in the library's language, not the file's name.
    std::string title;
    if (!m_namedByProgram && m_templates.size() == 1 &&
        docTemplate->GetDocString(title, CDocTemplate::windowTitle))
        platform::SetApplicationTitle(title);
}

CDocTemplate* CWinApp::DocTemplate() const {
    return m_templates.empty() ? nullptr : m_templates.front().get();
}

void CWinApp::SetRegistryKey(const char* key) { m_strRegistryKey = key ? key : ""; }

std::string CWinApp::ProfilePath() const {
    return platform::SettingsDirectory() + "/" + m_appNameStorage + ".ini";
}

void CWinApp::LoadStdProfileSettings(UINT maxMru) {
    m_maxMru = maxMru;
    m_recentFiles.clear();
    for (UINT i = 1; i <= maxMru; ++i) {
        std::string file = platform::GetPrivateProfileString(
            kRecentSection, "File" + std::to_string(i), "", 4096, ProfilePath());
        if (!file.empty() &&
            std::find(m_recentFiles.begin(), m_recentFiles.end(), file) == m_recentFiles.end())
            m_recentFiles.push_back(file);
    }
}

void CWinApp::AddToRecentFileList(const std::string& path) {
    if (m_maxMru == 0 || path.empty())
        return;
    const std::vector<std::string> before = m_recentFiles;
    m_recentFiles.erase(std::remove(m_recentFiles.begin(), m_recentFiles.end(), path),
                        m_recentFiles.end());
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > m_maxMru)
        m_recentFiles.resize(m_maxMru);
    // A file already at the top (every Save As of the same file) changes nothing on disk.
    if (m_recentFiles != before)
        SaveRecentFiles();
}

// Written at every change, so that a list survives an end without a tidy exit: the whole list
// in one replacement of the file (each one is synced, and the window waits for it).
void CWinApp::SaveRecentFiles() {
    platform::CreateDirectories(platform::SettingsDirectory());
    platform::CProfile profile(ProfilePath());
    for (UINT i = 0; i < m_maxMru; ++i)
        profile.WriteString(kRecentSection, "File" + std::to_string(i + 1),
                            i < m_recentFiles.size() ? m_recentFiles[i] : "");
    profile.Save();
}

bool CWinApp::OpenRecentFile(UINT id) {
    std::size_t index = id - ID_FILE_MRU_FILE1;
    if (index >= m_recentFiles.size())
        return false;
    std::string path = m_recentFiles[index];
    if (!OpenDocumentFile(path.c_str())) {
        // A file that cannot be opened leaves the list.
        m_recentFiles.erase(m_recentFiles.begin() + static_cast<long>(index));
        SaveRecentFiles();
    }
    return true;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false, any = false;
    for (char c : m_lpCmdLine) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                tokens.push_back(token);
            token.clear();
            any = false;
        } else {
            token += c;
            any = true;
        }
    }
    if (any)
        tokens.push_back(token);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        bool slashSwitch = t.size() > 1 && t[0] == '/' &&
                           std::all_of(t.begin() + 1, t.end(),
                                       [](unsigned char ch) { return std::isalpha(ch) != 0; });
        bool flag = (t.size() > 1 && t[0] == '-') || slashSwitch;
        info.ParseParam(flag ? t.substr(1) : t, flag, i + 1 == tokens.size());
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew: OnFileNew(); return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen: return OpenDocumentFile(info.m_strFileName.c_str()) != nullptr;
    default: return TRUE;
    }
}

CDocument* CWinApp::OpenDocumentFile(const char* pathName) {
    CDocTemplate* t = DocTemplate();
    return t ? t->OpenDocumentFile(pathName) : nullptr;
}

void CWinApp::OnFileNew() {
    CDocTemplate* t = DocTemplate();
    if (t && !t->OpenDocumentFile(nullptr) && !m_pMainWnd)
        AfxMessageBox(AfxLoadString(AFX_IDP_FAILED_TO_CREATE_DOC), MB_ICONEXCLAMATION);
}

void CWinApp::OnFileOpen() {
    CDocTemplate* t = DocTemplate();
    if (!t)
        return;
    std::string name, ext;
    t->GetDocString(name, CDocTemplate::filterName);
    t->GetDocString(ext, CDocTemplate::filterExt);
    std::string filter;
    if (!name.empty() && !ext.empty())
        filter = name + "|*" + ext + "|";
    filter += AfxLoadString(AFX_IDS_ALLFILTER) + "|*.*||";
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       filter.c_str());
    if (dialog.DoModal() != IDOK)
        return;
    OpenDocumentFile(dialog.GetPathName().c_str());
}

void CWinApp::OnAppExit() {
    // As the close box: the document may keep the window open.
    if (QWidget* w = platform::WidgetOf(m_pMainWnd))
        if (!w->close())
            return;
    QCoreApplication::exit(0);
}

BOOL CWinApp::OnCmdMsg(UINT id, UINT code, CCmdUI* update) {
    if (DispatchOwn(id, code, update))
        return TRUE;
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + m_maxMru) {
        if (update) {
            update->Enable(id - ID_FILE_MRU_FILE1 < m_recentFiles.size());
            return TRUE;
        }
        return code == CN_COMMAND && OpenRecentFile(id);
    }
    return FALSE;
}

BOOL CWinApp::HasCommandHandler(UINT id) const {
    if (HasOwnCommand(id))
        return TRUE;
    return id >= ID_FILE_MRU_FILE1 && id - ID_FILE_MRU_FILE1 < m_recentFiles.size();
}

int CWinApp::Run() {
    // Idle: update handlers of the menu items and toolbar buttons each time the queue empties.
    QMetaObject::Connection idle =
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, qApp, [this] { OnIdle(0); });
    // A signal that came while the program started: the program ends now, as in a session.
    int code = platform::EndSignalled() ? 0 : QApplication::exec();
    QObject::disconnect(idle);
    return code;
}

namespace {

// A signal handler may only write: the loop learns of the signal through this pipe.
int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_endSignalled = 0;

void OnEndSignal(int) {
    g_endSignalled = 1;
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool platform::EndSignalled() { return g_endSignalled != 0; }

void platform::EndEventLoopsOnSignals() {
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char drained[16];
        while (::read(g_signalPipe[0], drained, sizeof drained) > 0) {
        }
        // Every loop, a modal dialog's too: the program's own code then runs to its end. An
        // open box or dialog is answered Cancel, so none stays on the screen.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
                dialog->reject();
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        // One ignored on purpose stays so: `nohup qmx` keeps recording when its terminal goes.
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int AfxWinMain(int argc, char** argv) {
    platform::PrepareRuntimeDirectory();
    QApplication qtApp(argc, argv);
    platform::KeepDecimalPoint();
    platform::UseUiFont();
    platform::FollowLanguageLibrary();
    platform::InstallMessageBoxes();
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    app->m_lpCmdLine = platform::JoinCommandLine(argc, argv);
    platform::EndEventLoopsOnSignals();
    int code = 0;
    if (app->InitInstance())
        code = app->Run();
    // Windows go before the toolkit's application does.
    if (auto* single = dynamic_cast<CSingleDocTemplate*>(app->DocTemplate()))
        single->CloseAll();
    app->m_pMainWnd = nullptr;
    return code;
}
