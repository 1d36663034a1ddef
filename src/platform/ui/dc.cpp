// Device contexts on images, drawn with the platform's rules: 1-unit lines leave out their last
// pixel and R2_NOT inverts what lies under them. 1-unit lines on an image are rasterized here,
// straight into the scan lines; text, wide pens and fills of a page go through QPainter.
#include "platform/ui/dc.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/atomic_file.h"
#include "platform/ui/dc_p.h"
#include "platform/ui/pdf_page_p.h"
#include "platform/ui/winapp.h"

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

} // namespace platform

using platform::BitmapImpl;
using platform::DCImpl;

namespace {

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

// Text needs the toolkit's font machinery; without a display it runs offscreen.
void EnsureFonts() {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::EnsureGuiApplication();
}

// Floor division for the rasterizer's rounding; b > 0. Products of two coordinate differences
// need more than 64 bits when a line runs far outside the picture.
inline long long FloorDiv(__int128 a, long long b) {
    __int128 q = a / b;
    if ((a % b != 0) && (a < 0))
        --q;
    return static_cast<long long>(q);
}

// Step s of a line with n major steps lands on minor offset round(s·d/n), halves rounded up.
inline int MinorAt(long long s, long long d, long long n) {
    return static_cast<int>(FloorDiv(static_cast<__int128>(2) * s * d + n, 2 * n));
}

inline void Plot(QImage& image, int x, int y, std::uint32_t pixel, int rop) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return;
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    if (rop == R2_NOT)
        row[x] ^= 0x00FFFFFFu;
    else
        row[x] = pixel;
}

// Steps s in [0, n) whose major coordinate m0 + dir·s lies in [0, size).
inline bool ClipSteps(long long m0, int dir, long long n, long long size, long long& first,
                      long long& last) {
    long long lo, hi; // inclusive step bounds
    if (dir > 0) {
        lo = -m0;
        hi = size - 1 - m0;
    } else {
        lo = m0 - (size - 1);
        hi = m0;
    }
    first = std::max(0LL, lo);
    last = std::min(n - 1, hi);
    return first <= last;
}

// The general rasterizer: every pixel computed on its own and plotted with a bounds test. Only
// steps whose major coordinate lies on the picture are walked.
void LineSlow(QImage& image, int x0, int y0, int x1, int y1, std::uint32_t pixel, int rop) {
    const long long dx = static_cast<long long>(x1) - x0;
    const long long dy = static_cast<long long>(y1) - y0;
    const long long adx = dx < 0 ? -dx : dx;
    const long long ady = dy < 0 ? -dy : dy;
    long long first, last;
    if (adx >= ady) {
        const int sx = dx < 0 ? -1 : 1;
        if (adx == 0 || !ClipSteps(x0, sx, adx, image.width(), first, last))
            return;
        for (long long s = first; s <= last; ++s)
            Plot(image, static_cast<int>(x0 + sx * s), y0 + MinorAt(s, dy, adx), pixel, rop);
    } else {
        const int sy = dy < 0 ? -1 : 1;
        if (!ClipSteps(y0, sy, ady, image.height(), first, last))
            return;
        for (long long s = first; s <= last; ++s)
            Plot(image, x0 + MinorAt(s, dx, ady), static_cast<int>(y0 + sy * s), pixel, rop);
    }
}

template <bool Invert, bool xMajor>
void LineFastMajor(std::uint32_t* bits, long long stride, int width, int height, int x0, int y0,
                   long long dx, long long dy, std::uint32_t pixel) {
    // Major axis m, minor axis k; pixel (m, k) maps to x/y by xMajor.
    const long long n = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
    const long long d = xMajor ? dy : dx;
    const int dir = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const long long m0 = xMajor ? x0 : y0;
    const long long k0 = xMajor ? y0 : x0;
    const long long majorSize = xMajor ? width : height;
    const long long minorSize = xMajor ? height : width;
    long long first, last;
    if (!ClipSteps(m0, dir, n, majorSize, first, last))
        return;
    // Minor offset q with remainder r of (2·s·d + n) / (2n), carried step by step.
    const long long twoN = 2 * n;
    long long q = 0, r = n; // at step 0
    if (first > 0) {
        const __int128 num = static_cast<__int128>(2) * first * d + n;
        q = FloorDiv(num, twoN);
        r = static_cast<long long>(num - static_cast<__int128>(q) * twoN);
    }
    const long long step = 2 * d;
    for (long long s = first; s <= last; ++s) {
        const long long m = m0 + dir * s;
        const long long k = k0 + q;
        if (k >= 0 && k < minorSize) {
            const long long px = xMajor ? m : k;
            const long long py = xMajor ? k : m;
            std::uint32_t* p = bits + py * stride + px;
            if constexpr (Invert)
                *p ^= 0x00FFFFFFu;
            else
                *p = pixel;
        }
        r += step;
        if (step > 0) {
            while (r >= twoN) {
                r -= twoN;
                ++q;
            }
        } else {
            while (r < 0) {
                r += twoN;
                --q;
            }
        }
    }
}

