// Printing: the print-information record a view fills and reads, the print loop that sends pages
// to a printer or a PDF file, print preview and print setup. A view prints through CView's
// printing members (docview.h); code without a view sends pages through PrintToPdf, or through
// the program's own PDF output (platform/pdf/pdf_writer.h), as qmx-cli report does.
// Every dialog here can be answered by a test through SetPrintHooks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/wnd.h"

class CDC;

// One print job as the view sees it: the pages it offers, the page being drawn and where.
class CPrintInfo {
public:
    BOOL m_bDirect = FALSE;  // Print Direct: no print dialog
    BOOL m_bPreview = FALSE; // drawing for the preview window
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    CRect m_rectDraw; // the page's drawing area in device units, origin at its top left

    void SetMaxPage(UINT page) { m_maxPage = page; }
    UINT GetMinPage() const { return m_minPage; }
    UINT GetMaxPage() const { return m_maxPage; }
    // The range the print dialog chose; the whole range without one.
    UINT GetFromPage() const { return m_fromPage ? m_fromPage : m_minPage; }
    UINT GetToPage() const { return m_toPage ? m_toPage : m_maxPage; }
    void SetPageRange(UINT from, UINT to) {
        m_fromPage = from;
        m_toPage = to;
    }

private:
    UINT m_minPage = 1;
    UINT m_maxPage = 0xFFFF;
    UINT m_fromPage = 0;
    UINT m_toPage = 0;
};

enum class PaperSize { A4, Letter };

namespace platform {

// What the print loop calls: before the first page, for each page, after the last.
struct PrintCallbacks {
    std::function<void(CDC*, CPrintInfo*)> begin;
    std::function<void(CDC*, CPrintInfo*)> page;
    std::function<void(CDC*, CPrintInfo*)> end;
};

// Writes pages GetFromPage() … GetToPage() of info to a PDF file on the paper, in device units of
// a 600-dpi printer, with title as the PDF's Title, as a print job is named. No window is needed.
// Stops early when a page's callback clears m_bContinuePrinting or progress (called after each
// page with the page just sent) returns false. False when the file cannot be written.
bool PrintToPdf(const std::string& path, PaperSize paper, CPrintInfo& info,
                const PrintCallbacks& callbacks, const std::string& title = {},
                const std::function<bool(UINT page)>& progress = {});

// The paper the program prints on: A4 until Print Setup changes it, kept until the program ends.
PaperSize CurrentPaper();

// What m_rectDraw will be, in device units: a page of the program's printer as it is set now,
// and a page that PrintToPdf writes on the paper.
CRect PrinterPageRect();
CRect PdfPageRect(PaperSize paper);

// The preview window as a test drives it.
class CPreviewWindow {
public:
    virtual ~CPreviewWindow() = default;
    virtual int PageCount() const = 0;
    virtual int CurrentPage() const = 0; // from 1
    virtual void NextPage() = 0;
    virtual void PrevPage() = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual double ZoomFactor() const = 0;
    // By name: "Print", "Next", "Prev", "ZoomIn", "ZoomOut", "Close", whatever the language.
    virtual bool ButtonEnabled(const std::string& name) const = 0;
    // The page as shown: its size in screen pixels and a pixel as 0x00BBGGRR.
    virtual CSize PictureSize() const = 0;
    virtual std::uint32_t PictureAt(int x, int y) const = 0;
};

enum class PreviewAction { Close, Print };

// Tests answer the printing dialogs. A hook left empty shows the real dialog.
struct PrintHooks {
    // The print dialog: the chosen page range, or nothing for Cancel.
    std::function<std::optional<std::pair<UINT, UINT>>(UINT minPage, UINT maxPage)> printDialog;
    // The page-setup dialog: the chosen paper, or nothing for Cancel.
    std::function<std::optional<PaperSize>(PaperSize current)> pageSetup;
    // The preview window, built and showing its pages: what the person pressed.
    std::function<PreviewAction(CPreviewWindow& preview)> preview;
    // The progress window after each page sent: false presses its Cancel.
    std::function<bool(UINT page)> progress;
    // Print to a PDF file (chosen in the save dialog) even when a printer is installed.
    bool pdfOnly = false;
};
PrintHooks SetPrintHooks(PrintHooks hooks);

} // namespace platform
