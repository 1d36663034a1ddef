// Printing from the program: Print Setup on the application's menu, and the view's report
// through Print Preview and Print Direct, answered without a person.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/main_frame.h"
#include "app/view.h"
#include "chart/layout.h"
#include "platform/testing/testing.h"
#include "resources/resource.h"
#include "support/program_folder.h"

namespace {

using platform::PreviewAction;
using platform::test::FileDialogAnswers;
using platform::test::PrintAnswers;

std::string PdfInfo(const std::string& pdf) {
    std::string info;
    if (std::FILE* pipe = popen(("pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            info += line;
        pclose(pipe);
    }
    return info;
}

int PdfPages(const std::string& pdf) {
    const std::string info = PdfInfo(pdf);
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

class PrintAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::EnsureGuiApplication();
        platform::SetClock(&clock);
        setenv("LC_ALL", "en_US.UTF-8", 1);
        app = std::make_unique<CQMXApp>();
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override {
        app.reset();
        platform::AfxSetResourceHandle(nullptr);
        platform::SetClock(nullptr);
        unsetenv("LC_ALL");
    }
    CQMXView* View() const {
        return dynamic_cast<CQMXView*>(dynamic_cast<CMainFrame*>(app->m_pMainWnd)->GetActiveView());
    }

    uitest::NoSleepClock clock;
    std::unique_ptr<uitest::ProgramFolder> folder = std::make_unique<uitest::ProgramFolder>();
    platform::test::MessageBoxLog messages;
    std::unique_ptr<CQMXApp> app;
};

TEST_F(PrintAppTest, PrintSetupFromTheMenuKeepsThePaper) {
    PrintAnswers answers;
    answers.AnswerPageSetup(PaperSize::Letter);
    ASSERT_TRUE(platform::test::MenuItem(ID_FILE_PRINT_SETUP).enabled);
    ASSERT_TRUE(platform::test::ChooseMenuItem(ID_FILE_PRINT_SETUP));
    EXPECT_EQ(answers.pageSetups, 1);
    EXPECT_EQ(platform::CurrentPaper(), PaperSize::Letter);
}

// A recording of N = 99 with three shown channels.
void FillStore(CQMXView& view);

// The paper of Print Setup stays for the next jobs and shows when the dialog opens again; a job
// is named by the document's title, which a PDF carries as its Title.
TEST_F(PrintAppTest, PrintSetupPaperStaysAndJobsCarryTheDocumentTitle) {
    FillStore(*View());
    const std::string pdf = folder->dir + "/letter.pdf";
    PrintAnswers answers;
    FileDialogAnswers files;
    answers.AnswerPageSetup(PaperSize::Letter);
    ASSERT_TRUE(platform::test::ChooseMenuItem(ID_FILE_PRINT_SETUP));
    answers.AnswerPageSetup(std::nullopt); // reopened, then Cancel
    ASSERT_TRUE(platform::test::ChooseMenuItem(ID_FILE_PRINT_SETUP));
    EXPECT_EQ(answers.pageSetupShown, (std::vector<PaperSize>{PaperSize::A4, PaperSize::Letter}));
    const std::string title = View()->GetDocument()->GetTitle();
    ASSERT_FALSE(title.empty());
    for (UINT command : {ID_FILE_PRINT_DIRECT, ID_FILE_PRINT}) {
        files.AnswerNext(pdf);
        ASSERT_TRUE(platform::test::SendCommand(command));
        const std::string info = PdfInfo(pdf);
        EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
        EXPECT_NE(info.find("Title:           " + title + "\n"), std::string::npos) << info;
        std::filesystem::remove(pdf);
    }
}

// The PDFs that have appeared in a folder since `before`, once `count` of them are complete (a
// printer queue writes its files a moment after the job); at most a minute is waited.
std::vector<std::string> NewPdfsIn(const std::string& folder,
                                   const std::vector<std::string>& before, std::size_t count) {
    std::vector<std::string> found;
    for (int tries = 0; tries < 300 && found.size() < count; ++tries) {
        if (tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        found.clear();
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (std::find(before.begin(), before.end(), entry.path().string()) == before.end() &&
                PdfPages(entry.path().string()) > 0)
                found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    return files;
}

// The toolkit's own Print Setup and print dialogs, answered as a person would: Letter shows
// again when Print Setup reopens, and Print Direct and Print both go out on Letter with the
// document's title. Without a printer the jobs are PDF files. make check-printer runs it against
// a cups-pdf queue whose own paper is A4 (QMX_PRINTER_QUEUE, writing to QMX_PRINTER_OUTPUT); there
// the toolkit's page-setup panel starts from the queue's A4.
TEST_F(PrintAppTest, ToolkitDialogsKeepPrintSetupsPaperForTheNextJobs) {
    const char* queue = std::getenv("QMX_PRINTER_QUEUE");
    const char* output = std::getenv("QMX_PRINTER_OUTPUT");
    const bool toQueue = queue && *queue && output && *output;
    FillStore(*View());
    const std::vector<std::string> before = toQueue ? FilesIn(output) : std::vector<std::string>{};
    platform::test::ToolkitPrintDialogs person(toQueue);
    FileDialogAnswers files;
    person.AnswerPageSetup(PaperSize::Letter);
    ASSERT_TRUE(platform::test::ChooseMenuItem(ID_FILE_PRINT_SETUP));
    person.AnswerPageSetup(std::nullopt); // reopened, then Cancel
    ASSERT_TRUE(platform::test::ChooseMenuItem(ID_FILE_PRINT_SETUP));
    EXPECT_EQ(person.pageSetupShown, (std::vector<std::string>{"A4", "Letter"}));

    std::vector<std::string> pdfs = {folder->dir + "/direct.pdf", folder->dir + "/print.pdf"};
    files.AnswerNext(pdfs[0]);
    person.printToFile = pdfs[1];
    ASSERT_TRUE(platform::test::SendCommand(ID_FILE_PRINT_DIRECT));
    ASSERT_TRUE(platform::test::SendCommand(ID_FILE_PRINT));
    EXPECT_EQ(person.printDialogs, 1);
    if (toQueue) {
        EXPECT_TRUE(files.shown.empty()); // a queue asks for no file
        pdfs = NewPdfsIn(output, before, 2);
        ASSERT_EQ(pdfs.size(), 2u) << "the queue " << queue << " wrote no PDFs to " << output;
    }
    const std::string title = View()->GetDocument()->GetTitle();
    for (const std::string& pdf : pdfs) {
        const std::string info = PdfInfo(pdf);
        EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << pdf << "\n" << info;
        // cups-pdf (through Ghostscript 10) writes the job's name in parentheses.
        const bool titled =
            info.find("Title:           " + title + "\n") != std::string::npos ||
            (toQueue && info.find("Title:           (" + title + ")\n") != std::string::npos);
        EXPECT_TRUE(titled) << pdf << "\n" << info;
    }
}

// A paper chosen in the print dialog's own Properties is the one that job goes out on, and
// Properties opens on the paper of Print Setup. Both tables run without a printer.
TEST_F(PrintAppTest, PaperChosenInThePrintDialogsPropertiesIsTheJobsPaper) {
    FillStore(*View());
    platform::test::ToolkitPrintDialogs person(false);
    person.AnswerPageSetup(PaperSize::Letter);
    ASSERT_TRUE(platform::test::ChooseMenuItem(ID_FILE_PRINT_SETUP));
    person.paperInProperties = PaperSize::A4;
    person.printToFile = folder->dir + "/a4.pdf";
    ASSERT_TRUE(platform::test::SendCommand(ID_FILE_PRINT));
    EXPECT_EQ(person.propertiesShown, (std::vector<std::string>{"Letter"}));
    EXPECT_NE(PdfInfo(person.printToFile).find("595 x 842 pts"), std::string::npos)
        << PdfInfo(person.printToFile);
}

void FillStore(CQMXView& view) {
    CRecordingStore& store = view.Store();
    store.m_lastIndex = 99;
    for (int k = 0; k <= 99; ++k) {
        store.m_sampleTime[k] = 10 * k;
        for (int c = 0; c < 3; ++c)
            store.Reading(c, k) = 20.0f + static_cast<float>(c * 10 + k % 7);
    }
    for (int c = 0; c < kMaxChannels; ++c)
        store.m_channelShown[c] = c < 3;
}

TEST_F(PrintAppTest, PreviewOffersOneChartPageOrTheTablePages) {
    FillStore(*View());
    for (int tableOnly : {0, 1}) {
        View()->Chart().m_tableOnly = tableOnly;
        PrintAnswers answers;
        int pages = 0;
        answers.onPreview = [&](platform::CPreviewWindow& preview) -> PreviewAction {
            pages = preview.PageCount();
            return PreviewAction::Close;
        };
        ASSERT_TRUE(platform::test::SendCommand(ID_FILE_PRINT_PREVIEW));
        EXPECT_EQ(answers.previews, 1);
        EXPECT_EQ(pages, tableOnly ? 3 : 1);
    }
}

TEST_F(PrintAppTest, PrintDirectWritesTheReportWithoutTheDialog) {
    FillStore(*View());
    View()->Chart().m_tableOnly = 1;
    const std::string pdf = folder->dir + "/report.pdf";
    PrintAnswers answers;
    FileDialogAnswers files;
    files.AnswerNext(pdf);
    ASSERT_TRUE(platform::test::SendCommand(ID_FILE_PRINT_DIRECT));
    EXPECT_TRUE(answers.printDialogs.empty());
    EXPECT_EQ(answers.pagesSent, (std::vector<UINT>{1, 2, 3}));
    EXPECT_EQ(PdfPages(pdf), 3);
    // The pages leave the chart with its screen units, not the paper's.
    const CChartState& chart = View()->Chart();
    EXPECT_EQ(chart.m_unitX, GridUnit(chart.m_chartRect.Width()));
    EXPECT_EQ(chart.m_unitY, GridUnit(chart.m_chartRect.Height()));
    // Print asks first, with the pages from 1 to the count.
    files.AnswerNext(pdf);
    ASSERT_TRUE(platform::test::SendCommand(ID_FILE_PRINT));
    ASSERT_EQ(answers.printDialogs.size(), 1u);
    EXPECT_EQ(answers.printDialogs[0], std::make_pair(1u, 3u));
}

// A PDF is proposed under the recording's name ("run1.qmx" as "run1.pdf"), in the folder the
// last PDF went to; at first in the recording's own folder.
TEST_F(PrintAppTest, PdfProposedUnderTheRecordingsNameInTheLastPdfFolder) {
    FillStore(*View());
    const std::string recordings = folder->dir + "/recordings", reports = folder->dir + "/reports";
    std::filesystem::create_directories(recordings);
    std::filesystem::create_directories(reports);
    View()->GetDocument()->SetPathName((recordings + "/run1.qmx").c_str(), FALSE);
    PrintAnswers answers;
    FileDialogAnswers files;
    files.AnswerNext(reports + "/first.pdf");
    ASSERT_TRUE(platform::test::SendCommand(ID_FILE_PRINT_DIRECT));
    EXPECT_EQ(PdfPages(reports + "/first.pdf"), 1);
    View()->GetDocument()->SetPathName((recordings + "/run2.qmx").c_str(), FALSE);
    files.AnswerNext(std::nullopt);
    ASSERT_TRUE(platform::test::SendCommand(ID_FILE_PRINT));
    ASSERT_EQ(files.shown.size(), 2u);
    EXPECT_EQ(files.shown[0].fileName, "run1.pdf");
    EXPECT_EQ(files.shown[0].folder, recordings);
    EXPECT_EQ(files.shown[1].fileName, "run2.pdf");
    EXPECT_EQ(files.shown[1].folder, reports);
}

// A recording made under a rise test ends its report with the test's summary page.
TEST_F(PrintAppTest, ARiseTestAddsItsSummaryPageAtTheEnd) {
    FillStore(*View());
    for (int c = 0; c < 3; ++c)
        View()->Store().m_channelUsed[c] = 1;
    CRecordedTest test;
    test.setup.ambient = 1;
    test.setup.maxTemp[2] = 45.0;
    View()->SetRecordedTest(test);
    View()->Chart().m_tableOnly = 0;
    const std::string pdf = folder->dir + "/summary.pdf";
    PrintAnswers answers;
    FileDialogAnswers files;
    files.AnswerNext(pdf);
    ASSERT_TRUE(platform::test::SendCommand(ID_FILE_PRINT_DIRECT));
    EXPECT_EQ(answers.pagesSent, (std::vector<UINT>{1, 2}));
    EXPECT_EQ(PdfPages(pdf), 2);

    View()->SetRecordedTest(std::nullopt);
    files.AnswerNext(pdf);
    ASSERT_TRUE(platform::test::SendCommand(ID_FILE_PRINT_DIRECT));
    EXPECT_EQ(PdfPages(pdf), 1);
}

} // namespace
