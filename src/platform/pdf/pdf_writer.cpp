// The program's own PDF output. A page's content is written in device units under one scaling
// transform; each text is one positioning and one show operator in a Type 0 font whose TrueType
// subset is embedded with a ToUnicode map: printable ASCII as one-byte codes through an embedded
// CMap, other glyphs by two-byte codes (Identity-H for a face too large). Glyphs come from
// the same faces the toolkit draws with, in its order of fallback; a face without TrueType
// outlines (CFF) is passed over for the next one, so every text stays text.
#include "platform/pdf/pdf_writer.h"

#include <QPageSize>
#include <QSizeF>
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/pdf/pdf_document_p.h"
#include "platform/ui/dc.h"
#include "platform/ui/pdf_page_p.h"

namespace platform {
namespace pdf {

void PdfDocument::BeginPage() {
    m_content.clear();
    m_content += "q ";
    AppendReal(m_content, m_scale);
    m_content += " 0 0 ";
    AppendReal(m_content, -m_scale);
    m_content += " 0 ";
    AppendReal(m_content, m_height);
    m_content += " cm 1 J 1 j\n";
    m_inText = false;
    m_fill = m_stroke = CLR_INVALID;
    m_lineWidth = -1;
    m_spacing = 0;
}

void PdfDocument::EndPage() {
    EndText();
    m_content += "Q\n";
    const int stream = NewObject();
    WriteStream(stream, m_content, false, "");
    const int page = NewObject();
    StartObject(page);
    m_out = "<</Type/Page/Parent 2 0 R/Resources 3 0 R/Contents ";
    AppendInt(m_out, stream);
    m_out += " 0 R>>\nendobj\n";
    Write(m_out);
    m_pages.push_back(page);
}

void PdfDocument::Stroke(COLORREF colour, int width, const CPoint* points, std::size_t count) {
    EndText();
    if (colour != m_stroke) {
        AppendColour(m_content, colour, " RG\n");
        m_stroke = colour;
    }
    if (width != m_lineWidth) {
        AppendInt(m_content, std::max(width, 1));
        m_content += " w\n";
        m_lineWidth = width;
    }
    for (std::size_t i = 0; i < count; ++i) {
        AppendInt(m_content, points[i].x);
        m_content += ' ';
        AppendInt(m_content, points[i].y);
        m_content += i == 0 ? " m\n" : " l\n";
    }
    // A polyline back at its start is closed, as the toolkit's engine closes it: a join
    // there, not two caps, so that a printer's pixels match.
    if (count > 2 && points[0].x == points[count - 1].x && points[0].y == points[count - 1].y)
        m_content += "h\n";
    m_content += "S\n";
}

void PdfDocument::Fill(COLORREF colour, int left, int top, int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    EndText();
    SetFill(colour);
    AppendInt(m_content, left);
    m_content += ' ';
    AppendInt(m_content, top);
    m_content += ' ';
    AppendInt(m_content, width);
    m_content += ' ';
    AppendInt(m_content, height);
    m_content += " re f\n";
}

} // namespace pdf

namespace {

// A device context on the document's page in hand.
class CPdfPageDC : public CDC {
public:
    explicit CPdfPageDC(PdfPage& page) { AttachPdfPage(*this, &page); }
    ~CPdfPageDC() override { AttachPdfPage(*this, nullptr); }
};

} // namespace

bool WritePdf(const std::string& path, PaperSize paper, CPrintInfo& info,
              const PrintCallbacks& callbacks, const std::string& title,
              const std::function<bool(UINT)>& progress) {
    const CRect area = PdfPageRect(paper); // and the toolkit, for the fonts
    const QSizeF points =
        QPageSize(paper == PaperSize::Letter ? QPageSize::Letter : QPageSize::A4).sizePoints();
    const std::string temporary = path + ".part";
    pdf::PdfDocument document;
    if (!document.Open(temporary, points, kPdfPageDpi / 72.0))
        return false;
    CPdfPageDC dc(document);
    document.BeginPage();
    const bool complete = SendPageLoop(dc, area, info, callbacks, progress, [&] {
        document.EndPage();
        document.BeginPage();
        return true;
    });
    document.EndPage();
    std::error_code error;
    if (!document.Finish(title) || !complete) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace platform
