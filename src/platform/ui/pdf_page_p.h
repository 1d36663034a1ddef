// Inside the platform layer only: one page of the program's own PDF output, as the device context
// draws on it. Device units, origin at the page's top left, y downward.
#pragma once

#include <QFont>
#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/ui/dc.h"
#include "platform/ui/print.h"

namespace platform {

// The page's device units: a 600-dpi printer's dots.
constexpr int kPdfPageDpi = 600;

class PdfPage {
public:
    virtual ~PdfPage() = default;
    // One polyline in a round-capped pen.
    virtual void Stroke(COLORREF colour, int width, const CPoint* points, std::size_t count) = 0;
    virtual void Fill(COLORREF colour, int left, int top, int width, int height) = 0;
    // The font's number on this document, found once for many texts; key stands for the font
    // and lives as long as the program.
    virtual int FontId(const QFont& font, const void* key) = 0;
    // The text from x along the baseline at y.
    virtual void Text(int fontId, COLORREF colour, int x, int baseline, std::string_view utf8) = 0;
};

void AttachPdfPage(CDC& dc, PdfPage* page); // dc.cpp

// The print loop over any page surface (print.cpp): begin, pages from … to on area, each after
// the first on a new page, progress after each; end. False when stopped before the last page.
bool SendPageLoop(CDC& dc, const CRect& area, CPrintInfo& info, const PrintCallbacks& callbacks,
                  const std::function<bool(UINT)>& progress, const std::function<bool()>& newPage);

} // namespace platform
