// Device contexts on images, drawn with the platform's rules: bitmaps, blits, fills and pixels
// here, lines in dc_lines.cpp, texts in dc_text.cpp; fills of a page go through QPainter.
#include "platform/ui/dc.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/atomic_file.h"
#include "platform/ui/dc_impl_p.h"

using platform::BitmapImpl;
using platform::DCImpl;
using platform::FromPixel;
using platform::ToPixel;
using platform::ToQColor;

namespace {

// n pixels (none when n ≤ 0) set to one value, four at a time where the processor can.
void FillPixels(std::uint32_t* p, long long n, std::uint32_t pixel) {
    // With SSE2, one unaligned 128-bit store writes four pixels and the scalar loop writes the
    // rest. For n = 10, two stores cover 8 pixels and the loop writes 2.
    long long i = 0;
#if defined(__SSE2__)
    // _mm_set1_epi32 takes an int; the cast keeps the pixel's bit pattern.
    const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), four);
#endif
    for (; i < n; ++i)
        p[i] = pixel;
}

} // namespace

// FALSE when nothing was created. The virtual Release frees what a subclass holds (a bitmap's
// picture), and the object can be created again afterwards.
BOOL CGdiObject::DeleteObject() {
    if (!m_created)
        return FALSE;
    Release();
    m_created = false;
    return TRUE;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    m_style = style;
    // A width of 0 or below becomes 1. Width 1 takes the scan-line rasterizer in LineTo, and wider
    // widths go through the painter.
    m_width = width < 1 ? 1 : width;
    m_color = color;
    m_created = true;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    m_color = color;
    m_created = true;
    return TRUE;
}

// Height 0 makes the point size the one that counts. A null face becomes empty, and the context
// argument is not used.
BOOL CFont::CreatePointFont(int pointSize, const char* faceName, CDC*) {
    m_face = faceName ? faceName : "";
    m_pointSize = pointSize;
    m_height = 0;
    m_weight = FW_NORMAL;
    m_pitchAndFamily = DEFAULT_PITCH;
    m_created = true;
    return TRUE;
}

BOOL CFont::CreateFont(int height, int, int, int, int weight, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE,
                       BYTE, BYTE pitchAndFamily, const char* faceName) {
    // Only height, weight, pitch-and-family and face are kept. A weight of 0 or below becomes
    // FW_NORMAL, and point size 0 marks a font made by height.
    m_face = faceName ? faceName : "";
    m_pointSize = 0;
    m_height = height;
    m_weight = weight > 0 ? weight : FW_NORMAL;
    m_pitchAndFamily = pitchAndFamily;
    m_created = true;
    return TRUE;
}

CBitmap::CBitmap() = default;
// Release in the destructor lets a large dropped picture become the spare.
CBitmap::~CBitmap() { Release(); }

namespace {

// The chart makes and drops a bitmap of the same size at every redraw; the last one dropped is
// kept for the next, which saves the system mapping fresh pages each time.
std::mutex g_spareLock;
// Holds at most one image, and is a null QImage when none is kept.
QImage g_spare;

QImage TakeImage(int width, int height) {
    {
        std::lock_guard<std::mutex> lock(g_spareLock);
        // Only an exact size match is reused. The spare is moved out and reset under the lock, so
        // two callers never receive the same image. A fresh image can be null when allocation
        // fails, which the caller checks.
        if (g_spare.width() == width && g_spare.height() == height) {
            QImage image = std::move(g_spare);
            g_spare = QImage();
            return image;
        }
    }
    return QImage(width, height, QImage::Format_RGB32);
}

void KeepImage(QImage&& image) {
    std::lock_guard<std::mutex> lock(g_spareLock);
    // Any earlier spare is released here.
    g_spare = std::move(image);
}

} // namespace

BOOL CBitmap::CreateBitmap(int width, int height) {
    // Beyond any screen or page the program draws; refused rather than exhausting memory.
    constexpr int kLargest = 32768;
    if (width <= 0 || height <= 0 || width > kLargest || height > kLargest)
        return FALSE;
    // Release comes before TakeImage so the picture just dropped can come straight back. For
    // example, redrawing at 800 × 600 hands the old 800 × 600 image to the spare and takes it
    // again.
    Release();
    auto impl = std::make_unique<BitmapImpl>();
    impl->image = TakeImage(width, height);
    if (impl->image.isNull())
        return FALSE;
    // Needed because a reused spare still holds the last picture; the result is black as declared.
    impl->image.fill(0xFF000000u);
    // bits() detaches the image, so the cached pointer is this image's own. The stride is in
    // pixels (4 bytes each) for the rasterizer's row arithmetic.
    impl->bits = reinterpret_cast<std::uint32_t*>(impl->image.bits());
    impl->stride = impl->image.bytesPerLine() / 4;
    impl->width = width;
    impl->height = height;
    m_impl = std::move(impl);
    m_created = true;
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    return CreateBitmap(width, height);
}

