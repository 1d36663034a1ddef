/*
 * Runs dialogs built from resource templates modally, and file choosers through Qt's QFileDialog,
 * with hooks that let a caller answer either kind without showing a window. CDialog::DoModal
 * builds the widget from the template, pushes itself on a stack of open modal dialogs and calls
 * OnInitDialog. It then either asks the installed answer which button to press or runs the
 * widget's event loop, and returns the result that EndDialog recorded. CFileDialog::DoModal starts
 * in the folder last remembered for its kind in the program's profile, else the proposed file's
 * folder, else the open document's, and afterwards writes the chosen file's folder back under that
 * kind.
 */
#include "platform/ui/dialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTreeView>
#include <vector>

#include "platform/core/afxres.h"
#include "platform/core/msgbox.h"
#include "platform/core/paths.h"
#include "platform/core/profile.h"
#include "platform/core/reslib.h"
#include "platform/ui/docview.h"
#include "platform/ui/frame.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui/winapp.h"

namespace platform {
namespace {

// When set, CDialog::DoModal calls this instead of exec and presses the button id it returns.
DialogAnswer g_dialogAnswer;
// DoModal pushes before OnInitDialog and pops before DestroyWindow, so nested dialogs unwind in
// order and ModalDialog sees the innermost.
std::vector<CDialog*> g_modalDialogs; // innermost last
// When set, CFileDialog::DoModal takes its result instead of showing a QFileDialog; an absent or
// empty result counts as Cancel.
FileDialogHook g_fileDialogHook;

// Esc, Enter and the close box arrive as the presses of Cancel and OK.
class DialogWidget : public QDialog {
public:
    DialogWidget(QWidget* parent) : QDialog(parent) {}
    // Routing through the command map instead of QDialog's own accept lets OnOK check the data
    // with UpdateData(TRUE) before anything closes.
    void accept() override { PressAs(IDOK); }
    void reject() override { PressAs(IDCANCEL); }

private:
    void PressAs(UINT id) {
        // A widget with no window attached ignores the key.
        if (CWnd* owner = WndOf(this))
            owner->OnCmdMsg(id, BN_CLICKED, nullptr);
    }
};

} // namespace

// The previous answer is handed back so a caller can restore it once its dialogs are done.
DialogAnswer SetDialogAnswer(DialogAnswer answer) {
    DialogAnswer previous = std::move(g_dialogAnswer);
    g_dialogAnswer = std::move(answer);
    return previous;
}

CDialog* ModalDialog() { return g_modalDialogs.empty() ? nullptr : g_modalDialogs.back(); }

// Going through the real button keeps a check box's state and its notification the same as a
// user's click.
void ClickButton(CWnd& parent, UINT id) {
    QWidget* control = FindControl(WidgetOf(&parent), id);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->click(); // toggles a check box and notifies like a real click
        return;
    }
    parent.OnCmdMsg(id, BN_CLICKED, nullptr); // OK and Cancel work even without a button
}

// Same swap as SetDialogAnswer: the old hook is returned for restoring.
FileDialogHook SetFileDialogHook(FileDialogHook hook) {
    FileDialogHook previous = std::move(g_fileDialogHook);
    g_fileDialogHook = std::move(hook);
    return previous;
}

} // namespace platform

using platform::ToQt;

// Dialogs.

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() = default;

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

