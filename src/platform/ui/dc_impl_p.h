// Inside the platform layer only: what a device context draws on and with, shared by the files
// that draw (dc.cpp: bitmaps, fills and blits; dc_lines.cpp: lines; dc_text.cpp: texts).
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdint>

#include "platform/ui/dc.h"
#include "platform/ui/dc_p.h"
#include "platform/ui/pdf_page_p.h"

namespace platform {

struct DCImpl {
    CBitmap defaultBitmap;
    CPen defaultPen{PS_SOLID, 1, RGB(0, 0, 0)};
    CBrush defaultBrush{RGB(255, 255, 255)};
    CFont defaultFont;

    CBitmap* bitmap = nullptr;
    // A page surface (printer, PDF) draws through a painter its owner keeps open for the page.
    QPainter* pagePainter = nullptr;
    // Or a page of the program's own PDF output.
    PdfPage* pdfPage = nullptr;

    CPen* pen = &defaultPen;
    CBrush* brush = &defaultBrush;
    CFont* font = &defaultFont;

    int rop = R2_COPYPEN;
    UINT textAlign = TA_LEFT | TA_TOP;
    int bkMode = OPAQUE;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    bool slowLines = false;

    QImage* Image() const {
        if (pagePainter || pdfPage || !bitmap || !bitmap->Impl())
            return nullptr;
        return &bitmap->Impl()->image;
    }
};

// Image pixels are 0xFFRRGGBB; the program's colours 0x00BBGGRR.
inline std::uint32_t ToPixel(COLORREF c) {
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
           static_cast<std::uint32_t>(GetBValue(c));
}

inline COLORREF FromPixel(std::uint32_t p) {
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

} // namespace platform
