// The recording on screen into the store of tests as it runs. Nothing here waits for the
// database: the writer copies what it is handed and writes on its own thread.
#include <cstdio>
#include <ctime>
#include <set>

#include "app/archive_dlg.h"
#include "app/document.h"
#include "app/view.h"
#include "files/recording_file.h"
#include "platform/core/afxstrings.h"
#include "platform/core/reslib.h"
#include "platform/ui/notice.h"
#include "resources/resource.h"
#include "store/test_store.h"

namespace {

std::int64_t UnixTime(const platform::LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

} // namespace

void CQMXView::BeginStoreRecording(const platform::LocalTime& startedAt) {
    // The settings are read at each Start: a change in System Settings takes effect at the next
    // recording, never in the middle of one.
    const CStoreSettings settings = ReadStoreSettings();
    if (!m_storeWriter || settings.url != m_storeSettings.url ||
        settings.station != m_storeSettings.station) {
        m_storeWriter.reset();
        CLiveStoreWriter::Options options;
        options.url = settings.url;
        options.station = settings.station;
        m_storeWriter = std::make_unique<CLiveStoreWriter>(options);
        m_storeSettings = settings;
    }
    const std::string file = m_autoSave.HasFile() ? m_autoSave.Path() : m_copy.Path();
    m_storeWriter->Begin(*m_store, g_instrumentType, g_sampleInterval.load(), UnixTime(startedAt),
                         file, RecordedTest());
    m_storeRecording = true;
}

void CQMXView::EndStoreRecording() {
    if (!m_storeRecording)
        return;
    m_storeRecording = false;
    m_storeWriter->End(*m_store, UnixTime(GetLocalTime()), RecordedTest());
}

void CQMXView::TakeStoreNotices() {
    if (!m_storeWriter)
        return;
    for (const CStoreNotice& notice : m_storeWriter->TakeNotices()) {
        std::string text;
        switch (notice.kind) {
        case CStoreNotice::Kind::kBadUrl:
            text = AfxFormatStrings(IDS_STORE_BAD_URL, {notice.detail});
            break;
        case CStoreNotice::Kind::kFailing:
            text = AfxFormatStrings(IDS_STORE_FAILING, {notice.detail});
            break;
        case CStoreNotice::Kind::kBack: text = LoadResString(IDS_STORE_BACK); break;
        case CStoreNotice::Kind::kServerAway:
        case CStoreNotice::Kind::kServerBack: continue; // the count below says it
        }
        ShowStatus(text);
        AfxShowNotice(text);
    }
    ShowServerWaiting();
}

void CQMXView::ShowServerWaiting() {
    // Said only while the lab's server is away and samples wait for it.
    const std::int64_t waiting = m_storeWriter ? m_storeWriter->ServerWaiting() : -1;
    const bool away = m_storeWriter && m_storeWriter->ServerAway() && waiting > 0;
    if (away && waiting != m_serverWaitingShown)
        ShowStatus(AfxFormatStrings(IDS_STORE_SERVER_WAITING, {std::to_string(waiting)}));
    else if (!away && m_serverWaitingShown > 0)
        ShowStatus(AfxLoadString(AFX_IDS_IDLEMESSAGE));
    m_serverWaitingShown = away ? waiting : 0;
}

void CQMXView::OnFileArchive() {
    const CStoreSettings settings = ReadStoreSettings();
    CStoreTarget target;
    std::string error;
    std::unique_ptr<CTestStore> store;
    std::vector<CStoredTest> tests;
    if (ResolveStoreTarget(settings.url, &target, &error)) {
        StoreFault fault = StoreFault::kNone;
        store = CTestStore::Open(target.localUrl, &error, &fault);
    }
    // A test a killed program left running shows as what it is: ended, filled from its file.
    if (store)
        CloseDeadTests(*store, WriterLockFolder(target.localUrl), &error);
    if (!store || !store->List(&tests, &error)) {
        AfxMessageBox(AfxFormatStrings(IDS_ARCHIVE_FAILED, {error}), MB_ICONERROR);
        return;
    }
    CArchiveDlg dlg(
        ArchiveRows(tests, {LoadResString(IDS_ARCHIVE_RUNNING), LoadResString(IDS_SUMMARY_PASS),
                            LoadResString(IDS_SUMMARY_FAIL)}));
    std::set<std::string> running;
    for (const CStoredTest& t : tests)
        if (t.running)
            running.insert(t.id);
    tests.clear();
    // As File Open: a running recording is not replaced.
    dlg.m_mayOpen = g_samplingRunning == 0 || g_samplingPaused != 0;
    dlg.m_export = [&store](const CArchiveRow& row, const std::string& path) {
        auto rec = std::make_unique<CRecordingStore>();
        int model = 0;
        std::string why;
        if (!store->Load(row.id, *rec, &model, &why)) {
            AfxMessageBox(AfxFormatStrings(IDS_ARCHIVE_FAILED, {why}), MB_ICONERROR);
            return false;
        }
        const FileResult written = ::WriteRecordingFile(path, *rec, model);
        if (!written.Ok()) {
            AfxReportSaveFailure(path, WriteFailureReason(written));
            return false;
        }
        return true;
    };
    if (dlg.DoModal() != IDOK || !dlg.Chosen())
        return;
    // A test still recording is watched as it grows, as from the lab overview; a snapshot of it
    // would be out of date at once.
    if (running.count(dlg.Chosen()->id)) {
        store.reset();
        if (auto* document = dynamic_cast<CQMXDoc*>(GetDocument()))
            document->WatchTest(target.localUrl, dlg.Chosen()->id);
        return;
    }
    OpenArchivedTest(*store, *dlg.Chosen());
}

void CQMXView::OpenArchivedTest(CTestStore& store, const CArchiveRow& row) {
    if (!KeepRecordingBeforeReplace())
        return;
    auto rec = std::make_unique<CRecordingStore>();
    int model = 0;
    std::string error;
    if (!store.Load(row.id, *rec, &model, &error)) {
        AfxMessageBox(AfxFormatStrings(IDS_ARCHIVE_FAILED, {error}), MB_ICONERROR);
        return;
    }
    // Read as File Open reads the file it would be: the same checks, the same state after.
    const std::string bytes = EncodeRecording(*rec, model);
    rec.reset();
    const FileResult read = DecodeRecording(bytes, row.id, *m_store);
    if (!read.Ok()) {
        AfxMessageBox(AfxFormatStrings(IDS_ARCHIVE_FAILED, {read.message}), MB_ICONERROR);
        return;
    }
    AfterRecordingLoaded();
    SetRecordedTest(std::nullopt);
    Invalidate();
    // Save proposes a name of its own; nothing is written until the user chooses a file.
    const std::string name = ArchiveFileName(row);
    std::snprintf(m_store->m_filePath, sizeof m_store->m_filePath, "%s", name.c_str());
    m_store->m_fileSaved = 0;
    if (auto* document = dynamic_cast<CQMXDoc*>(GetDocument()))
        document->ShowWithoutFile(AfxFormatStrings(
            IDS_ARCHIVE_READ_ONLY, {row.cells[kArchiveDate] + " " + row.cells[kArchiveStation]}));
    ShowTakenRecording();
}