template <bool Invert>
void VerticalFast(std::uint32_t* bits, long long stride, int width, int height, int x, int y0,
                  int y1, std::uint32_t pixel) {
    if (x < 0 || x >= width)
        return;
    // Pixels y0 … y1 exclusive, either way round.
    long long lo, hi;
    if (y1 > y0) {
        lo = y0;
        hi = static_cast<long long>(y1) - 1;
    } else {
        lo = static_cast<long long>(y1) + 1;
        hi = y0;
    }
    lo = std::max(lo, 0LL);
    hi = std::min(hi, static_cast<long long>(height) - 1);
    std::uint32_t* p = bits + lo * stride + x;
    for (long long y = lo; y <= hi; ++y, p += stride) {
        if constexpr (Invert)
            *p ^= 0x00FFFFFFu;
        else
            *p = pixel;
    }
}

void LineFast(const BitmapImpl& bitmap, int x0, int y0, int x1, int y1, std::uint32_t pixel,
              int rop) {
    std::uint32_t* bits = bitmap.bits;
    const long long stride = bitmap.stride;
    const int w = bitmap.width, h = bitmap.height;
    const bool invert = rop == R2_NOT;
    if (x0 == x1) {
        if (invert)
            VerticalFast<true>(bits, stride, w, h, x0, y0, y1, pixel);
        else
            VerticalFast<false>(bits, stride, w, h, x0, y0, y1, pixel);
        return;
    }
    const long long dx = static_cast<long long>(x1) - x0;
    const long long dy = static_cast<long long>(y1) - y0;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    if (invert) {
        if (xMajor)
            LineFastMajor<true, true>(bits, stride, w, h, x0, y0, dx, dy, pixel);
        else
            LineFastMajor<true, false>(bits, stride, w, h, x0, y0, dx, dy, pixel);
    } else {
        if (xMajor)
            LineFastMajor<false, true>(bits, stride, w, h, x0, y0, dx, dy, pixel);
        else
            LineFastMajor<false, false>(bits, stride, w, h, x0, y0, dx, dy, pixel);
    }
}

// n pixels (none when n ≤ 0) set to one value, four at a time where the processor can.
void FillPixels(std::uint32_t* p, long long n, std::uint32_t pixel) {
    long long i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), four);
#endif
    for (; i < n; ++i)
        p[i] = pixel;
}

// Asking the font database for a family is slow; the answer does not change while we run.
bool HasFamily(const QString& face) {
    static std::map<QString, bool> known;
    auto it = known.find(face);
    if (it == known.end())
        it = known.emplace(face, QFontDatabase::hasFamily(face)).first;
    return it->second;
}

QFont ResolveFont(const CFont& font, int dpi) {
    EnsureFonts();
    QFont qfont;
    const QString face = QString::fromUtf8(font.Face().c_str());
    if (!face.isEmpty() && HasFamily(face)) {
        qfont.setFamily(face);
    } else if (font.WantsFixedPitch()) {
        // Named first: under a Chinese locale the system's monospace is a Chinese font. Signs the
        // monospaced face lacks (the degree sign U+2103) from DejaVu Sans, which has them;
        // WenQuanYi Micro Hei claims that sign but draws it empty, so it comes last.
        static const QString fixedFace = [] {
            QFont fixed(QStringLiteral("monospace"));
            fixed.setStyleHint(QFont::Monospace);
            return QFontInfo(fixed).family(); // what the system's fixed face resolves to
        }();
        qfont.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans"),
                           fixedFace, QStringLiteral("WenQuanYi Micro Hei")});
        qfont.setStyleHint(QFont::Monospace);
        qfont.setFixedPitch(true);
    } else {
        // Named, not "serif": under a Chinese locale the system's serif is a sans Chinese font.
        qfont.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("WenQuanYi Micro Hei")});
        qfont.setStyleHint(QFont::Serif);
    }
    int pixels = 0;
    if (font.PointSize() > 0)
        pixels = (font.PointSize() * dpi + 360) / 720;
    else if (font.Height() != 0)
        pixels = font.Height() < 0 ? -font.Height() : font.Height();
    if (pixels <= 0)
        pixels = 16 * dpi / 96;
    qfont.setPixelSize(std::clamp(pixels, 1, 4000));
    if (font.Weight() > 0)
        qfont.setWeight(static_cast<QFont::Weight>(std::clamp(font.Weight(), 1, 1000)));
    return qfont;
}

} // namespace