int CDialog::DoModal() {
    const platform::CResourceLibrary* lib = platform::AfxGetResourceHandle();
    const platform::DialogTemplate* tmpl = lib ? lib->Dialog(m_templateId) : nullptr;
    // Without a resource library or this template, -1 is returned and no widget is made.
    if (!tmpl)
        return -1;
    QWidget* parent = m_parent ? platform::WidgetOf(m_parent) : platform::MainWidget();
    auto* widget = new platform::DialogWidget(parent);
    widget->setWindowTitle(ToQt(tmpl->caption));
    platform::Attach(this, widget, true);
    QSize size = platform::BuildControls(this, widget, *tmpl);
    // The size comes from the template's controls, so the user cannot resize the dialog.
    widget->setFixedSize(size);
    // Reset on each run, so an answer that never ends the dialog still yields IDCANCEL.
    m_ended = false;
    m_result = IDCANCEL;
    platform::g_modalDialogs.push_back(this);
    OnInitDialog();
    // No event loop runs here: the press goes through ClickButton, and a press that leaves the
    // dialog open is turned into Cancel.
    if (platform::g_dialogAnswer) {
        UINT press = platform::g_dialogAnswer(*this);
        if (!m_ended)
            platform::ClickButton(*this, press);
        if (!m_ended)
            EndDialog(IDCANCEL); // an answer that does not end the dialog counts as Cancel
    } else {
        widget->exec();
    }
    // Popped before the window is destroyed, so ModalDialog never returns a dialog whose widget is
    // gone.
    platform::g_modalDialogs.pop_back();
    DestroyWindow();
    return m_result;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// The result is stored even when no QDialog is attached; then only m_result and m_ended change.
void CDialog::EndDialog(int result) {
    m_result = result;
    m_ended = true;
    // The qualified call skips any override of done and just closes the widget with the result.
    if (auto* dialog = qobject_cast<QDialog*>(platform::WidgetOf(this)))
        dialog->QDialog::done(result);
}

void CDialog::OnOK() {
    // When UpdateData(TRUE) fails, the dialog stays open.
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// File dialogs.

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName,
                         unsigned flags, const char* filter, CWnd*)
    : m_bOpenFileDialog(openFileDialog), m_defaultExt(defaultExt ? defaultExt : ""),
      m_fileName(fileName ? fileName : ""), m_flags(flags), m_filter(filter ? filter : "") {}

namespace {

// "name|pattern|name|pattern||" to Qt's "name (pattern);;name (pattern)".
QString QtFilter(const std::string& filter) {
    // "CSV (*.csv)|*.csv;*.txt|All (*.*)|*.*||" becomes "CSV (*.csv *.txt);;All (*)"; the empty
    // piece after the last pair stops the loop.
    QStringList parts = ToQt(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString pattern = parts[i + 1];
        pattern.replace(";", " ").replace("*.*", "*");
        QString name = parts[i];
        // Parentheses already in the name are cut off so the pattern is not shown twice.
        out << (name.contains('(') ? name.left(name.indexOf('(')).trimmed() : name) + " (" +
                   pattern + ")";
    }
    return out.join(";;");
}

constexpr const char* kFoldersSection = "Last Folders";

// "/home/a/b.csv" gives "/home/a", "/b.csv" gives "/", and "b.csv" gives an empty string.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// The kind set on the dialog comes first, then the default extension, then the text after the
// first "*." in the filter up to the next '|' or ';'; "*.*" yields no kind.
std::string KindOf(const CFileDialog& dialog) {
    if (!dialog.m_kind.empty())
        return dialog.m_kind;
    if (!dialog.m_defaultExt.empty())
        return dialog.m_defaultExt;
    const std::size_t star = dialog.m_filter.find("*.");
    if (star == std::string::npos)
        return std::string();
    const std::size_t end = dialog.m_filter.find_first_of("|;", star);
    const std::string ext = dialog.m_filter.substr(star + 2, end - star - 2);
    return ext == "*" ? std::string() : ext;
}

// The folder of the open document, the fallback when nothing was used for a kind yet.
std::string DocumentFolder() {
    CWinApp* app = AfxGetApp();
    auto* frame = app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
    CDocument* document = frame ? frame->GetActiveDocument() : nullptr;
    return document ? FolderOf(document->GetPathName()) : std::string();
}

std::string LastUsedFolder(const std::string& kind) {
    // An empty kind has no remembered folder, so the fallbacks apply.
    if (CWinApp* app = AfxGetApp(); app && !kind.empty()) {
        const std::string last =
            platform::GetPrivateProfileString(kFoldersSection, kind, "", 4096, app->ProfilePath());
        // A remembered folder that no longer exists is ignored.
        if (!last.empty() && QFileInfo(ToQt(last)).isDir())
            return last;
    }
    return std::string();
}

// Last used for the kind (kept in the program's settings, so across runs), else the proposed
// file's folder, else the open document's.
std::string StartFolder(const CFileDialog& dialog) {
    const std::string last = LastUsedFolder(KindOf(dialog));
    if (!last.empty())
        return last;
    const std::string proposed = FolderOf(dialog.m_fileName);
    return proposed.empty() ? DocumentFolder() : proposed;
}

void RememberFolder(const CFileDialog& dialog, const std::string& chosen) {
    platform::RememberFolderFor(KindOf(dialog), chosen);
}

} // namespace

namespace platform {

std::string FolderFor(const std::string& kind) {
    const std::string last = LastUsedFolder(kind);
    return last.empty() ? DocumentFolder() : last;
}

// Only the folder of the path is stored, under the kind's key in the "Last Folders" section.
void RememberFolderFor(const std::string& kind, const std::string& path) {
    const std::string folder = FolderOf(path);
    CWinApp* app = AfxGetApp();
    if (!app || kind.empty() || folder.empty())
        return;
    // The settings directory is created first so the profile write has a place to go.
    platform::CreateDirectories(platform::SettingsDirectory());
    platform::WritePrivateProfileString(kFoldersSection, kind, folder, app->ProfilePath());
}

} // namespace platform

namespace {

// The detail view's size, type and date columns follow their texts ("10.9 KiB", "13/12/2026
// 16:06"), the name takes the rest, and the dialog opens wide enough for all four.
void ShowWholeDetails(QFileDialog& dialog) {
    // If no child named "treeView" exists, only the size is changed.
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < header->count(); ++c)
            header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    // The dialog's own size hint, but at least 800 by 460.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(800, 460)));
}

} // namespace

