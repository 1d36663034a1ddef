// The view's file commands: Save, the spreadsheet export and import, the USB-disk import, and
// what follows a recording file read by File Open.
#include <cstdio>
#include <string>

#include "acquisition/mailbox.h"
#include "acquisition/sampling_thread.h"
#include "app/view.h"
#include "files/recording_file.h"
#include "files/spreadsheet_text.h"
#include "files/udisk_file.h"
#include "platform/core/paths.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

constexpr unsigned kFileDialogFlags =
    OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
constexpr const char* kRecordingFilter = "ZA-ZU Files(*.qmx)|*.qmx|All files(*.*)|*.*||";
constexpr const char* kTextFilter = "Excel Files (*.xls)|*.xls|All files(*.*)|*.*||";
constexpr const char* kUdiskFilter = "PL-V U Disk Files(*.xls)|*.xls||";
constexpr UINT_PTR kAutoSaveTimer = 3;

// The file dialogs start from m_filePath and leave the chosen path there. False on Cancel.
bool ChooseFile(CRecordingStore& store, BOOL open, const char* ext, const char* filter) {
    CFileDialog dialog(open, ext, store.m_filePath, kFileDialogFlags, filter, nullptr);
    if (dialog.DoModal() != IDOK)
        return false;
    std::snprintf(store.m_filePath, sizeof store.m_filePath, "%s", dialog.GetPathName().c_str());
    return true;
}

// A failed import or export: what failed, in the program's language, and the file; for a file
// the system could not open or write, the system's reason as well.
void ShowFileFailure(const FileResult& result, const std::string& path) {
    const bool system =
        result.status == FileStatus::kCannotOpen || result.status == FileStatus::kCannotWrite;
    unsigned id = result.stringId;
    if (id == 0)
        id = result.status == FileStatus::kCannotWrite ? IDS_FILE_CANNOT_WRITE
                                                       : IDS_FILE_CANNOT_OPEN;
    std::string text = LoadResString(id) + "\n" + path;
    const std::string named = path + ": ";
    if (system && result.message.compare(0, named.size(), named) == 0)
        text += "\n" + result.message.substr(named.size());
    AfxMessageBox(text, MB_ICONERROR);
}

} // namespace

bool CQMXView::WriteRecordingFile(const std::string& path) {
    const FileResult result = ::WriteRecordingFile(path, *m_store, g_instrumentType);
    if (!result.Ok())
        AfxReportSaveFailure(path, result.message);
    return result.Ok();
}

bool CQMXView::KeepRecordingBeforeReplace() {
    if (!m_autoSave.WritesOnClose(*m_store))
        return true;
    // A sample the thread handed over before Pause stopped the live update, also one from an
    // exchange still under way when Pause came.
    WaitForSamplingLinkIdle(kLinkWaitMs);
    if (g_sampleMailbox.IsFull())
        LiveUpdate(*m_store);
    return WriteRecordingFile(m_autoSave.Path());
}

void CQMXView::AfterRecordingLoaded() {
    StoreReplaced();
    m_chart.m_layoutDone = 0; // the next paint lays out the chart and rebuilds the lists
}

void CQMXView::OnFileSave() {
    CRecordingStore& store = *m_store;
    if (!ChooseFile(store, FALSE, "qmx", kRecordingFilter))
        return;
    // Whether the file can be created, without emptying one that exists: the recording
    // replaces it whole afterwards.
    std::FILE* test = platform::OpenFile(store.m_filePath, "ab");
    if (!test) {
        AfxMessageBox("保存文件失败", MB_OK);
        store.m_fileSaved = 0;
        return;
    }
    store.m_fileSaved = 1;
    std::fclose(test);
    m_autoSave.FileChosen(store.m_filePath);
    WriteRecordingFile(store.m_filePath);
    SetTimer(kAutoSaveTimer, 1000, nullptr);
}

void CQMXView::OnFileExportXls() {
    CRecordingStore& store = *m_store;
    if (!ChooseFile(store, FALSE, "xls", kTextFilter))
        return;
    const FileResult result = ExportSpreadsheetText(store.m_filePath, store);
    if (!result.Ok())
        ShowFileFailure(result, store.m_filePath);
}

void CQMXView::OnFileOpenXls() {
    CRecordingStore& store = *m_store;
    if (!ChooseFile(store, TRUE, "xls", kTextFilter) || !KeepRecordingBeforeReplace())
        return;
    const std::string path = store.m_filePath;
    const FileResult result = ImportSpreadsheetText(path, store);
    if (result.Ok())
        ShowImportedRecording(path);
    else
        ShowFileFailure(result, path);
}

void CQMXView::OnFileImportUdisk() {
    CFileDialog dialog(TRUE, "xls", "", OFN_HIDEREADONLY, kUdiskFilter, this);
    if (dialog.DoModal() != IDOK || !KeepRecordingBeforeReplace())
        return;
    const std::string path = dialog.GetPathName();
    const FileResult result = ImportUdiskFile(path, *m_store);
    if (result.Ok())
        ShowImportedRecording(path);
    else
        ShowFileFailure(result, path); // string 62481 for a file of another kind
}

void CQMXView::ShowImportedRecording(const std::string& path) {
    AfterRecordingLoaded();
    Invalidate(); // the paint that lays out again and rebuilds the channel list for the groups
    // Named as the recording file it would be saved as: the title shows the imported file's
    // name, and Save and Save As propose that name without overwriting the imported file.
    const std::string recording = RecordingFileName(path);
    std::snprintf(m_store->m_filePath, sizeof m_store->m_filePath, "%s", recording.c_str());
    if (CDocument* document = GetDocument())
        document->SetPathName(recording.c_str(), FALSE); // not a file to reopen from the list
    PrepareLoadedRecording();
    FillDataTable();
    RedrawChart();
}