BOOL CGdiObject::DeleteObject() {
    if (!m_created)
        return FALSE;
    Release();
    m_created = false;
    return TRUE;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    m_style = style;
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
    m_face = faceName ? faceName : "";
    m_pointSize = 0;
    m_height = height;
    m_weight = weight > 0 ? weight : FW_NORMAL;
    m_pitchAndFamily = pitchAndFamily;
    m_created = true;
    return TRUE;
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() { Release(); }

namespace {

// The chart makes and drops a bitmap of the same size at every redraw; the last one dropped is
// kept for the next, which saves the system mapping fresh pages each time.
std::mutex g_spareLock;
QImage g_spare;

QImage TakeImage(int width, int height) {
    {
        std::lock_guard<std::mutex> lock(g_spareLock);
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
    g_spare = std::move(image);
}

} // namespace

BOOL CBitmap::CreateBitmap(int width, int height) {
    // Beyond any screen or page the program draws; refused rather than exhausting memory.
    constexpr int kLargest = 32768;
    if (width <= 0 || height <= 0 || width > kLargest || height > kLargest)
        return FALSE;
    Release();
    auto impl = std::make_unique<BitmapImpl>();
    impl->image = TakeImage(width, height);
    if (impl->image.isNull())
        return FALSE;
    impl->image.fill(0xFF000000u);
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
    if (!m_impl || x < 0 || y < 0 || x >= Width() || y >= Height())
        return CLR_INVALID;
    return FromPixel(Row(y)[x]);
}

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
    m_impl->defaultBitmap.CreateBitmap(1, 1);
    m_impl->bitmap = &m_impl->defaultBitmap;
}

CDC::~CDC() = default;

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
    if (bitmap && bitmap->Impl())
        m_impl->bitmap = bitmap;
    return old;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                 DWORD) {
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
    w = std::min({w, from->width() - sx, to->width() - dx});
    h = std::min({h, from->height() - sy, to->height() - dy});
    if (w <= 0 || h <= 0)
        return TRUE;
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
    const int left = std::max(rect->left, 0), right = std::min(rect->right, image->width());
    const int top = std::max(rect->top, 0), bottom = std::min(rect->bottom, image->height());
    const std::uint32_t pixel = ToPixel(brush->Color());
    const BitmapImpl& bitmap = *m_impl->bitmap->Impl();
    for (int y = top; y < bottom; ++y)
        FillPixels(bitmap.bits + y * bitmap.stride + left, right - left, pixel);
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    CRect inside(left, top, right, bottom);
    FillRect(&inside, m_impl->brush);
    const CPoint saved = GetCurrentPosition();
    MoveTo(left, top);
    LineTo(right - 1, top);
    LineTo(right - 1, bottom - 1);
    LineTo(left, bottom - 1);
    LineTo(left, top);
    MoveTo(saved.x, saved.y);
    return TRUE;
}

