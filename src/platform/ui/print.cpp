// The print loop over the toolkit's printer: pages drawn through a device context whose surface
// is the printer's page, a progress window with Cancel, the print, page-setup and save dialogs,
// and the preview window. With no printer installed the output is a PDF file.
#include "platform/ui/print.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/core/afxres.h"
#include "platform/core/afxstrings.h"
#include "platform/core/msgbox.h"
#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/docview.h"
#include "platform/ui/pdf_page_p.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui/winapp.h"

namespace platform {
void AttachPagePainter(CDC& dc, QPainter* painter); // dc.cpp
} // namespace platform

namespace platform {
namespace {

constexpr int kPdfDotsPerInch = 600;

PrintHooks g_hooks;
// The printer and paper, chosen in the print and page-setup dialogs, kept with their settings
// until the program ends.
std::unique_ptr<QPrinter> g_printer;

QPageSize ToPageSize(PaperSize paper) {
    return QPageSize(paper == PaperSize::Letter ? QPageSize::Letter : QPageSize::A4);
}

bool HavePrinters() { return !g_hooks.pdfOnly && !QPrinterInfo::availablePrinters().isEmpty(); }

// A PDF stands for a 600-dpi office printer: its dots give the report's 1- and 2-unit pens and
// the 10-unit spacing of the grid dots their usual look. A PDF page has no unprintable edge.
void MakePdfPrinter(QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(kPdfDotsPerInch);
    printer.setFullPage(true);
}

// A job, and a PDF's Title, carry the document's title, so that a queue or a folder of reports
// tells them apart.
void NameJob(QPrinter& printer, const std::string& title) { printer.setDocName(ToQt(title)); }

// Fonts and the PDF writer need the toolkit, not a screen.
void EnsureToolkitWithoutScreen() {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureGuiApplication();
}

// Printer pages: one device unit per printer dot, A4 until Print Setup, the printable area as the
// drawing rectangle.
QPrinter& ProcessPrinter() {
    EnsureGuiApplication();
    if (!g_printer) {
        g_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!HavePrinters())
            MakePdfPrinter(*g_printer);
        g_printer->setPageSize(ToPageSize(PaperSize::A4));
        g_printer->setPageOrientation(QPageLayout::Portrait);
    }
    return *g_printer;
}

// The toolkit's page-setup panel, built for a printer queue, starts from the queue's default paper
// rather than the printer object's: reopened Print Setup showed A4 after Letter, and the print
// dialog, which applies that panel even when the person never opens its Properties, sent the job
// on A4. While a keeper lives, every such panel shows the printer's paper when it opens, and
// Restore puts the paper and orientation back unless the person chose them in Properties.
class PaperKeeper : public QObject {
public:
    explicit PaperKeeper(QPrinter& printer)
        : m_printer(printer), m_size(printer.pageLayout().pageSize()),
          m_orientation(printer.pageLayout().orientation()) {
        qApp->installEventFilter(this);
    }
    ~PaperKeeper() override { qApp->removeEventFilter(this); }
    PaperKeeper(const PaperKeeper&) = delete;
    PaperKeeper& operator=(const PaperKeeper&) = delete;

    void Restore() {
        if (m_chosenInProperties)
            return;
        m_printer.setPageSize(m_size);
        m_printer.setPageOrientation(m_orientation);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            if (auto* window = qobject_cast<QDialog*>(watched))
                ShowKeptPaper(*window);
        return false;
    }

private:
    // Once a window: Properties opened again shows what the person chose there before.
    void ShowKeptPaper(QDialog& window) {
        if (window.property(kPaperShown).toBool())
            return;
        window.setProperty(kPaperShown, true);
        for (QComboBox* sizes : window.findChildren<QComboBox*>(QStringLiteral("pageSizeCombo"))) {
            if (sizes->window() != &window)
                continue;
            const int at = KeptPaperIn(*sizes);
            if (at >= 0)
                sizes->setCurrentIndex(at);
            QObject::connect(&window, &QDialog::accepted, this,
                             [this] { m_chosenInProperties = true; });
        }
    }

