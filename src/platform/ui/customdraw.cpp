/*
 * Maps system colour indices to the application palette and implements the list drawing context on
 * the QPainter held in ListDCImpl, shifting every rectangle by its origin. Without a painter the
 * context only measures text in its font, and drawing calls paint nothing. Colours are converted
 * between 0x00BBGGRR and QColor.
 */
#include "platform/ui/customdraw.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <utility>

#include "platform/ui/listview_p.h"
#include "platform/ui/qtwnd_p.h"

namespace {

QColor ToColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

COLORREF FromColor(const QColor& c) {
    return static_cast<COLORREF>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

QRect ToQRect(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

} // namespace

// Any index not listed returns 0, which is black.
COLORREF GetSysColor(int index) {
    QPalette p = QApplication::palette();
    switch (index) {
    case COLOR_WINDOW: return FromColor(p.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return FromColor(p.color(QPalette::Text));
    case COLOR_HIGHLIGHT: return FromColor(p.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return FromColor(p.color(QPalette::HighlightedText));
    case COLOR_BTNFACE: return FromColor(p.color(QPalette::Button));
    case COLOR_BTNSHADOW: return FromColor(p.color(QPalette::Dark));
    case COLOR_BTNHIGHLIGHT: return FromColor(p.color(QPalette::Light));
    case COLOR_3DDKSHADOW: return FromColor(p.color(QPalette::Shadow));
    default: return 0;
    }
}

CListDC::CListDC(const CWnd& window) : m_impl(std::make_unique<platform::ListDCImpl>()) {
    if (QWidget* w = platform::WidgetOf(&window))
        m_impl->font = w->font();
}

CListDC::CListDC(std::unique_ptr<platform::ListDCImpl> impl) : m_impl(std::move(impl)) {}

CListDC::~CListDC() = default;

COLORREF CListDC::SetTextColor(COLORREF color) { return std::exchange(m_impl->text, color); }

COLORREF CListDC::SetBkColor(COLORREF color) { return std::exchange(m_impl->back, color); }

// The colour also becomes the context's background, as SetBkColor would set it, even when there is
// no painter.
void CListDC::FillSolidRect(const CRect& rect, COLORREF color) {
    m_impl->back = color;
    if (QPainter* p = m_impl->painter)
        p->fillRect(ToQRect(rect).translated(m_impl->origin), ToColor(color));
}

// The top and left lines stop one pixel short, so the bottom-right colour owns the corners.
// Example: a 4×3 rectangle at (0,0) has its top row at x 0..2, left column at y 0..1, right column
// at x 3, y 0..2, and bottom row at y 2, x 0..3. An empty rectangle draws nothing.
void CListDC::Draw3dRect(const CRect& r, COLORREF topLeft, COLORREF bottomRight) {
    QPainter* p = m_impl->painter;
    if (!p || r.Width() <= 0 || r.Height() <= 0)
        return;
    QPoint o = m_impl->origin;
    int x = r.left + o.x(), y = r.top + o.y(), w = r.Width(), h = r.Height();
    p->fillRect(x, y, w - 1, 1, ToColor(topLeft));
    p->fillRect(x, y, 1, h - 1, ToColor(topLeft));
    p->fillRect(x + w - 1, y, 1, h, ToColor(bottomRight));
    p->fillRect(x, y + h - 1, w, 1, ToColor(bottomRight));
}

int CListDC::DrawText(const std::string& text, CRect* rect, UINT format) {
    QString s = platform::ToQt(text);
    QFontMetrics fm(m_impl->font);
    if (format & DT_EXPANDTABS)
        s.replace('\t', QStringLiteral("        "));
    // When measuring, words wrap only with DT_WORDBREAK and without DT_SINGLELINE, the width is at
    // least 1 and the height practically unlimited.
    if (format & DT_CALCRECT) {
        int flags = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE) ? Qt::TextWordWrap : 0;
        if (format & DT_SINGLELINE)
            s.replace('\n', ' ');
        QRect bound = fm.boundingRect(QRect(0, 0, std::max(rect->Width(), 1), 100000),
                                      flags | Qt::AlignLeft | Qt::AlignTop, s);
        // Empty text takes no width but one line of height, so a blank cell still gets a row
        // height.
        if (s.isEmpty())
            bound = QRect(0, 0, 0, fm.height());
        rect->right = rect->left + bound.width();
        rect->bottom = rect->top + bound.height();
        return bound.height();
    }
    QPainter* p = m_impl->painter;
    if (!p)
        return fm.height();
    QRect box = ToQRect(*rect).translated(m_impl->origin);
    // Drawing is clipped to the rectangle; DT_END_ELLIPSIS elides to its width, and the result is
    // the font's line height.
    Qt::Alignment align = (format & DT_CENTER)  ? Qt::AlignHCenter
                          : (format & DT_RIGHT) ? Qt::AlignRight
                                                : Qt::AlignLeft;
    align |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    if (format & DT_END_ELLIPSIS)
        s = fm.elidedText(s, Qt::ElideRight, box.width());
    p->save();
    p->setFont(m_impl->font);
    p->setPen(ToColor(m_impl->text));
    p->setClipRect(box);
    p->drawText(box, static_cast<int>(align), s);
    p->restore();
    return fm.height();
}

// The width is the text's advance in the font; the height is one line, even for text containing
// line breaks.
CSize CListDC::GetTextExtent(const std::string& text) const {
    QFontMetrics fm(m_impl->font);
    return CSize{fm.horizontalAdvance(platform::ToQt(text)), fm.height()};
}
