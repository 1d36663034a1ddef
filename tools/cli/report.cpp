// report: the printed report of a recording file as a PDF, drawn by the program's own report
// code on printer pages, without a display.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "chart/report.h"
#include "chart/report_summary.h"
#include "cli.h"
#include "files/recording_file.h"
#include "platform/pdf/pdf_writer.h"
#include "platform/ui/docview.h"
#include "platform/ui/print.h"
#include "rise_options.h"

namespace cli {
namespace {

// --name or --no-name; the value unchanged when neither is given. False when both are.
bool Switch(CArgs& args, const std::string& name, std::int32_t* value) {
    const bool on = args.Flag("--" + name), off = args.Flag("--no-" + name);
    if (on && off)
        return false;
    if (on)
        *value = 1;
    if (off)
        *value = 0;
    return true;
}

constexpr const char* kName = "report";

// The print switches over config.ini's, the paper, IN and OUT; kExitOk, or kExitUsage after
// naming the fault.
int ParseOptions(CArgs& args, CRecordingStore& store, PaperSize& paper, std::string& in,
                 std::string& out) {
    if (!Switch(args, "color", &store.m_colorPrint) ||
        !Switch(args, "marks", &store.m_printChannelMark) ||
        !Switch(args, "header", &store.m_printHeader))
        return Fail(kName, "an option is given both ways (--x and --no-x)", kExitUsage);
    bool missing = false;
    const auto paperName = args.Value("--page-size", &missing);
    if (missing)
        return Fail(kName, "--page-size lacks its value (A4 or Letter)", kExitUsage);
    paper = PaperSize::A4;
    if (paperName && *paperName == "Letter")
        paper = PaperSize::Letter;
    else if (paperName && *paperName != "A4")
        return Fail(kName, "unknown page size " + *paperName + " (A4 or Letter)", kExitUsage);
    if (args.Rest().size() != 2)
        return Fail(kName, "give IN and OUT.pdf (see qmx-cli report --help)", kExitUsage);
    in = args.Rest()[0];
    out = args.Rest()[1];
    return kExitOk;
}

// The recording of IN; the print options stay the configuration's and the command line's, not
// the file's. kExitOk, or the status after naming the fault.
int ReadRecording(const std::string& in, CRecordingStore& store, CRecordingFileInfo& fileInfo) {
    const std::int32_t options[3] = {store.m_colorPrint, store.m_printChannelMark,
                                     store.m_printHeader};
    const FileResult read = ReadRecordingFile(in, store, &fileInfo);
    if (!read.Ok()) {
        std::string text = read.message;
        if (read.stringId)
            text += " (" + Message(read.stringId) + ")";
        return Fail(kName, text,
                    read.status == FileStatus::kCannotOpen ? kExitInputUnreadable
                                                           : kExitWrongFormat);
    }
    store.m_colorPrint = options[0];
    store.m_printChannelMark = options[1];
    store.m_printHeader = options[2];
    return kExitOk;
}

// The report's pages, then the rise test's summary when there is one, as the window prints them.
platform::PrintCallbacks ReportPages(CChartState& state, const CRecordingStore& store,
                                     const std::optional<CSummaryPage>& summary) {
    platform::PrintCallbacks callbacks;
    callbacks.page = [&](CDC* dc, CPrintInfo* page) {
        if (summary && page->m_nCurPage == page->GetMaxPage()) {
            PrintSummaryPage(*dc, page->m_rectDraw, static_cast<int>(page->m_nCurPage),
                             static_cast<int>(page->GetMaxPage()), *summary);
            return;
        }
        PrintReportPage(*dc, page->m_rectDraw, static_cast<int>(page->m_nCurPage),
                        static_cast<int>(page->GetMaxPage()), state, store);
    };
    return callbacks;
}

} // namespace

int RunReport(CArgs& args) {
    // Pages are drawn with the toolkit's fonts, which need no screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!LoadLanguage(args))
        return kExitFailed;
    std::unique_ptr<CRecordingStore> store = LoadSettings();
    CChartState state;
    state.m_tableOnly = args.Flag("--table") ? 1 : 0;
    PaperSize paper = PaperSize::A4;
    std::string in, out;
    if (const int status = ParseOptions(args, *store, paper, in, out); status != kExitOk)
        return status;
    CRecordingFileInfo fileInfo;
    if (const int status = ReadRecording(in, *store, fileInfo); status != kExitOk)
        return status;
    PrepareOpenedRecording(state, *store); // as the window after File Open
    WarnAboutTestBlock(kName, in, fileInfo);
    std::optional<CSummaryPage> summary;
    if (fileInfo.test)
        summary = SummaryPageTexts(Summarise(*store, fileInfo.test->setup, fileInfo.test->events),
                                   *store);

    CPrintInfo info;
    info.SetMaxPage(static_cast<UINT>(ReportPageCount(state, *store, platform::PdfPageRect(paper)) +
                                      (summary ? 1 : 0)));
    // The program's own PDF output: the table's thousands of pages and the chart page's dense
    // curves take a fraction of the toolkit's time there.
    if (!platform::WritePdf(out, paper, info, ReportPages(state, *store, summary),
                            AfxGetFileName(in)))
        return Fail(kName, out + ": cannot be written", kExitOutputUnwritable);
    return kExitOk;
}

} // namespace cli
