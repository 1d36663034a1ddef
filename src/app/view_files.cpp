// The view's file commands: Save, the spreadsheet export and import, the USB-disk import, and
// what follows a recording file read by File Open.
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <strings.h>

#include "acquisition/mailbox.h"
#include "acquisition/sampling_thread.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "chart/scale.h"
#include "files/recording_file.h"
#include "files/spreadsheet_text.h"
#include "files/udisk_file.h"
#include "files/workbook_export.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/reslib.h"
#include "resources/resource.h"

namespace {

constexpr unsigned kFileDialogFlags =
    OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

// Filters name each kind of file as the library does everywhere: the recording file as the
// document string's filter name (the one File Open shows), then all files when asked.
std::string Filter(const std::string& kind, const char* pattern, bool allFiles = true) {
    std::string filter = (kind.empty() ? pattern : kind) + "|" + pattern + "|";
    if (allFiles)
        filter += AfxLoadString(AFX_IDS_ALLFILTER) + "|*.*|";
    return filter + "|";
}

std::string RecordingFilter() {
    std::string kind;
    CDocTemplate* t = AfxGetApp() ? AfxGetApp()->DocTemplate() : nullptr;
    if (t)
        t->GetDocString(kind, CDocTemplate::filterName);
    return Filter(kind, "*.qmx");
}

// Spreadsheet text, then CSV, then (for the export) the Excel workbook.
std::string SpreadsheetFilter(bool workbook = false) {
    std::string filter = Filter(LoadResString(IDS_TEXT_FILTER), "*.xls");
    std::string more;
    for (const auto& [id, pattern] :
         {std::pair{IDS_CSV_FILTER, "*.csv"}, {IDS_XLSX_FILTER, "*.xlsx"}}) {
        if (id == IDS_XLSX_FILTER && !workbook)
            break;
        const std::string name = LoadResString(id);
        more += (name.empty() ? pattern : name) + "|" + pattern + "|";
    }
    return filter.insert(filter.find("*.xls|") + 6, more);
}

// The export's kinds, in the order of its filter list; the last one, all files, goes by the
// extension typed.
enum class ExportKind { kText, kCsv, kWorkbook };
constexpr const char* kExportExtensions[] = {".xls", ".csv", ".xlsx"};

bool EndsWithNoCase(std::string_view path, std::string_view ext) {
    return path.size() >= ext.size() &&
           strcasecmp(path.data() + path.size() - ext.size(), ext.data()) == 0;
}

} // namespace

