// Device contexts: one drawing interface over the surfaces the program paints on. A memory
// context draws on the bitmap selected into it; a window's contexts (paint, client) draw on the
// window's backing bitmap; a printer or PDF page comes with printing. Coordinates are device
// units of the surface; the program truncates, the layer never rounds. Colours are 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/wnd.h" // CPoint, CSize, CRect

using DWORD = std::uint32_t;
using BYTE = std::uint8_t;

constexpr int PS_SOLID = 0;

constexpr int R2_NOT = 6;
constexpr int R2_COPYPEN = 13;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

constexpr DWORD SRCCOPY = 0x00CC0020;

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

class CDC;

namespace platform {
struct DCImpl;
struct BitmapImpl;
} // namespace platform

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
    BOOL DeleteObject();
    bool IsCreated() const { return m_created; }

protected:
    bool m_created = false;
    virtual void Release() {}
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    int Width() const { return m_width; }
    COLORREF Color() const { return m_color; }

private:
    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_color = 0;
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    COLORREF Color() const { return m_color; }

private:
    COLORREF m_color = 0;
};

// A font is its request: face, size, weight. The surface resolves it; a face the system lacks
// becomes a serif face of the same size, or a monospaced one when a fixed pitch was asked for.
class CFont : public CGdiObject {
public:
    // pointSize in tenths of a point, as on a 96-dpi screen when drawn on an image.
    BOOL CreatePointFont(int pointSize, const char* faceName, CDC* dc = nullptr);
    // height < 0: character height in device units; > 0: cell height; 0: a default size.
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                    BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* faceName);

    const std::string& Face() const { return m_face; }
    int PointSize() const { return m_pointSize; } // tenths; 0 for a font made by height
    int Height() const { return m_height; }
    int Weight() const { return m_weight; }
    // FIXED_PITCH or FF_MODERN: a face the system lacks becomes a monospaced one.
    bool WantsFixedPitch() const {
        return (m_pitchAndFamily & 0x03) == FIXED_PITCH || (m_pitchAndFamily & 0xF0) == FF_MODERN;
    }

private:
    std::string m_face;
    int m_pointSize = 0;
    int m_height = 0;
    int m_weight = FW_NORMAL;
    BYTE m_pitchAndFamily = DEFAULT_PITCH;
};

// A bitmap of 32-bit pixels, 0x00RRGGBB in memory (the toolkit's RGB32), top row first. It is
// what a memory context draws on and what a window keeps as its backing picture.
class CBitmap : public CGdiObject {
public:
    CBitmap();
    ~CBitmap() override;
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateBitmap(int width, int height); // black

    int Width() const;
    int Height() const;
    COLORREF GetPixel(int x, int y) const; // CLR_INVALID outside
    // Raw rows for readers that copy or compare whole pictures; 0x00RRGGBB per pixel.
    const std::uint32_t* Row(int y) const;
    std::uint32_t* Row(int y);
    // PNG of the picture, replacing the file whole; false with the file as it was (and the
    // reason in *error) when it cannot be written.
    bool SaveAsPng(const std::string& path, std::string* error = nullptr) const;
    // Reads a PNG file in place of the picture; false, with the picture unchanged, when the file
    // cannot be read or is not a PNG.
    bool LoadPng(const std::string& path);

    platform::BitmapImpl* Impl() const { return m_impl.get(); }

protected:
    void Release() override;

private:
    std::unique_ptr<platform::BitmapImpl> m_impl;
};

// Many short texts in one font and colour, each left- and top-aligned at its point, with no
// background: a table page holds thousands. They go out together, with each character's glyph
// looked up once per font instead of every text shaped anew.
class CTextBatch {
public:
    void Add(int x, int y, std::string_view text);
    void Clear() {
        m_items.clear();
        m_chars.clear();
    }
    bool Empty() const { return m_items.empty(); }

private:
    friend class CDC;
    struct Item {
        int x, y;
        std::uint32_t offset, length; // into m_chars
    };
    std::vector<Item> m_items;
    std::string m_chars;
};

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory context, with a 1 × 1 black bitmap until one is selected.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();

    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                DWORD rop);

    void FillRect(const CRect* rect, CBrush* brush);
    // Outline in the current pen, inside filled with the current brush (right, bottom excluded).
    BOOL Rectangle(int left, int top, int right, int bottom);

    CPoint MoveTo(int x, int y) {
        const CPoint old = m_position;
        m_position = CPoint{x, y};
        return old;
    }
    // A 1-unit pen draws from the current point up to, not including, the end point.
    BOOL LineTo(int x, int y);
    CPoint GetCurrentPosition() const { return m_position; }
    // counts[i] points make polyline i, drawn as a MoveTo to its first point and a LineTo to
    // each of the others; the current position stays where it was.
    BOOL PolyPolyline(const CPoint* points, const DWORD* counts, int polylines);

    COLORREF SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;

    int SetROP2(int mode);
    UINT SetTextAlign(UINT flags);
    int SetBkMode(int mode);
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    BOOL TextOut(int x, int y, const std::string& text);
    CSize GetTextExtent(const std::string& text) const;
    // The batch's texts in the current font and text colour, as TextOut would place them with
    // TA_LEFT | TA_TOP on a transparent background.
    BOOL DrawTextBatch(const CTextBatch& batch);

    // The bitmap drawn on, or null on a surface that is not an image (a printer page).
    // True on a printer or PDF page (print preview included).
    BOOL IsPrinting() const;

    // Device points to logical points and back. Every context here maps one unit to one pixel
    // with the origin at the surface's corner (the views do not scroll), so both keep the points.
    void DPtoLP(CPoint* points, int count = 1) const;

    platform::DCImpl* Impl() const { return m_impl.get(); }

protected:
    // For the window layer: draw on a window's backing bitmap, which the window then shows.
    void AttachBitmap(CBitmap* bitmap);

private:
    std::unique_ptr<platform::DCImpl> m_impl;
    CPoint m_position; // kept here so that moving costs no call
};

// A window's context outside painting: it draws on the window's backing bitmap (a plain child
// window has one), and what it draws shows at once. On a window without one it draws nowhere.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;

protected:
    CWnd* m_hWnd;
    bool m_showWhenDone = true;

private:
    CBitmap m_nowhere;
};

// The context of a paint handler. The paint under way shows what it draws.
class CPaintDC : public CClientDC {
public:
    explicit CPaintDC(CWnd* window) : CClientDC(window) { m_showWhenDone = false; }
};

namespace platform {
// Slow, general line drawing of a 1-unit pen: every pixel through the one pixel routine. The
// scan-line fast path must give the same pixels; tests hold the two together.
void SetSlowLines(CDC& dc, bool slow);
} // namespace platform