    // The entry of the kept paper: by its name, else one of its size (a queue may list Letter
    // also as "AnsiA"); -1 when the list has neither.
    int KeptPaperIn(const QComboBox& sizes) const {
        int sameSize = -1;
        for (int i = 0; i < sizes.count(); ++i) {
            const QVariant data = sizes.itemData(i);
            if (!data.canConvert<QPageSize>())
                continue;
            const QPageSize size = data.value<QPageSize>();
            if (size.key() == m_size.key())
                return i;
            if (sameSize < 0 && size.isEquivalentTo(m_size))
                sameSize = i;
        }
        return sameSize;
    }

    static constexpr const char* kPaperShown = "qmxKeptPaperShown";
    QPrinter& m_printer;
    QPageSize m_size;
    QPageLayout::Orientation m_orientation;
    // Properties accepted once: a later visit cancelled leaves that choice, not Print Setup's.
    bool m_chosenInProperties = false;
};

// A device context over the page the painter is open on.
class CPageDC : public CDC {
public:
    explicit CPageDC(QPainter& painter) { AttachPagePainter(*this, &painter); }
    ~CPageDC() override { AttachPagePainter(*this, nullptr); }
};

} // namespace

bool SendPageLoop(CDC& dc, const CRect& area, CPrintInfo& info, const PrintCallbacks& callbacks,
                  const std::function<bool(UINT)>& progress, const std::function<bool()>& newPage) {
    info.m_rectDraw = area;
    info.m_bContinuePrinting = TRUE;
    if (callbacks.begin)
        callbacks.begin(&dc, &info);
    bool complete = true;
    const UINT from = info.GetFromPage(), to = info.GetToPage();
    for (UINT page = from; page <= to && page >= from; ++page) {
        if (page > from && !newPage()) {
            complete = false;
            break;
        }
        info.m_nCurPage = page;
        info.m_rectDraw = area;
        if (callbacks.page)
            callbacks.page(&dc, &info);
        if (!info.m_bContinuePrinting || (progress && !progress(page))) {
            complete = page == to;
            break;
        }
    }
    if (callbacks.end)
        callbacks.end(&dc, &info);
    return complete;
}

namespace {

// Pages from … to of the job on a printer whose painter is open; after each page, progress may
// stop the job. False when stopped before the last page.
bool SendPages(QPrinter& printer, QPainter& painter, CPrintInfo& info,
               const PrintCallbacks& callbacks, const std::function<bool(UINT)>& progress) {
    CPageDC dc(painter);
    return SendPageLoop(dc, CRect(0, 0, printer.width(), printer.height()), info, callbacks,
                        progress, [&] { return printer.newPage(); });
}

// A file written beside its final name and renamed over it once complete, so that a stopped or
// failed job leaves no half file under that name.
QString TemporaryBeside(const QString& path) { return path + QStringLiteral(".part"); }

// Without its file the toolkit's printer turns to the default queue (NativeFormat); one that
// writes PDF files stays one, so a PDF-only run never sends a later job to a real printer.
void ForgetOutputFile(QPrinter& printer) {
    const QPrinter::OutputFormat format = printer.outputFormat();
    printer.setOutputFileName(QString());
    printer.setOutputFormat(format);
}

bool ReplaceWith(const QString& temporary, const QString& path) {
    QFile::remove(path);
    return QFile::rename(temporary, path);
}

// A PDF is named after the document, "run1.qmx" as "run1.pdf".
std::string PdfNameFor(const std::string& docName) {
    const std::size_t dot = docName.find_last_of('.');
    const std::string stem =
        dot == std::string::npos || dot == 0 ? docName : docName.substr(0, dot);
    return (stem.empty() ? std::string("print") : stem) + ".pdf";
}

// The save dialog for a PDF; empty when cancelled.
std::string ChoosePdfFile(const std::string& proposed) {
    CFileDialog dialog(FALSE, "pdf", proposed.empty() ? nullptr : proposed.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       (AfxLoadString(AFX_IDS_PDFFILTER) + "|*.pdf||").c_str());
    if (dialog.DoModal() != IDOK)
        return std::string();
    return dialog.GetPathName();
}

void TellWriteFailed(const std::string& path) {
    AfxMessageBox(AfxFormatString1(AFX_IDP_PDF_NOT_WRITTEN, path), MB_ICONEXCLAMATION);
}

// The print dialog: page range within the job's, the printer when there is one. A PDF is
// proposed under the document's name in the folder PDFs last went to.
bool RunPrintDialog(QPrinter& printer, CPrintInfo& info, const std::string& docName) {
    const UINT low = info.GetMinPage(), high = info.GetMaxPage();
    if (g_hooks.printDialog) {
        const auto range = g_hooks.printDialog(low, high);
        if (!range)
            return false;
        info.SetPageRange(std::max(low, range->first), std::min(high, range->second));
        return info.GetFromPage() <= info.GetToPage();
    }
    PaperKeeper keeper(printer);
    const bool proposePdf =
        printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
    if (proposePdf) {
        const std::string folder = FolderFor("pdf");
        const std::string name = PdfNameFor(docName);
        printer.setOutputFileName(ToQt(folder.empty() ? name : folder + "/" + name));
    }
    QPrintDialog dialog(&printer, MainWidget());
    dialog.setMinMax(static_cast<int>(low), static_cast<int>(high));
    dialog.setFromTo(static_cast<int>(low), static_cast<int>(high));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted) {
        if (proposePdf)
            ForgetOutputFile(printer); // a later direct print asks for its file
        return false;
    }
    keeper.Restore();
    if (printer.printRange() == QPrinter::PageRange)
        info.SetPageRange(static_cast<UINT>(printer.fromPage()),
                          static_cast<UINT>(printer.toPage()));
    else
        info.SetPageRange(low, high);
    return true;
}