bool UsableRecordingPath(const std::string& path) {
    if (path.size() >= sizeof(CRecordingStore::m_filePath)) {
        AfxMessageBox(FillIn(LoadResString(IDS_PATH_TOO_LONG),
                             {std::to_string(sizeof(CRecordingStore::m_filePath) - 1), path}),
                      MB_ICONEXCLAMATION);
        return false;
    }
    if (platform::ExistsButNotRegular(path)) {
        AfxMessageBox(FillIn(LoadResString(IDS_NOT_A_FILE), {path}), MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

namespace {

// The file dialogs start from m_filePath and leave the chosen path there. False on Cancel or
// for a path that cannot be used.
bool ChooseFile(CRecordingStore& store, BOOL open, const char* ext, const std::string& filter,
                int* filterIndex = nullptr, const std::string& title = {}) {
    // The current name with this dialog's own extension: an export never proposes the
    // recording's own file.
    std::string proposed = store.m_filePath;
    const std::size_t slash = proposed.find_last_of("/\\");
    const std::size_t dot = proposed.rfind('.');
    if (!proposed.empty() && dot != std::string::npos &&
        (slash == std::string::npos || dot > slash))
        proposed = proposed.substr(0, dot) + "." + ext;
    CFileDialog dialog(open, ext, proposed.c_str(), kFileDialogFlags, filter.c_str(), nullptr);
    dialog.m_title = title;
    if (dialog.DoModal() != IDOK || !UsableRecordingPath(dialog.GetPathName()))
        return false;
    if (filterIndex)
        *filterIndex = dialog.m_filterIndex;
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
    if (result.status == FileStatus::kCannotWrite && result.systemError != 0)
        text += "\n" + WriteFailureReason(result); // in the program's language
    else if (system && result.message.compare(0, named.size(), named) == 0)
        text += "\n" + result.message.substr(named.size());
    if (!result.detail.empty())
        text += "\n" + result.detail;
    AfxMessageBox(text, MB_ICONERROR);
}

} // namespace

bool CQMXView::WriteRecordingFile(const std::string& path) {
    FinishAutoSave();
    const FileResult result =
        ::WriteRecordingFile(path, *m_store, g_instrumentType, RecordedTest());
    if (!result.Ok())
        AfxReportSaveFailure(path, WriteFailureReason(result));
    return result.Ok();
}

void CQMXView::TakeWaitingSample() {
    if (g_sampleMailbox.IsFull())
        LiveUpdate(*m_store);
}

void CQMXView::FinishAutoSave() {
    m_saver.Wait();
    TakeAutoSaveResult();
}

bool CQMXView::WriteOrOfferWaysOut(std::string path) {
    FinishAutoSave();
    for (;;) {
        const FileResult result =
            ::WriteRecordingFile(path, *m_store, g_instrumentType, RecordedTest());
        if (result.Ok())
            return true;
        const int answer =
            AfxMessageBox(FillIn(LoadResString(IDS_SAVE_FAILED_WAYS), {WriteFailureText(result)}),
                          MB_YESNOCANCEL | MB_ICONEXCLAMATION);
        if (answer == IDNO)
            return true; // the user let the recording go
        if (answer != IDYES || !ChooseFile(*m_store, FALSE, "qmx", RecordingFilter()))
            return false;
        path = m_store->m_filePath;
        m_autoSave.FileChosen(path); // the recording lives there from now on
    }
}

bool CQMXView::SaveRecordingWithoutFile() {
    // A test under way is kept by the default answer: one Enter must not end it.
    const bool paused = RecordingUnderWay() && g_samplingPaused != 0;
    const unsigned defaultButton = RecordingUnderWay() ? MB_DEFBUTTON3 : MB_DEFBUTTON1;
    const int answer =
        AfxMessageBox(LoadResString(paused ? IDS_UNSAVED_PAUSED : IDS_UNSAVED_RECORDING),
                      MB_YESNOCANCEL | MB_ICONQUESTION | defaultButton);
    if (answer == IDNO) {
        FinishAutoSave(); // a copy still being written would come back after its removal
        m_copy.Remove();  // the user let it go
        return true;
    }
    if (answer != IDYES || !ChooseFile(*m_store, FALSE, "qmx", RecordingFilter()))
        return false;
    m_autoSave.FileChosen(m_store->m_filePath);
    if (!WriteOrOfferWaysOut(m_store->m_filePath))
        return false;
    m_copy.Remove(); // in the user's file now, or let go
    return true;
}

void CQMXView::SaveRecoveryCopy(bool now) {
    if (!m_copy.Active() || m_store->m_fileLoaded != 0)
        return;
    if (!now) {
        m_saver.Start(m_copy.Path(), *m_store, g_instrumentType, RecordedTest());
        return;
    }
    FinishAutoSave();
    m_saver.Start(m_copy.Path(), *m_store, g_instrumentType, RecordedTest());
    FinishAutoSave();
}

void CQMXView::OfferRecoveryCopies() {
    for (const std::string& path : FoundRecoveryCopies()) {
        const int answer = AfxMessageBox(FillIn(LoadResString(IDS_RECOVERY_FOUND), {path}),
                                         MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDNO) {
            DeleteRecoveryCopy(path);
            continue;
        }
        if (answer != IDYES)
            continue; // kept for a later start
        // One recording on screen: the others wait for a later start.
        if (AfxGetApp()->OpenDocumentFile(path.c_str())) {
            m_copy.Adopt(path);
            return;
        }
    }
}

bool CQMXView::KeepRecordingBeforeReplace() {
    const bool withoutFile = m_autoSave.WithoutFile() && m_store->m_fileLoaded == 0;
    if (!withoutFile && !m_autoSave.WritesOnClose(*m_store))
        return true;
    // A paused test is not over: replacing it ends it, which only the user may decide (a test
    // without a file gets its own question below).
    if (!withoutFile && RecordingUnderWay() && g_samplingPaused != 0 &&
        AfxMessageBox(LoadResString(IDS_END_PAUSED_TEST),
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    // A sample the thread handed over before Pause stopped the live update, also one from an
    // exchange still under way when Pause came.
    WaitForSamplingLinkIdle(kLinkWaitMs);
    TakeWaitingSample();
    if (withoutFile)
        return SaveRecordingWithoutFile();
    return WriteOrOfferWaysOut(m_autoSave.Path());
}

bool CQMXView::MayClose() {
    if (m_autoSave.WithoutFile() && m_store->m_fileLoaded == 0) {
        // One question: Cancel keeps a running recording going.
        TakeWaitingSample();
        return SaveRecordingWithoutFile();
    }
    // Worded for the state the test is in; the default answer keeps it.
    if (g_samplingRunning != 0 &&
        AfxMessageBox(LoadResString(g_samplingPaused != 0 ? IDS_CLOSE_WHILE_PAUSED
                                                          : IDS_CLOSE_WHILE_RECORDING),
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    if (!m_autoSave.WritesOnClose(*m_store))
        return true;
    // Written now, while a failure can still be answered; the end of the view writes the
    // samples that come until the thread has stopped.
    TakeWaitingSample();
    return WriteOrOfferWaysOut(m_autoSave.Path());
}

void CQMXView::ShowNotice(const std::string& text) {
    ShowStatus(m_riseAlarm.empty() ? text : m_riseAlarm + "; " + text);
}

void CQMXView::ShowStatus(const std::string& text) {
    if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame()))
        frame->m_wndStatusBar.SetPaneText(0, text);
}

void CQMXView::AutoSaveNow() {
    // A write still under way (a slow disk) takes this period's place.
    m_saver.Start(m_autoSave.Path(), *m_store, g_instrumentType, RecordedTest());
}

void CQMXView::TakeAutoSaveResult() {
    const std::optional<FileResult> result = m_saver.TakeResult();
    if (!result)
        return;
    const std::string path = result->file.empty() ? m_autoSave.Path() : result->file;
    const platform::LocalTime now = GetLocalTime();
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    if (result->Ok()) {
        if (m_autoSave.WriteSucceeded()) {
            ShowStatus(FillIn(LoadResString(IDS_AUTOSAVE_RECOVERED_STATUS), {path, clock}));
            AfxHideNotice();
        }
        return;
    }
    // The recording goes on; the next period tries again. Told without a question to answer:
    // a box would wait for someone, and nothing may wait on it.
    if (!m_autoSave.WriteFailed())
        return;
    ShowStatus(FillIn(LoadResString(IDS_AUTOSAVE_FAILING_STATUS), {clock}));
    AfxShowNotice(FillIn(LoadResString(IDS_AUTOSAVE_FAILED), {WriteFailureText(*result)}));
}

void CQMXView::AfterRecordingLoaded() {
    StoreReplaced();
    m_chart.m_layoutDone = 0; // the next paint lays out the chart and rebuilds the lists
}

void CQMXView::OnFileSave() {
    CRecordingStore& store = *m_store;
    if (!ChooseFile(store, FALSE, "qmx", RecordingFilter()))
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
    RecordingFileChosen();
    // The title names the file now written, as a Save As does.
    if (CDocument* document = GetDocument())
        document->SetPathName(store.m_filePath);
    if (WriteRecordingFile(store.m_filePath)) {
        m_autoSave.WriteSucceeded();
        // Saved where the user chose: its copy in the recovery folder has done its work.
        if (m_copy.Active() && m_copy.Path() != store.m_filePath)
            m_copy.Remove();
    }
    SetTimer(kAutoSaveTimer, kAutoSaveTickMs, nullptr);
}

void CQMXView::OnFileExportXls() {
    CRecordingStore& store = *m_store;
    int filterIndex = 1;
    // Titled as the command, not as a Save As of the recording: its tooltip's short name.
    const std::string prompt = LoadResString(ID_FILE_EXPORT_XLS);
    if (!ChooseFile(store, FALSE, "xls", SpreadsheetFilter(true), &filterIndex,
                    prompt.substr(prompt.find('\n') + 1)))
        return;
    // The filter chosen decides the kind; under all files, the extension typed does.
    std::string path = store.m_filePath;
    ExportKind kind = ExportKind::kText;
    if (filterIndex >= 1 && filterIndex <= 3) {
        kind = static_cast<ExportKind>(filterIndex - 1);
        // A name with another kind's extension gets this kind's; a new name is asked about
        // before it replaces a file, as the dialog asked about the name typed.
        const char* ext = kExportExtensions[filterIndex - 1];
        if (!EndsWithNoCase(path, ext)) {
            for (const char* other : kExportExtensions)
                if (EndsWithNoCase(path, other) && !EndsWithNoCase(path, ext)) {
                    path.resize(path.size() - std::string_view(other).size());
                    break;
                }
            path += ext;
            if (!UsableRecordingPath(path))
                return;
            std::error_code ignored;
            if (std::filesystem::exists(path, ignored) &&
                AfxMessageBox(FillIn(LoadResString(IDS_EXPORT_REPLACE), {path}),
                              MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                return;
            std::snprintf(store.m_filePath, sizeof store.m_filePath, "%s", path.c_str());
        }
    } else if (EndsWithNoCase(path, ".csv")) {
        kind = ExportKind::kCsv;
    } else if (EndsWithNoCase(path, ".xlsx")) {
        kind = ExportKind::kWorkbook;
    }
    const FileResult result = kind == ExportKind::kCsv        ? ExportSpreadsheetCsv(path, store)
                              : kind == ExportKind::kWorkbook ? ExportWorkbook(path, store)
                                                              : ExportSpreadsheetText(path, store);
    if (!result.Ok())
        ShowFileFailure(result, path);
}

void CQMXView::OnFileOpenXls() {
    CRecordingStore& store = *m_store;
    if (!ChooseFile(store, TRUE, "xls", SpreadsheetFilter()) || !KeepRecordingBeforeReplace())
        return;
    const std::string path = store.m_filePath;
    const FileResult result = ImportSpreadsheetText(path, store);
    if (result.Ok())
        ShowImportedRecording(path);
    else
        ShowFileFailure(result, path);
    // A text that was not UTF-8: which code page its names were read in.
    if (!result.codePage.empty())
        AfxMessageBox(FillIn(LoadResString(IDS_TEXT_CODE_PAGE), {result.codePage}),
                      MB_ICONINFORMATION);
}

void CQMXView::OnFileImportUdisk() {
    const std::string filter = Filter(LoadResString(IDS_UDISK_FILTER), "*.xls", false);
    CFileDialog dialog(TRUE, "xls", "", OFN_HIDEREADONLY, filter.c_str(), this);
    dialog.m_kind = "udisk"; // its own folder, apart from the spreadsheet text
    if (dialog.DoModal() != IDOK || !UsableRecordingPath(dialog.GetPathName()) ||
        !KeepRecordingBeforeReplace())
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
    ShowTakenRecording();
}

// A recording taken in place of the one on screen: a channel it does not hold is not drawn (its
// old readings stay behind), and the table and chart are made anew.
void CQMXView::ShowTakenRecording() {
    for (int c = 0; c < kMaxChannels; ++c)
        if (!m_store->m_channelUsed[c])
            m_store->m_channelShown[c] = 0;
    PrepareLoadedRecording();
    FillDataTable();
    RedrawChart();
}