// Only images of 4096 pixels (64 × 64) or more are kept, and only when no other QImage shares
// their data.
void CBitmap::Release() {
    // Small ones (a context's stand-in bitmap) cost nothing to make and would push the big out.
    if (m_impl && m_impl->image.width() * m_impl->image.height() >= 64 * 64 &&
        m_impl->image.isDetached())
        KeepImage(std::move(m_impl->image));
    m_impl.reset();
}

int CBitmap::Width() const { return m_impl ? m_impl->image.width() : 0; }
int CBitmap::Height() const { return m_impl ? m_impl->image.height() : 0; }

COLORREF CBitmap::GetPixel(int x, int y) const {
    // Coordinates off the picture, or no picture at all, give CLR_INVALID. Pixels convert from
    // 0xFFRRGGBB to 0x00BBGGRR.
    if (!m_impl || x < 0 || y < 0 || x >= Width() || y >= Height())
        return CLR_INVALID;
    return FromPixel(Row(y)[x]);
}

// There is no check here: the bitmap must be created and y must lie in 0 … Height()−1.
const std::uint32_t* CBitmap::Row(int y) const {
    return reinterpret_cast<const std::uint32_t*>(m_impl->image.constScanLine(y));
}

std::uint32_t* CBitmap::Row(int y) {
    return reinterpret_cast<std::uint32_t*>(m_impl->image.scanLine(y));
}

bool CBitmap::SaveAsPng(const std::string& path, std::string* error) const {
    if (!m_impl) {
        if (error)
            *error = "no picture";
        return false;
    }
    // Encoded in memory first, so the file is replaced whole or not at all.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_impl->image.save(&buffer, "PNG")) {
        if (error)
            *error = "cannot encode the picture";
        return false;
    }
    return platform::ReplaceFileContents(
        path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

bool CBitmap::LoadPng(const std::string& path) {
    QImage image;
    if (!image.load(QString::fromUtf8(path.c_str()), "PNG"))
        return false;
    // Any PNG depth becomes 32-bit pixels, which Row and the line code assume. The old picture is
    // released only after the load succeeded.
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    Release();
    auto impl = std::make_unique<BitmapImpl>();
    impl->image = std::move(image);
    impl->bits = reinterpret_cast<std::uint32_t*>(impl->image.bits());
    impl->stride = impl->image.bytesPerLine() / 4;
    m_impl = std::move(impl);
    m_created = true;
    return true;
}

CDC::CDC() : m_impl(std::make_unique<DCImpl>()) {
    // Drawing before a bitmap is selected lands on this 1 × 1 picture instead of on null.
    m_impl->defaultBitmap.CreateBitmap(1, 1);
    m_impl->bitmap = &m_impl->defaultBitmap;
}

CDC::~CDC() = default;

// Selected objects, modes and position all return to their defaults; only the slow-lines setting
// survives. The argument is not used.
BOOL CDC::CreateCompatibleDC(CDC*) {
    const bool slow = m_impl->slowLines;
    m_impl = std::make_unique<DCImpl>();
    m_impl->defaultBitmap.CreateBitmap(1, 1);
    m_impl->bitmap = &m_impl->defaultBitmap;
    m_impl->slowLines = slow;
    m_position = CPoint{};
    return TRUE;
}

BOOL CDC::DeleteDC() {
    // Only the bitmap is deselected; the pen, brush and font stay selected.
    m_impl->bitmap = &m_impl->defaultBitmap;
    return TRUE;
}

void CDC::AttachBitmap(CBitmap* bitmap) {
    m_impl->bitmap = bitmap ? bitmap : &m_impl->defaultBitmap;
}

BOOL CDC::IsPrinting() const { return m_impl->pagePainter || m_impl->pdfPage; }

namespace {

// Selecting null keeps the current object; the one selected before is returned either way.
template <class T>
T* Select(T*& slot, T* object) {
    T* old = slot;
    if (object)
        slot = object;
    return old;
}

} // namespace

CPen* CDC::SelectObject(CPen* pen) { return Select(m_impl->pen, pen); }

CBrush* CDC::SelectObject(CBrush* brush) { return Select(m_impl->brush, brush); }

CFont* CDC::SelectObject(CFont* font) { return Select(m_impl->font, font); }

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    CBitmap* old = m_impl->bitmap;
    // A bitmap without a picture is not selected, but the previous one is still returned.
    if (bitmap && bitmap->Impl())
        m_impl->bitmap = bitmap;
    return old;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                 DWORD) {
    // The raster operation is not used; pixels are always copied. A page context as the source has
    // no image and fails.
    if (!source || width <= 0 || height <= 0)
        return FALSE;
    QImage* from = source->m_impl->Image();
    if (!from)
        return FALSE;
    if (m_impl->pagePainter) {
        m_impl->pagePainter->drawImage(QPoint(x, y), *from, QRect(xSource, ySource, width, height));
        return TRUE;
    }
    QImage* to = m_impl->Image();
    if (!to)
        return FALSE;
    // Clip against both pictures; rows may overlap when both are the same bitmap.
    int sx = xSource, sy = ySource, dx = x, dy = y, w = width, h = height;
    // Each negative start moves both corners and shrinks the size. For example, xSource −3 with
    // width 10 gives sx 0, dx x+3 and w 7.
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    // Next the copy is cut at both pictures' far edges. For example, a source 100 wide with sx 95
    // allows at most 5 columns.
    w = std::min({w, from->width() - sx, to->width() - dx});
    h = std::min({h, from->height() - sy, to->height() - dy});
    // A copy that falls wholly outside still counts as done.
    if (w <= 0 || h <= 0)
        return TRUE;
    // When a bitmap copies onto itself downward, rows are taken bottom first. Copying rows 0–9 to
    // 5–14 top first would overwrite row 5 before it reached row 10; memmove covers overlap within
    // a row.
    const bool upward = from == to && dy > sy;
    for (int i = 0; i < h; ++i) {
        const int row = upward ? h - 1 - i : i;
        std::memmove(reinterpret_cast<std::uint32_t*>(to->scanLine(dy + row)) + dx,
                     reinterpret_cast<const std::uint32_t*>(from->constScanLine(sy + row)) + sx,
                     static_cast<std::size_t>(w) * 4);
    }
    return TRUE;
}