// Where a PDF printer's file goes: the file chosen in the print dialog, a save dialog only when
// none was (a direct print); the printer writes beside it first. False when the user gives
// none; pdfPath stays empty for a real printer.
bool ChooseOutput(QPrinter& printer, const std::string& docName, std::string& pdfPath) {
    if (printer.outputFormat() != QPrinter::PdfFormat)
        return true;
    pdfPath = FromQt(printer.outputFileName());
    if (pdfPath.empty())
        pdfPath = ChoosePdfFile(PdfNameFor(docName));
    if (pdfPath.empty())
        return false;
    RememberFolderFor("pdf", pdfPath);
    printer.setOutputFileName(TemporaryBeside(ToQt(pdfPath)));
    return true;
}

void SetUpProgress(QProgressDialog& progressWindow, const CPrintInfo& info) {
    progressWindow.setWindowTitle(ToQt(AfxLoadString(AFX_IDS_PRINTING)));
    progressWindow.setCancelButtonText(ToQt(AfxLoadString(AFX_IDS_PRINT_CANCEL)));
    progressWindow.setRange(0, static_cast<int>(info.GetToPage() - info.GetFromPage() + 1));
    progressWindow.setMinimumDuration(0);
    progressWindow.setWindowModality(Qt::WindowModal);
    progressWindow.setAutoClose(false);
    progressWindow.setAutoReset(false);
    progressWindow.setValue(0);
}

// The printer did not start: a PDF's temporary file goes, and the user hears why.
void TellNotStarted(QPrinter& printer, const std::string& pdfPath) {
    if (!pdfPath.empty()) {
        QFile::remove(printer.outputFileName());
        ForgetOutputFile(printer);
        TellWriteFailed(pdfPath);
    } else {
        AfxMessageBox(AfxLoadString(AFX_IDP_PRINTER_NOT_STARTED), MB_ICONEXCLAMATION);
    }
}

// A complete PDF replaces the chosen file; a cancelled one leaves it as it was.
void FinishPdf(QPrinter& printer, const std::string& pdfPath, bool complete) {
    const QString temporary = printer.outputFileName();
    ForgetOutputFile(printer);
    if (!complete) {
        QFile::remove(temporary);
        return;
    }
    if (!ReplaceWith(temporary, ToQt(pdfPath)))
        TellWriteFailed(pdfPath);
}

