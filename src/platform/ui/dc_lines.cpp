// 1-unit lines on an image leave out their last pixel and R2_NOT inverts what lies under them,
// as the platform draws them; they are rasterized here, straight into the scan lines. Wide pens
// and the lines of a page go through QPainter or the PDF page.
#include "platform/ui/dc.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <cstdint>
#include <vector>

#include "platform/ui/dc_impl_p.h"

using platform::BitmapImpl;
using platform::DCImpl;
using platform::ToPixel;
using platform::ToQColor;

namespace {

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
