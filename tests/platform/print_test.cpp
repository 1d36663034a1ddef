// The print loop as a view takes part in it: print dialog and page range, Print Direct, the save
// dialog of PDF output, Cancel in the progress window, print preview and print setup.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/afxres.h"
#include "platform/testing/testing.h"
#include "platform/ui/framework.h"

namespace {

namespace fs = std::filesystem;
using platform::PreviewAction;
using platform::test::FileDialogAnswers;
using platform::test::PrintAnswers;

// What poppler says about a PDF: its page count and page size in points; 0 when unreadable.
struct PdfFacts {
    int pages = 0;
    std::string size;
};
// Runs pdfinfo through a pipe and scans its output line by line, so a missing file or a failed run
// simply leaves the defaults in place.
PdfFacts ReadPdf(const std::string& path) {
    PdfFacts facts;
    std::FILE* pipe = popen(("pdfinfo '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
        return facts;
    // fgets reads at most 511 characters at a time, which is enough for the short "Pages:" and
    // "Page size:" lines that are looked for.
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        // rfind(prefix, 0) == 0 is a starts-with test. For "Pages:           3", atoi skips the
        // spaces after the six-character prefix and yields 3.
        if (text.rfind("Pages:", 0) == 0)
            facts.pages = std::atoi(text.c_str() + 6);
        // The size keeps its leading spaces and trailing newline, so callers search it with find
        // rather than compare it whole.
        if (text.rfind("Page size:", 0) == 0)
            facts.size = text.substr(10);
    }
    pclose(pipe);
    return facts;
}

// A view of `pages` pages that notes every call of the print job.
class TPrintView : public CView {
public:
    // Read by OnPreparePrinting, so a test must set it before sending the command.
    UINT pages = 3;
    // The job's order as seen by the view: "prepare", "begin", one "page N" per page drawn, then
    // "end".
    std::vector<std::string> calls;
    // The draw rectangle of each page in printer dots, compared against the paper size at 600 dots
    // per inch.
    std::vector<CRect> rects;
    // Tells preview pages from printed ones when a preview is followed by a real print.
    std::vector<BOOL> previewFlags;

    // The page count is set before DoPreparePrinting, so the print dialog offers 1 to pages.
    // "prepare" is noted first, so a job cancelled in a dialog still leaves it, and nothing after
    // it.
    BOOL OnPreparePrinting(CPrintInfo* info) override {
        info->SetMaxPage(pages);
        calls.push_back("prepare");
        return DoPreparePrinting(info);
    }
    void OnBeginPrinting(CDC*, CPrintInfo*) override { calls.push_back("begin"); }
    // Draws a diagonal from (100, 100) to 100 dots short of the draw rectangle's bottom-right
    // corner. The preview test looks for that line in the picture's middle rows.
    void OnPrint(CDC* dc, CPrintInfo* info) override {
        calls.push_back("page " + std::to_string(info->m_nCurPage));
        rects.push_back(info->m_rectDraw);
        previewFlags.push_back(info->m_bPreview);
        EXPECT_TRUE(dc->IsPrinting());
        CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
        // The old pen is put back before the local pen is destroyed at the end of the scope.
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(100, 100);
        dc->LineTo(info->m_rectDraw.right - 100, info->m_rectDraw.bottom - 100);
        dc->TextOut(200, 200, "page " + std::to_string(info->m_nCurPage));
        dc->SelectObject(old);
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override { calls.push_back("end"); }

protected:
    DECLARE_MESSAGE_MAP()
};

// Print and Print Direct share one handler; the tests show that Direct shows no print dialog.
BEGIN_MESSAGE_MAP(TPrintView, CView)
    ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
END_MESSAGE_MAP()

class PrintTest : public ::testing::Test {
protected:
    // The GUI application must exist before any dialog or view. The folder is named by process id,
    // and the PDF path inside it is only a name, so an empty folder proves nothing was written.
    void SetUp() override {
        platform::EnsureGuiApplication();
        dir = fs::temp_directory_path() / ("qmx-print-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        pdf = (dir / "out.pdf").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    // Routes the command through the view as a menu would. It is true when a handler took the
    // command, even if the user then cancelled.
    bool Command(UINT id) { return view.OnCmdMsg(id, CN_COMMAND, nullptr) != FALSE; }

    fs::path dir;
    std::string pdf;
    TPrintView view;
};

TEST_F(PrintTest, PrintDialogOffersThePagesAndPrintsTheChosenRange) {
    PrintAnswers answers;
    // The pair is the first and last page the user chooses.
    answers.AnswerPrintDialog(std::make_pair(2u, 3u));
    FileDialogAnswers files;
    files.AnswerNext(pdf);
    ASSERT_TRUE(Command(ID_FILE_PRINT));
    ASSERT_EQ(answers.printDialogs.size(), 1u);
    // The dialog was offered the full range 1 to 3 that OnPreparePrinting set.
    EXPECT_EQ(answers.printDialogs[0], std::make_pair(1u, 3u));
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"prepare", "begin", "page 2", "page 3", "end"}));
    ASSERT_EQ(files.shown.size(), 1u); // no printer here: the output is a PDF chosen to save
    EXPECT_FALSE(files.shown[0].open);
    EXPECT_EQ(files.shown[0].defaultExt, "pdf");
    EXPECT_EQ(ReadPdf(pdf).pages, 2);
    // Only the chosen pages 2 and 3 reached the output.
    EXPECT_EQ(answers.pagesSent, (std::vector<UINT>{2, 3}));
}

TEST_F(PrintTest, PrintDirectSendsEveryPageWithoutTheDialog) {
    PrintAnswers answers;
    FileDialogAnswers files;
    files.AnswerNext(pdf);
    ASSERT_TRUE(Command(ID_FILE_PRINT_DIRECT));
    EXPECT_TRUE(answers.printDialogs.empty());
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"prepare", "begin", "page 1", "page 2", "page 3", "end"}));
    EXPECT_EQ(ReadPdf(pdf).pages, 3);
}