// Runs the job on the process printer with the progress window; the PDF file when the printer
// is one is asked for first. The job is named docName.
void RunJob(CPrintInfo& info, const PrintCallbacks& callbacks, const std::string& docName) {
    QPrinter& printer = ProcessPrinter();
    NameJob(printer, docName);
    std::string pdfPath;
    if (!ChooseOutput(printer, docName, pdfPath))
        return;

    QProgressDialog progressWindow(MainWidget());
    SetUpProgress(progressWindow, info);
    const UINT from = info.GetFromPage();
    auto progress = [&](UINT page) {
        progressWindow.setLabelText(
            ToQt(AfxFormatString1(AFX_IDS_PRINTING_PAGE, std::to_string(page))));
        progressWindow.setValue(static_cast<int>(page - from + 1));
        // The window stays alive between pages, so Cancel takes effect after the page in hand.
        QCoreApplication::processEvents();
        if (g_hooks.progress && !g_hooks.progress(page))
            progressWindow.cancel();
        return !progressWindow.wasCanceled();
    };

    QPainter painter;
    if (!painter.begin(&printer)) {
        TellNotStarted(printer, pdfPath);
        return;
    }
    const bool complete = SendPages(printer, painter, info, callbacks, progress);
    if (!complete)
        printer.abort();
    painter.end();
    progressWindow.close();
    if (!pdfPath.empty())
        FinishPdf(printer, pdfPath, complete);
}