void CDC::FillRect(const CRect* rect, CBrush* brush) {
    if (!rect || !brush)
        return;
    // A PDF page wins over a painter, as in SetPixel.
    if (m_impl->pdfPage) {
        m_impl->pdfPage->Fill(brush->Color(), rect->left, rect->top, rect->Width(), rect->Height());
        return;
    }
    if (m_impl->pagePainter) {
        m_impl->pagePainter->fillRect(QRect(rect->left, rect->top, rect->Width(), rect->Height()),
                                      ToQColor(brush->Color()));
        return;
    }
    QImage* image = m_impl->Image();
    if (!image)
        return;
    // Right and bottom are excluded. For example, (−5, 0, 10, 3) on an 8-wide picture fills
    // columns 0–7 of rows 0–2. An empty or inverted rectangle gives counts of 0 or less, so
    // nothing is written.
    const int left = std::max(rect->left, 0), right = std::min(rect->right, image->width());
    const int top = std::max(rect->top, 0), bottom = std::min(rect->bottom, image->height());
    const std::uint32_t pixel = ToPixel(brush->Color());
    const BitmapImpl& bitmap = *m_impl->bitmap->Impl();
    for (int y = top; y < bottom; ++y)
        FillPixels(bitmap.bits + y * bitmap.stride + left, right - left, pixel);
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    CRect inside(left, top, right, bottom);
    // The fill comes first, so the outline drawn over its edges stays visible.
    FillRect(&inside, m_impl->brush);
    const CPoint saved = GetCurrentPosition();
    MoveTo(left, top);
    // Each LineTo leaves out its end, which the next one starts from, so with a 1-unit pen every
    // corner is drawn once. The outline stays within right−1 and bottom−1.
    LineTo(right - 1, top);
    LineTo(right - 1, bottom - 1);
    LineTo(left, bottom - 1);
    LineTo(left, top);
    // The caller's current position is put back.
    MoveTo(saved.x, saved.y);
    return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    if (m_impl->pdfPage) {
        m_impl->pdfPage->Fill(color, x, y, 1, 1);
        return color;
    }
    if (m_impl->pagePainter) {
        m_impl->pagePainter->fillRect(QRect(x, y, 1, 1), ToQColor(color));
        return color;
    }
    QImage* image = m_impl->Image();
    if (!image || x < 0 || y < 0 || x >= image->width() || y >= image->height())
        return CLR_INVALID;
    reinterpret_cast<std::uint32_t*>(image->scanLine(y))[x] = ToPixel(color);
    return color;
}

COLORREF CDC::GetPixel(int x, int y) const {
    QImage* image = m_impl->Image();
    if (!image || x < 0 || y < 0 || x >= image->width() || y >= image->height())
        return CLR_INVALID;
    return FromPixel(reinterpret_cast<const std::uint32_t*>(image->constScanLine(y))[x]);
}

// Each setter returns the previous value.
int CDC::SetROP2(int mode) { return std::exchange(m_impl->rop, mode); }

UINT CDC::SetTextAlign(UINT flags) { return std::exchange(m_impl->textAlign, flags); }

int CDC::SetBkMode(int mode) { return std::exchange(m_impl->bkMode, mode); }

COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_impl->textColor, color); }

COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(m_impl->bkColor, color); }

namespace platform {

void SetSlowLines(CDC& dc, bool slow) { dc.Impl()->slowLines = slow; }

// While a painter or PDF page is attached, Image() is null, so all drawing goes to the page;
// passing null detaches it.
void AttachPagePainter(CDC& dc, QPainter* painter) { dc.Impl()->pagePainter = painter; }

void AttachPdfPage(CDC& dc, PdfPage* page) { dc.Impl()->pdfPage = page; }

} // namespace platform