namespace {

// Wide pens and page surfaces: the toolkit's stroker, round ends as the platform's wide pens.
[[gnu::noinline]] void LineThroughPainter(DCImpl& d, QImage* image, int x0, int y0, int x, int y) {
    if (d.pdfPage) {
        const CPoint ends[2] = {{x0, y0}, {x, y}};
        d.pdfPage->Stroke(d.pen->Color(), d.pen->Width(), ends, 2);
        return;
    }
    auto draw = [&](QPainter& painter) {
        QPen qpen(ToQColor(d.pen->Color()));
        qpen.setWidth(d.pen->Width());
        qpen.setCapStyle(Qt::RoundCap);
        qpen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(qpen);
        if (d.rop == R2_NOT)
            painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.drawLine(x0, y0, x, y);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    if (d.pagePainter) {
        draw(*d.pagePainter); // sets all it uses, as a text does
    } else if (image) {
        QPainter painter(image);
        draw(painter);
    }
}

} // namespace

BOOL CDC::LineTo(int x, int y) {
    DCImpl& d = *m_impl;
    const int x0 = m_position.x, y0 = m_position.y;
    m_position = CPoint{x, y};
    QImage* image = d.Image();
    if (image && d.pen->Width() <= 1) {
        if (d.slowLines)
            LineSlow(*image, x0, y0, x, y, ToPixel(d.pen->Color()), d.rop);
        else
            LineFast(*d.bitmap->Impl(), x0, y0, x, y, ToPixel(d.pen->Color()), d.rop);
        return TRUE;
    }
    LineThroughPainter(d, image, x0, y0, x, y);
    return TRUE;
}

BOOL CDC::PolyPolyline(const CPoint* points, const DWORD* counts, int polylines) {
    if (!points || !counts || polylines <= 0)
        return FALSE;
    DCImpl& d = *m_impl;
    if (d.pdfPage) {
        for (int i = 0; i < polylines; ++i) {
            if (counts[i] >= 2)
                d.pdfPage->Stroke(d.pen->Color(), d.pen->Width(), points, counts[i]);
            points += counts[i];
        }
        return TRUE;
    }
    if (d.pagePainter) {
        // A page records each polyline as one path instead of a line per segment.
        QPen qpen(ToQColor(d.pen->Color()));
        qpen.setWidth(d.pen->Width());
        qpen.setCapStyle(Qt::RoundCap);
        qpen.setJoinStyle(Qt::RoundJoin);
        d.pagePainter->setPen(qpen);
        std::vector<QPoint> path;
        for (int i = 0; i < polylines; ++i) {
            path.clear();
            for (DWORD k = 0; k < counts[i]; ++k, ++points)
                path.emplace_back(points->x, points->y);
            if (path.size() >= 2)
                d.pagePainter->drawPolyline(path.data(), static_cast<int>(path.size()));
        }
        return TRUE;
    }
    if (d.Image() && d.pen->Width() <= 1 && !d.slowLines) {
        // The pen, surface and mode are the same for every line: looked up once.
        const BitmapImpl& bitmap = *d.bitmap->Impl();
        const std::uint32_t pixel = ToPixel(d.pen->Color());
        const bool copy = d.rop != R2_NOT;
        for (int i = 0; i < polylines; ++i) {
            const CPoint* p = points;
            points += counts[i];
            for (++p; p < points; ++p) {
                if (copy && p[-1].x == p->x) // columns of a chart, mostly
                    VerticalFast<false>(bitmap.bits, bitmap.stride, bitmap.width, bitmap.height,
                                        p->x, p[-1].y, p->y, pixel);
                else
                    LineFast(bitmap, p[-1].x, p[-1].y, p->x, p->y, pixel, d.rop);
            }
        }
        return TRUE;
    }
    const CPoint saved = m_position;
    for (int i = 0; i < polylines; ++i) {
        const CPoint* p = points;
        points += counts[i];
        if (p < points)
            MoveTo(p->x, p->y);
        for (++p; p < points; ++p)
            LineTo(p->x, p->y);
    }
    m_position = saved;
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

int CDC::SetROP2(int mode) { return std::exchange(m_impl->rop, mode); }

UINT CDC::SetTextAlign(UINT flags) { return std::exchange(m_impl->textAlign, flags); }

int CDC::SetBkMode(int mode) { return std::exchange(m_impl->bkMode, mode); }

COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_impl->textColor, color); }

COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(m_impl->bkColor, color); }

namespace {

int SurfaceDpi(const DCImpl& d) {
    if (d.pagePainter && d.pagePainter->device())
        return d.pagePainter->device()->logicalDpiY();
    if (d.pdfPage)
        return platform::kPdfPageDpi;
    return 96; // images stand for a screen of the platform's usual 96 dpi
}

// Text on the page's painter, or on a painter over the image for this one drawing. The page's
// painter serves this context alone and every drawing sets what it uses, so no state is saved
// around a text: a page records thousands of them.
template <class Draw>
void PaintText(DCImpl& d, QImage* image, const Draw& draw) {
    if (d.pagePainter) {
        draw(*d.pagePainter);
    } else {
        QPainter painter(image);
        draw(painter);
    }
}

} // namespace