// The preview: one page at a time drawn by the same callbacks, in the printer's device units,
// onto a picture scaled to the zoom. Only the page shown is drawn, so a table of a thousand
// pages opens at once.
class PreviewDialog : public QDialog, public CPreviewWindow {
public:
    PreviewDialog(QPrinter& printer, CPrintInfo& info, const PrintCallbacks& callbacks)
        : QDialog(MainWidget()), m_info(info), m_callbacks(callbacks),
          m_pageSize(printer.width(), printer.height()), m_dpi(printer.resolution()) {
        setWindowTitle(ToQt(AfxLoadString(AFX_IDS_PREVIEW_TITLE)));
        auto* layout = new QVBoxLayout(this);
        auto* bar = new QToolBar(this);
        m_print = AddButton(bar, AFX_IDS_PREVIEW_PRINT, "Print");
        m_next = AddButton(bar, AFX_IDS_PREVIEW_NEXT, "Next");
        m_previous = AddButton(bar, AFX_IDS_PREVIEW_PREV, "Prev");
        m_zoomIn = AddButton(bar, AFX_IDS_PREVIEW_ZOOMIN, "ZoomIn");
        m_zoomOut = AddButton(bar, AFX_IDS_PREVIEW_ZOOMOUT, "ZoomOut");
        m_close = AddButton(bar, AFX_IDS_PREVIEW_CLOSE, "Close");
        m_pageLabel = new QLabel(this);
        bar->addWidget(m_pageLabel);
        m_picture = new QLabel;
        m_picture->setAlignment(Qt::AlignCenter);
        auto* scroll = new QScrollArea(this);
        scroll->setWidget(m_picture);
        scroll->setWidgetResizable(true);
        scroll->setBackgroundRole(QPalette::Dark);
        layout->addWidget(bar);
        layout->addWidget(scroll, 1);
        // At most nine tenths of the screen, so that the whole window and its frame are seen.
        const QScreen* screen = MainWidget() ? MainWidget()->screen() : nullptr;
        const QRect room =
            (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry();
        resize(std::min(900, room.width() * 9 / 10), std::min(1000, room.height() * 9 / 10));

        QObject::connect(m_print, &QAction::triggered, this, [this] {
            m_action = PreviewAction::Print;
            accept();
        });
        QObject::connect(m_close, &QAction::triggered, this, [this] {
            m_action = PreviewAction::Close;
            reject();
        });
        QObject::connect(m_next, &QAction::triggered, this, [this] { NextPage(); });
        QObject::connect(m_previous, &QAction::triggered, this, [this] { PrevPage(); });
        QObject::connect(m_zoomIn, &QAction::triggered, this, [this] { ZoomIn(); });
        QObject::connect(m_zoomOut, &QAction::triggered, this, [this] { ZoomOut(); });

        m_page = static_cast<int>(info.GetMinPage());
        CallWithoutPage(m_callbacks.begin);
        Show();
    }

    ~PreviewDialog() override { CallWithoutPage(m_callbacks.end); }

    PreviewAction Action() const { return m_action; }

    int PageCount() const override {
        return static_cast<int>(m_info.GetMaxPage() - m_info.GetMinPage() + 1);
    }
    int CurrentPage() const override { return m_page - static_cast<int>(m_info.GetMinPage()) + 1; }
    void NextPage() override {
        if (CurrentPage() < PageCount()) {
            ++m_page;
            Show();
        }
    }
    void PrevPage() override {
        if (CurrentPage() > 1) {
            --m_page;
            Show();
        }
    }
    void ZoomIn() override {
        m_zoom = std::min(m_zoom * 1.25, 4.0);
        Show();
    }
    void ZoomOut() override {
        m_zoom = std::max(m_zoom / 1.25, 0.2);
        Show();
    }
    double ZoomFactor() const override { return m_zoom; }
    bool ButtonEnabled(const std::string& name) const override {
        for (const QAction* action : {m_print, m_next, m_previous, m_zoomIn, m_zoomOut, m_close})
            if (FromQt(action->objectName()) == name)
                return action->isEnabled();
        return false;
    }
    CSize PictureSize() const override { return CSize{m_image.width(), m_image.height()}; }
    std::uint32_t PictureAt(int x, int y) const override {
        const QRgb p = m_image.pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }

private:
    // A toolbar button in the library's language, known to tests by a name of its own.
    static QAction* AddButton(QToolBar* bar, unsigned textId, const char* name) {
        QAction* action = bar->addAction(ToQt(AfxLoadString(textId)));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    }

    // Begin and end draw on nothing: a scratch picture stands in for the page.
    void CallWithoutPage(const std::function<void(CDC*, CPrintInfo*)>& callback) {
        if (!callback)
            return;
        CPrintInfo info = Info(m_page);
        QImage scratch(1, 1, QImage::Format_RGB32);
        QPainter painter(&scratch);
        CPageDC dc(painter);
        callback(&dc, &info);
    }

    CPrintInfo Info(int page) const {
        CPrintInfo info = m_info;
        info.m_bPreview = TRUE;
        info.m_nCurPage = static_cast<UINT>(page);
        info.m_rectDraw = CRect(0, 0, m_pageSize.width(), m_pageSize.height());
        return info;
    }

    // The page at 96 dots per inch times the zoom, white paper, drawn in printer units.
    void Show() {
        const double scale = m_zoom * 96.0 / std::max(1, m_dpi);
        const QSize size(std::max(1, static_cast<int>(m_pageSize.width() * scale)),
                         std::max(1, static_cast<int>(m_pageSize.height() * scale)));
        m_image = QImage(size, QImage::Format_RGB32);
        m_image.fill(Qt::white);
        {
            QPainter painter(&m_image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.scale(scale, scale);
            CPageDC dc(painter);
            CPrintInfo info = Info(m_page);
            if (m_callbacks.page)
                m_callbacks.page(&dc, &info);
        }
        m_picture->setPixmap(QPixmap::fromImage(m_image));
        m_next->setEnabled(CurrentPage() < PageCount());
        m_previous->setEnabled(CurrentPage() > 1);
        m_zoomIn->setEnabled(m_zoom < 4.0);
        m_zoomOut->setEnabled(m_zoom > 0.2);
        m_pageLabel->setText(ToQt(AfxFormatString2(
            AFX_IDS_PREVIEW_PAGE, std::to_string(CurrentPage()), std::to_string(PageCount()))));
    }

    CPrintInfo& m_info;
    const PrintCallbacks& m_callbacks;
    QSize m_pageSize;
    int m_dpi;
    int m_page = 1;
    double m_zoom = 1.0;
    QImage m_image;
    QLabel* m_picture;
    QAction *m_print, *m_next, *m_previous, *m_zoomIn, *m_zoomOut, *m_close;
    QLabel* m_pageLabel;
    PreviewAction m_action = PreviewAction::Close;
};

PrintCallbacks ViewCallbacks(CView& view) {
    PrintCallbacks callbacks;
    callbacks.begin = [&view](CDC* dc, CPrintInfo* info) { view.OnBeginPrinting(dc, info); };
    callbacks.page = [&view](CDC* dc, CPrintInfo* info) { view.OnPrint(dc, info); };
    callbacks.end = [&view](CDC* dc, CPrintInfo* info) { view.OnEndPrinting(dc, info); };
    return callbacks;
}

} // namespace

bool PrintToPdf(const std::string& path, PaperSize paper, CPrintInfo& info,
                const PrintCallbacks& callbacks, const std::string& title,
                const std::function<bool(UINT)>& progress) {
    EnsureToolkitWithoutScreen();
    QPrinter printer(QPrinter::HighResolution);
    MakePdfPrinter(printer);
    NameJob(printer, title);
    printer.setPageSize(ToPageSize(paper));
    printer.setPageOrientation(QPageLayout::Portrait);
    const QString temporary = TemporaryBeside(ToQt(path));
    printer.setOutputFileName(temporary);
    QPainter painter;
    if (!painter.begin(&printer)) {
        QFile::remove(temporary);
        return false;
    }
    const bool complete = SendPages(printer, painter, info, callbacks, progress);
    painter.end();
    if (!complete) {
        QFile::remove(temporary);
        return false;
    }
    return ReplaceWith(temporary, ToQt(path));
}

PaperSize CurrentPaper() {
    return ProcessPrinter().pageLayout().pageSize().id() == QPageSize::Letter ? PaperSize::Letter
                                                                              : PaperSize::A4;
}

CRect PrinterPageRect() {
    const QPrinter& printer = ProcessPrinter();
    return CRect(0, 0, printer.width(), printer.height());
}

CRect PdfPageRect(PaperSize paper) {
    EnsureToolkitWithoutScreen();
    QPrinter printer(QPrinter::HighResolution);
    MakePdfPrinter(printer);
    printer.setPageSize(ToPageSize(paper));
    printer.setPageOrientation(QPageLayout::Portrait);
    return CRect(0, 0, printer.width(), printer.height());
}

PrintHooks SetPrintHooks(PrintHooks hooks) {
    PrintHooks previous = std::move(g_hooks);
    g_hooks = std::move(hooks);
    g_printer.reset(); // the next job looks for printers again, as the hooks say
    return previous;
}

} // namespace platform

