#include "app/document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/view.h"
#include "files/recording_file.h"
#include "platform/core/paths.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

IMPLEMENT_DYNCREATE(CQMXDoc, CDocument)

BEGIN_MESSAGE_MAP(CQMXDoc, CDocument)
END_MESSAGE_MAP()

CQMXView* CQMXDoc::View() const {
    return Views().empty() ? nullptr : dynamic_cast<CQMXView*>(Views().front());
}

BOOL CQMXDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    if (CQMXView* view = View()) {
        view->Store().m_fileLoaded = 0;
        view->Store().m_fileSaved = 0;
        view->StoreReplaced();
    }
    return TRUE;
}

BOOL CQMXDoc::SaveModified() {
    CQMXView* view = View();
    return view ? view->KeepRecordingBeforeReplace() : TRUE;
}

BOOL CQMXDoc::CanCloseFrame(CFrameWnd*) {
    CQMXView* view = View();
    return view ? view->MayClose() : TRUE;
}

BOOL CQMXDoc::OnSaveDocument(const char* pathName) {
    return UsableRecordingPath(pathName) ? CDocument::OnSaveDocument(pathName) : FALSE;
}

BOOL CQMXDoc::OnOpenDocument(const char* pathName) {
    if (!UsableRecordingPath(pathName))
        return FALSE;
    std::FILE* file = platform::OpenFile(pathName, "rb");
    if (!file) {
        const int reason = errno;
        AfxMessageBox(LoadResString(IDS_FILE_CANNOT_OPEN) + "\n" + pathName + "\n" +
                          std::strerror(reason),
                      MB_ICONERROR);
        return FALSE;
    }
    std::fclose(file);
    return CDocument::OnOpenDocument(pathName);
}

void CQMXDoc::Serialize(CArchive& ar) {
    CQMXView* view = View();
    if (!view) {
        ar.ReportBadFormat();
        return;
    }
    CRecordingStore& store = view->Store();
    const std::string& path = ar.GetFile()->GetFilePath();
    if (ar.IsStoring()) {
        // The framework has created the file; Save and auto-save write it.
        std::snprintf(store.m_filePath, sizeof store.m_filePath, "%s", path.c_str());
        view->RecordingFileChosen();
        return;
    }
    // A damaged file, or one that cannot be read to its end, leaves the store as it was.
    CRecordingFileInfo info;
    const FileResult result = ReadRecordingFile(path, store, &info);
    if (result.status == FileStatus::kWrongFormat) {
        // Another model's tag: the file still counts as opened, with no channel in use.
        for (std::int32_t& used : store.m_channelUsed)
            used = 0;
        view->StoreReplaced();
        AfxMessageBox(LoadResString(IDS_UNKNOWN_MODEL), MB_ICONERROR);
        return;
    }
    if (!result.Ok()) {
        ar.ReportBadFormat(); // the framework's load-failure message; the open is abandoned
        return;
    }
    view->AfterRecordingLoaded();
    view->SetRecordedTest(std::move(info.test));
    // A block that cannot be read costs the test, not the recording.
    if (!info.testProblem.empty())
        AfxMessageBox(LoadResString(IDS_TEST_BLOCK_DAMAGED) + "\n" + path + "\n" +
                          TestProblemText(info),
                      MB_ICONEXCLAMATION);
}

void CQMXDoc::SetTitle(const char* title) {
    CDocument::SetTitle(DocumentTitle(m_strPathName, title ? title : "").c_str());
}

bool CQMXDoc::WatchTest(const std::string& url, const std::string& id) {
    CQMXView* view = View();
    if (!view || !SaveModified())
        return false;
    // A watched test has no file: the title names the test, and Save proposes no earlier file.
    const std::string path = m_strPathName;
    m_strPathName.clear();
    if (view->WatchTest(url, id))
        return true;
    m_strPathName = path;
    return false;
}

bool CQMXDoc::SaveNewRecordingAs(const std::string& proposedName) {
    // The previous file's folder stays the dialog's fallback when none was used for recordings.
    const std::string folder = std::filesystem::path(m_strPathName).parent_path().string();
    m_strPathName.clear();
    std::string untitled;
    CDocTemplate* documentTemplate = AfxGetApp() ? AfxGetApp()->DocTemplate() : nullptr;
    if (!documentTemplate || !documentTemplate->GetDocString(untitled, CDocTemplate::docName) ||
        untitled.empty())
        untitled = AfxLoadString(AFX_IDS_UNTITLED);
    SetTitle(untitled.c_str());
    m_strPathName = folder.empty() ? proposedName : folder + "/" + proposedName;
    if (DoSave(nullptr))
        return true;
    m_strPathName.clear();
    return false;
}

void CQMXDoc::ShowWithoutFile(const std::string& title) {
    m_strPathName.clear();
    SetTitle(title.c_str());
}