namespace {

// Where a text of this width starts and its line's top, for the alignment flags.
CPoint TextTopLeft(UINT align, int x, int y, int width, const QFontMetrics& metrics) {
    int left = x;
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - width / 2;
    else if (align & TA_RIGHT)
        left = x - width;
    int top = y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - metrics.ascent();
    else if (align & TA_BOTTOM)
        top = y - metrics.height();
    return CPoint{left, top};
}

} // namespace

namespace {

// A font of the program's own PDF pages, resolved and measured once: a table of thousands of
// pages draws and measures the same few headings and footers on every page.
struct MeasuredFont {
    QFont font;
    QFontMetrics metrics;
    int ascent = 0, height = 0;
    std::unordered_map<std::string, int> widths;
    explicit MeasuredFont(const QFont& f)
        : font(f), metrics(f), ascent(metrics.ascent()), height(metrics.height()) {}
    int Width(const std::string& text) {
        if (const auto it = widths.find(text); it != widths.end())
            return it->second;
        if (widths.size() > 4096) // page numbers, mostly: kept from growing without end
            widths.clear();
        const int width = metrics.horizontalAdvance(QString::fromUtf8(text.c_str()));
        widths.emplace(text, width);
        return width;
    }
};

// Each thread measures with its own fonts: the toolkit's fonts belong to one thread.
MeasuredFont& MeasuredFontOf(const CFont& font) {
    using Key = std::tuple<std::string, int, int, int, bool>;
    thread_local std::map<Key, std::unique_ptr<MeasuredFont>> fonts;
    std::unique_ptr<MeasuredFont>& measured = fonts[Key(
        font.Face(), font.PointSize(), font.Height(), font.Weight(), font.WantsFixedPitch())];
    if (!measured)
        measured = std::make_unique<MeasuredFont>(ResolveFont(font, platform::kPdfPageDpi));
    return *measured;
}

} // namespace

BOOL CDC::TextOut(int x, int y, const std::string& text) {
    DCImpl& d = *m_impl;
    QImage* image = d.Image();
    if (!image && !d.pagePainter && !d.pdfPage)
        return FALSE;
    if (d.pdfPage) {
        MeasuredFont& measured = MeasuredFontOf(*d.font);
        const int width = measured.Width(text);
        const CPoint at = TextTopLeft(d.textAlign, x, y, width, measured.metrics);
        if (d.bkMode == OPAQUE)
            d.pdfPage->Fill(d.bkColor, at.x, at.y, width, measured.height);
        d.pdfPage->Text(d.pdfPage->FontId(measured.font, &measured), d.textColor, at.x,
                        at.y + measured.ascent, text);
        return TRUE;
    }
    const QFont font = ResolveFont(*d.font, SurfaceDpi(d));
    const QString qtext = QString::fromUtf8(text.c_str());
    auto draw = [&](QPainter& painter) {
        painter.setFont(font);
        const QFontMetrics metrics = painter.fontMetrics();
        const int width = metrics.horizontalAdvance(qtext);
        const CPoint at = TextTopLeft(d.textAlign, x, y, width, metrics);
        const int left = at.x, top = at.y;
        if (d.bkMode == OPAQUE)
            painter.fillRect(QRect(left, top, width, metrics.height()), ToQColor(d.bkColor));
        painter.setPen(ToQColor(d.textColor));
        painter.drawText(QPoint(left, top + metrics.ascent()), qtext);
    };
    PaintText(d, image, draw);
    return TRUE;
}

CSize CDC::GetTextExtent(const std::string& text) const {
    if (m_impl->pdfPage) {
        MeasuredFont& measured = MeasuredFontOf(*m_impl->font);
        return CSize{measured.Width(text), measured.height};
    }
    const QFont font = ResolveFont(*m_impl->font, SurfaceDpi(*m_impl));
    const QString qtext = QString::fromUtf8(text.c_str());
    if (m_impl->pagePainter && m_impl->pagePainter->device()) {
        const QFontMetrics metrics(font, m_impl->pagePainter->device());
        return CSize{metrics.horizontalAdvance(qtext), metrics.height()};
    }
    const QFontMetrics metrics(font);
    return CSize{metrics.horizontalAdvance(qtext), metrics.height()};
}