TEST_F(PrintTest, CancelInAnyDialogPrintsNothing) {
    {
        PrintAnswers answers;
        // No value stands for Cancel in the print dialog, so the save dialog never opens.
        answers.AnswerPrintDialog(std::nullopt);
        FileDialogAnswers files;
        ASSERT_TRUE(Command(ID_FILE_PRINT));
        EXPECT_TRUE(files.shown.empty());
    }
    {
        PrintAnswers answers;
        FileDialogAnswers files; // the save dialog cancelled
        ASSERT_TRUE(Command(ID_FILE_PRINT));
        EXPECT_EQ(files.shown.size(), 1u);
    }
    // OnBeginPrinting never ran in either case: each cancel ended the job inside
    // OnPreparePrinting.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"prepare", "prepare"}));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(PrintTest, CancelInTheProgressWindowStopsAfterThePageInHandAndLeavesNoFile) {
    view.pages = 5;
    PrintAnswers answers;
    // The progress window's Cancel is pressed once page 2 has been drawn.
    answers.cancelAfterPage = 2;
    FileDialogAnswers files;
    files.AnswerNext(pdf);
    ASSERT_TRUE(Command(ID_FILE_PRINT_DIRECT));
    // OnEndPrinting still runs after a cancel, and no part of the PDF is left in the folder.
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"prepare", "begin", "page 1", "page 2", "end"}));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(PrintTest, PreviewShowsThePagesOfOnPrintAndItsPrintButtonPrints) {
    PrintAnswers answers;
    // Runs while the preview is shown; its return value decides whether the preview goes on to
    // print.
    answers.onPreview = [](platform::CPreviewWindow& preview) -> PreviewAction {
        EXPECT_EQ(preview.PageCount(), 3);
        EXPECT_EQ(preview.CurrentPage(), 1);
        // The page's diagonal line, drawn by OnPrint, crosses the middle of the picture.
        const CSize size = preview.PictureSize();
        EXPECT_GT(size.cx, 100);
        int ink = 0;
        // Seven rows around the middle. Some ink but under 100 pixels means only the thin line
        // crosses there, not a filled area.
        for (int y = size.cy / 2 - 3; y <= size.cy / 2 + 3; ++y)
            for (int x = 0; x < size.cx; ++x)
                ink += preview.PictureAt(x, y) != RGB(255, 255, 255);
        EXPECT_GT(ink, 0);
        EXPECT_LT(ink, 100);
        EXPECT_FALSE(preview.ButtonEnabled("Prev"));
        preview.NextPage();
        preview.NextPage();
        EXPECT_EQ(preview.CurrentPage(), 3);
        EXPECT_FALSE(preview.ButtonEnabled("Next"));
        EXPECT_TRUE(preview.ButtonEnabled("Prev"));
        const double before = preview.ZoomFactor();
        preview.ZoomIn();
        EXPECT_GT(preview.ZoomFactor(), before);
        return PreviewAction::Print;
    };
    FileDialogAnswers files;
    files.AnswerNext(pdf);
    ASSERT_TRUE(Command(ID_FILE_PRINT_PREVIEW));
    EXPECT_EQ(answers.previews, 1);
    // Three preview pages plus three printed ones at least, so the first flag comes from the
    // preview and the last from the real print.
    ASSERT_GE(view.previewFlags.size(), 6u);
    EXPECT_TRUE(view.previewFlags.front());
    EXPECT_FALSE(view.previewFlags.back());
    EXPECT_EQ(answers.printDialogs.size(), 1u); // Print from the preview asks as Print does
    EXPECT_EQ(ReadPdf(pdf).pages, 3);
}

