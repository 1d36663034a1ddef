// Dialogs built from the language library's templates, and the open and save file dialogs.
// Every modal run can be answered by a test.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/wnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the dialog, runs OnInitDialog and waits for OK or Cancel; returns the value given to
    // EndDialog (IDOK or IDCANCEL), or -1 when the template is missing.
    virtual int DoModal();
    virtual BOOL OnInitDialog();
    void EndDialog(int result);

    UINT TemplateId() const { return m_templateId; }

protected:
    virtual void OnOK();
    virtual void OnCancel();

    DECLARE_MESSAGE_MAP()

private:
    UINT m_templateId;
    CWnd* m_parent;
    int m_result = 0;
    bool m_ended = false;
};

namespace platform {

// Tests answer DoModal without an event loop: the answer runs once the dialog is built and
// initialised, and returns the id of the button to press (IDOK, IDCANCEL or another button);
// the dialog ends when that press ends it. An empty answer restores the real modal run.
using DialogAnswer = std::function<UINT(CDialog& dialog)>;
DialogAnswer SetDialogAnswer(DialogAnswer answer);

// The innermost dialog inside DoModal, or null.
CDialog* ModalDialog();

// Presses a button of a window as the user would: its click notification goes to the parent.
void ClickButton(CWnd& parent, UINT id);

} // namespace platform

constexpr unsigned OFN_HIDEREADONLY = 0x4;
constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;
constexpr unsigned OFN_PATHMUSTEXIST = 0x800;
constexpr unsigned OFN_EXPLORER = 0x80000;

class CFileDialog {
public:
    // filter: pairs "name|pattern|", ended by "|".
    CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr,
                const char* fileName = nullptr, unsigned flags = OFN_HIDEREADONLY,
                const char* filter = nullptr, CWnd* parent = nullptr);
    int DoModal(); // IDOK or IDCANCEL
    std::string GetPathName() const { return m_path; }

    BOOL m_bOpenFileDialog;
    std::string m_defaultExt;
    std::string m_fileName;
    unsigned m_flags;
    std::string m_filter;
    // The filter shown first, and after DoModal the one chosen, counted from 1 as the filter
    // list's pairs; a save dialog's default extension follows the filter chosen.
    int m_filterIndex = 1;
    // The kind of file, whose last folder the dialog starts in: the default extension, else the
    // filter's first one, unless a caller names it (two kinds sharing an extension).
    std::string m_kind;
    // Set by DoModal: the folder the dialog starts in (empty: the working folder).
    std::string m_initialDir;
    // The window's title, naming the command; empty: the toolkit's "Open" or "Save As".
    std::string m_title;

private:
    std::string m_path;
};

namespace platform {

// Tests choose a file for every file dialog: the hook returns the chosen path, or nothing for
// Cancel. An empty hook restores the real dialog.
// The hook may set the dialog's m_filterIndex, as a person choosing a filter does.
using FileDialogHook = std::function<std::optional<std::string>(CFileDialog& dialog)>;
FileDialogHook SetFileDialogHook(FileDialogHook hook);

} // namespace platform