void CTextBatch::Add(int x, int y, std::string_view text) {
    m_items.push_back({x, y, static_cast<std::uint32_t>(m_chars.size()),
                       static_cast<std::uint32_t>(text.size())});
    m_chars.append(text);
}

namespace {

// The glyph and advance of every printable ASCII character of one font, found once.
struct CGlyphTable {
    QRawFont raw;
    std::array<quint32, 128> glyph{}; // 0: the font has none, the text is shaped instead
    std::array<qreal, 128> advance{};
};

const CGlyphTable& GlyphTableOf(const QFont& font) {
    static std::mutex lock;
    static std::map<QString, std::unique_ptr<CGlyphTable>> tables;
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<CGlyphTable>& table = tables[font.key()];
    if (!table) {
        table = std::make_unique<CGlyphTable>();
        table->raw = QRawFont::fromFont(font);
        if (table->raw.isValid()) {
            QString printable;
            for (char16_t c = 32; c < 127; ++c)
                printable.append(QChar(c));
            const QList<quint32> glyphs = table->raw.glyphIndexesForString(printable);
            const QList<QPointF> advances = table->raw.advancesForGlyphIndexes(glyphs);
            for (qsizetype i = 0; i < glyphs.size() && i < advances.size(); ++i) {
                const auto code = static_cast<std::size_t>(32 + i); // the character, below 127
                table->glyph[code] = glyphs[i];
                table->advance[code] = advances[i].x();
            }
        }
    }
    return *table;
}

} // namespace

BOOL CDC::DrawTextBatch(const CTextBatch& batch) {
    DCImpl& d = *m_impl;
    QImage* image = d.Image();
    if (!image && !d.pagePainter && !d.pdfPage)
        return FALSE;
    if (batch.Empty())
        return TRUE;
    if (d.pdfPage) {
        MeasuredFont& measured = MeasuredFontOf(*d.font);
        const int id = d.pdfPage->FontId(measured.font, &measured);
        const int ascent = measured.ascent;
        for (const CTextBatch::Item& item : batch.m_items)
            d.pdfPage->Text(id, d.textColor, item.x, item.y + ascent,
                            std::string_view(batch.m_chars).substr(item.offset, item.length));
        return TRUE;
    }
    const QFont font = ResolveFont(*d.font, SurfaceDpi(d));
    const CGlyphTable& table = GlyphTableOf(font);
    auto draw = [&](QPainter& painter) {
        painter.setFont(font);
        painter.setPen(ToQColor(d.textColor));
        const int ascent = painter.fontMetrics().ascent();
        QList<quint32> glyphs;
        QList<QPointF> positions;
        glyphs.reserve(static_cast<qsizetype>(batch.m_chars.size()));
        positions.reserve(static_cast<qsizetype>(batch.m_chars.size()));
        for (const CTextBatch::Item& item : batch.m_items) {
            const char* text = batch.m_chars.data() + item.offset;
            bool known = table.raw.isValid();
            for (std::uint32_t i = 0; known && i < item.length; ++i) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                known = c < 128 && table.glyph[c] != 0;
            }
            const int baseline = item.y + ascent;
            if (!known) { // another script or a sign the font lacks: shaped as TextOut does
                painter.drawText(QPoint(item.x, baseline),
                                 QString::fromUtf8(text, static_cast<qsizetype>(item.length)));
                continue;
            }
            // Whole device units: a page records each position as a number, and a fraction
            // there costs nine digits per glyph for a shift no printer shows.
            qreal x = item.x;
            for (std::uint32_t i = 0; i < item.length; ++i) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                glyphs.push_back(table.glyph[c]);
                positions.push_back(QPointF(std::round(x), baseline));
                x += table.advance[c];
            }
        }
        if (!glyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(table.raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
    };
    PaintText(d, image, draw);
    return TRUE;
}

namespace platform {

void SetSlowLines(CDC& dc, bool slow) { dc.Impl()->slowLines = slow; }

void AttachPagePainter(CDC& dc, QPainter* painter) { dc.Impl()->pagePainter = painter; }

void AttachPdfPage(CDC& dc, PdfPage* page) { dc.Impl()->pdfPage = page; }

} // namespace platform