// The view's part of printing.

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrint(CDC*, CPrintInfo*) {}
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

BOOL CView::DoPreparePrinting(CPrintInfo* info) {
    QPrinter& printer = platform::ProcessPrinter();
    if (info->m_bPreview || info->m_bDirect) {
        info->SetPageRange(info->GetMinPage(), info->GetMaxPage());
        return TRUE;
    }
    const CDocument* document = GetDocument();
    return platform::RunPrintDialog(printer, *info, document ? document->GetTitle() : std::string())
               ? TRUE
               : FALSE;
}

void CView::OnFilePrint() {
    CPrintInfo info;
    info.m_bDirect = AfxGetCurrentCommandId() == ID_FILE_PRINT_DIRECT ? TRUE : FALSE;
    if (!OnPreparePrinting(&info))
        return;
    const CDocument* document = GetDocument();
    platform::RunJob(info, platform::ViewCallbacks(*this),
                     document ? document->GetTitle() : std::string());
}

void CView::OnFilePrintPreview() {
    CPrintInfo info;
    info.m_bPreview = TRUE;
    if (!OnPreparePrinting(&info))
        return;
    const platform::PrintCallbacks callbacks = platform::ViewCallbacks(*this);
    QPrinter& printer = platform::ProcessPrinter();
    platform::PreviewAction action;
    {
        platform::PreviewDialog preview(printer, info, callbacks);
        if (platform::g_hooks.preview) {
            action = platform::g_hooks.preview(preview);
        } else {
            preview.exec();
            action = preview.Action();
        }
    }
    if (action == platform::PreviewAction::Print)
        OnFilePrint();
}

// Print Setup: the paper, kept for every later job of this run.
void CWinApp::OnFilePrintSetup() {
    QPrinter& printer = platform::ProcessPrinter();
    if (platform::g_hooks.pageSetup) {
        if (const auto paper = platform::g_hooks.pageSetup(platform::CurrentPaper()))
            printer.setPageSize(platform::ToPageSize(*paper));
        return;
    }
    platform::PaperKeeper keeper(printer);
    QPageSetupDialog dialog(&printer, platform::MainWidget());
    dialog.exec(); // on OK the dialog has set the printer's paper
}