// With no printer the PDF goes to the file chosen in the print dialog: no second dialog.
TEST_F(PrintTest, PrintToFileWritesWhereThePrintDialogSaysWithoutASecondDialog) {
    platform::PrintHooks hooks;
    hooks.pdfOnly = true;
    // SetPrintHooks returns the hooks it replaces, and they are put back after the command.
    platform::PrintHooks previous = platform::SetPrintHooks(hooks);
    FileDialogAnswers files;
    bool seen = false;
    // Any modal window that is not a print dialog with a "filename" field is closed. The print
    // dialog gets the PDF path and is accepted.
    platform::test::PersonAtModals person([&](platform::test::ModalWindow& window) {
        auto* dialog = qobject_cast<QPrintDialog*>(static_cast<QWidget*>(window.NativeWidget()));
        auto* name = dialog ? dialog->findChild<QLineEdit*>("filename") : nullptr;
        if (!name) {
            window.Close();
            return true;
        }
        seen = true;
        // Where a printer queue is installed the dialog starts at it: choose "Print to File".
        if (auto* printers = dialog->findChild<QComboBox*>("printers"))
            printers->setCurrentIndex(printers->count() - 1);
        name->setText(QString::fromStdString(pdf));
        dialog->accept();
        return true;
    });
    ASSERT_TRUE(Command(ID_FILE_PRINT));
    platform::SetPrintHooks(std::move(previous));
    EXPECT_TRUE(seen);
    // No save dialog: the name came from the print dialog.
    EXPECT_TRUE(files.shown.empty());
    EXPECT_EQ(ReadPdf(pdf).pages, 3);
}

TEST_F(PrintTest, PreviewWindowFitsOnTheScreen) {
    PrintAnswers answers;
    answers.onPreview = [](platform::CPreviewWindow& preview) {
        auto* window = dynamic_cast<QWidget*>(&preview);
        EXPECT_NE(window, nullptr);
        if (window) {
            const QRect room = window->screen()->availableGeometry();
            // The frame geometry includes the window frame and is compared with the screen's
            // available area.
            EXPECT_LE(window->frameGeometry().height(), room.height());
            EXPECT_LE(window->frameGeometry().width(), room.width());
        }
        return PreviewAction::Close;
    };
    ASSERT_TRUE(Command(ID_FILE_PRINT_PREVIEW));
    EXPECT_EQ(answers.previews, 1);
}

TEST_F(PrintTest, PreviewClosedPrintsNothing) {
    PrintAnswers answers; // the preview is closed
    FileDialogAnswers files;
    ASSERT_TRUE(Command(ID_FILE_PRINT_PREVIEW));
    EXPECT_EQ(answers.previews, 1);
    EXPECT_TRUE(answers.printDialogs.empty());
    EXPECT_TRUE(files.shown.empty());
}

// The answers are used in order: Letter for the first page setup, then a cancel for the second.
TEST_F(PrintTest, PrintSetupPaperHoldsForLaterJobs) {
    PrintAnswers answers;
    answers.AnswerPageSetup(PaperSize::Letter);
    answers.AnswerPageSetup(std::nullopt);
    CWinApp app("qmx-print-test");
    app.OnFilePrintSetup();
    app.OnFilePrintSetup(); // cancelled: the letter paper stays
    EXPECT_EQ(answers.pageSetups, 2);
    EXPECT_EQ(platform::CurrentPaper(), PaperSize::Letter);
    FileDialogAnswers files;
    files.AnswerNext(pdf);
    ASSERT_TRUE(Command(ID_FILE_PRINT_DIRECT));
    // Letter is 612 × 792 points, that is 8.5 × 11 inches at 72 points per inch.
    EXPECT_NE(ReadPdf(pdf).size.find("612 x 792"), std::string::npos) << ReadPdf(pdf).size;
    ASSERT_FALSE(view.rects.empty()); // 8.5 × 11 inches at 600 dots per inch
    EXPECT_EQ(view.rects[0], CRect(0, 0, 5100, 6600));
}

TEST(PrintToPdf, PagesOnTheChosenPaperInPrinterDots) {
    const fs::path dir = fs::temp_directory_path() / ("qmx-pdf-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string pdf = (dir / "a4.pdf").string();
    CPrintInfo info;
    info.SetMaxPage(2);
    std::vector<CRect> rects;
    platform::PrintCallbacks callbacks;
    // The pages stay blank; only the draw rectangles are recorded.
    callbacks.page = [&](CDC*, CPrintInfo* i) { rects.push_back(i->m_rectDraw); };
    ASSERT_TRUE(platform::PrintToPdf(pdf, PaperSize::A4, info, callbacks));
    EXPECT_EQ(ReadPdf(pdf).pages, 2);
    ASSERT_EQ(rects.size(), 2u); // A4 as 595 × 842 points, at 600 dots per inch
    // 595 × 600 / 72 ≈ 4958.3 and 842 × 600 / 72 ≈ 7016.7 are rounded to the nearest dot.
    EXPECT_EQ(rects[0], CRect(0, 0, 4958, 7017));

    // A folder that does not exist: refused, nothing written.
    const std::string bad = (dir / "missing" / "x.pdf").string();
    EXPECT_FALSE(platform::PrintToPdf(bad, PaperSize::A4, info, callbacks));
    EXPECT_FALSE(fs::exists(bad));
    // There is no fixture here, so the folder is removed by hand.
    fs::remove_all(dir);
}

} // namespace
