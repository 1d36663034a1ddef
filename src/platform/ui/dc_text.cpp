// Texts of a device context: the toolkit's fonts on images and printer pages, and measured once
// per font for the program's own PDF pages.
#include "platform/ui/dc.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/ui/dc_impl_p.h"
#include "platform/ui/winapp.h"

using platform::DCImpl;
using platform::ToQColor;

namespace {

// Text needs the toolkit's font machinery; without a display it runs offscreen.
void EnsureFonts() {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::EnsureGuiApplication();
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