int CFileDialog::DoModal() {
    std::optional<std::string> chosen;
    // Set before the hook runs, so a hook can read the start folder too.
    m_initialDir = StartFolder(*this);
    if (platform::g_fileDialogHook) {
        chosen = platform::g_fileDialogHook(*this);
    } else {
        QFileDialog dialog(platform::MainWidget());
        dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(m_bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setNameFilter(QtFilter(m_filter));
        // m_filterIndex counts from 1 into this list; 0 or out of range keeps Qt's default filter.
        const QStringList filters = QtFilter(m_filter).split(";;");
        if (m_filterIndex >= 1 && m_filterIndex <= filters.size())
            dialog.selectNameFilter(filters[m_filterIndex - 1]);
        if (!m_defaultExt.empty())
            dialog.setDefaultSuffix(ToQt(m_defaultExt));
        // A name typed without an extension gets the one of the filter chosen ("*.csv": csv).
        QObject::connect(&dialog, &QFileDialog::filterSelected, [&dialog](const QString& f) {
            // "CSV (*.csv *.txt)" gives "csv"; "All (*)" has no "(*." and leaves the suffix as it
            // is.
            const qsizetype dot = f.indexOf("(*.");
            const QString ext =
                dot < 0 ? QString() : f.mid(dot + 3).section(QRegularExpression("[ )]"), 0, 0);
            if (!ext.isEmpty() && ext != "*")
                dialog.setDefaultSuffix(ext);
        });
        if (!m_initialDir.empty())
            dialog.setDirectory(ToQt(m_initialDir));
        ShowWholeDetails(dialog);
        if (!m_title.empty())
            dialog.setWindowTitle(ToQt(m_title));
        if (!m_fileName.empty())
            dialog.selectFile(ToQt(m_fileName.substr(m_fileName.find_last_of('/') + 1)));
        if (!(m_flags & OFN_OVERWRITEPROMPT))
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = platform::FromQt(dialog.selectedFiles().front());
            // A filter not found in the list gives -1, so the index becomes 0.
            m_filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
        }
    }
    if (!chosen || chosen->empty())
        return IDCANCEL;
    m_path = *chosen;
    // The folder is remembered only for an accepted choice.
    RememberFolder(*this, m_path);
    return IDOK;
}
