// Window messages other than commands and timers: paint, mouse and a scroll bar's requests,
// delivered to the handlers of the window's map. The toolkit's events reach them through one
// event filter that every attached window carries.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/dc.h"
#include "platform/ui/qtwnd_p.h"

namespace platform {

// A control's palette before its window gave it a brush of its own.
constexpr const char* kBrushProperty = "qmxPaletteBeforeBrush";

CBrush* DefaultBrush() {
    static CBrush brush(RGB(0xF0, 0xF0, 0xF0)); // stands for the toolkit's own colours
    return &brush;
}

class MessageRouter : public QObject {
public:
    static MessageRouter& Instance() {
        static MessageRouter router;
        return router;
    }

    static bool Handles(const CWnd* wnd, MsgKind kind) { return wnd && wnd->HandlesMessage(kind); }

    static UINT KeyFlags(const QSinglePointEvent* e) {
        UINT flags = 0;
        if (e->buttons() & Qt::LeftButton)
            flags |= MK_LBUTTON;
        if (e->buttons() & Qt::RightButton)
            flags |= MK_RBUTTON;
        if (e->buttons() & Qt::MiddleButton)
            flags |= MK_MBUTTON;
        if (e->modifiers() & Qt::ShiftModifier)
            flags |= MK_SHIFT;
        if (e->modifiers() & Qt::ControlModifier)
            flags |= MK_CONTROL;
        return flags;
    }

    // A key goes to the window with the focus; a plain child window (drawn, not a control)
    // passes it to the window that holds it, as it does the mouse.
    static bool Key(QWidget* widget, CWnd* wnd, const QKeyEvent* e) {
        if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
            return false; // moves the focus, as a dialog's navigation does before any window
        // A key a control left unused travels on to its parents; it is not theirs.
        if (widget != QApplication::focusWidget())
            return false;
        CWnd* target = DrawnBacking(widget) ? Holder(widget) : wnd;
        if (!Handles(target, MsgKind::KeyDown))
            return false;
        target->OnKeyDown(KeyCode(e), 1, e->isAutoRepeat() ? 1u << 30 : 0u);
        return true; // taken: the toolkit's own processing (a scroll area's paging) must not run
    }

    // Vertical turns only, as the wheel message has them.
    static bool Wheel(QWidget* widget, CWnd* wnd, QWheelEvent* e) {
        const int delta = e->angleDelta().y();
        if (delta == 0 || !Handles(wnd, MsgKind::MouseWheel) ||
            widget->childAt(e->position().toPoint()) != nullptr)
            return false;
        const QPoint global = e->globalPosition().toPoint();
        const short d = static_cast<short>(std::clamp(delta, -32768, 32767));
        if (!wnd->OnMouseWheel(KeyFlags(e), d, CPoint{global.x(), global.y()}))
            return false;
        e->accept();
        return true;
    }

    // The window that holds a control: the nearest parent with a window object.
    static CWnd* Holder(const QWidget* control) {
        for (QWidget* p = control->parentWidget(); p; p = p->parentWidget())
            if (CWnd* wnd = WndOf(p))
                return wnd;
        return nullptr;
    }

    static void HScroll(QWidget* bar, UINT code, int pos) {
        CWnd* parent = Holder(bar);
        if (Handles(parent, MsgKind::HScroll))
            parent->OnHScroll(code, static_cast<UINT>(pos), dynamic_cast<CScrollBar*>(WndOf(bar)));
    }

protected:
    // The mouse belongs to the control under it; the toolkit hands what a control ignores on to
    // its parent, which must not take it. A plain child window lets it through (it is drawn on,
    // not a control), so the form gets the mouse over it.
    static bool OwnMouse(const QWidget* widget, const QMouseEvent* e) {
        return widget->childAt(e->position().toPoint()) == nullptr;
    }

    // The toolkit repaints a window under a child that changed; the window's own paint is due
    // only when some of the region is its own, as a window clipping its children sees it.
    static bool CoveredByChildren(const QWidget* widget, QRegion region) {
        for (QObject* o : widget->children())
            if (auto* child = qobject_cast<QWidget*>(o); child && child->isVisible())
                region -= child->geometry();
        return region.isEmpty();
    }

    static UINT ColorKind(const QWidget* control) {
        if (qobject_cast<const QLineEdit*>(control))
            return CTLCOLOR_EDIT;
        if (qobject_cast<const QAbstractButton*>(control))
            return CTLCOLOR_BTN;
        if (qobject_cast<const QScrollBar*>(control))
            return CTLCOLOR_SCROLLBAR;
        if (qobject_cast<const QAbstractItemView*>(control))
            return CTLCOLOR_LISTBOX;
        return CTLCOLOR_STATIC;
    }

    // Before a control paints, the window that holds it may give it a background brush; the
    // default brush leaves the toolkit's colours.
    static void AskColors(QWidget* control, CWnd* wnd) {
        CWnd* holder = Holder(control);
        if (!Handles(holder, MsgKind::CtlColor))
            return;
        CPaintDC dc(wnd); // the control's paint is under way
        HBRUSH brush = holder->OnCtlColor(&dc, wnd, ColorKind(control));
        const bool own = brush && brush != DefaultBrush();
        const QVariant given = control->property(kBrushProperty);
        if (!own && !given.isValid())
            return;
        if (!own) {
            control->setPalette(given.value<QPalette>());
            control->setProperty(kBrushProperty, QVariant());
            return;
        }
        if (!given.isValid())
            control->setProperty(kBrushProperty, QVariant::fromValue(control->palette()));
        QPalette palette = control->palette();
        const COLORREF c = brush->Color();
        const QColor color(GetRValue(c), GetGValue(c), GetBValue(c));
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            palette.setColor(role, color);
        if (palette != control->palette())
            control->setPalette(palette);
        control->setAutoFillBackground(true);
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        CWnd* wnd = widget ? WndOf(widget) : nullptr;
        if (!wnd)
            return false;
        switch (event->type()) {
        case QEvent::Paint:
            AskColors(widget, wnd);
            // The widget's own painting (a drawn window's picture) follows the handler's.
            if (Handles(wnd, MsgKind::Paint) &&
                !CoveredByChildren(widget, static_cast<QPaintEvent*>(event)->region()))
                wnd->OnPaint();
            break;
        case QEvent::MouseMove:
            if (auto* e = static_cast<QMouseEvent*>(event);
                Handles(wnd, MsgKind::MouseMove) && OwnMouse(widget, e)) {
                QPoint p = e->position().toPoint();
                wnd->OnMouseMove(KeyFlags(e), CPoint{p.x(), p.y()});
            }
            break;
        case QEvent::MouseButtonPress:
            if (auto* e = static_cast<QMouseEvent*>(event); e->button() == Qt::LeftButton &&
                                                            Handles(wnd, MsgKind::LButtonDown) &&
                                                            OwnMouse(widget, e)) {
                QPoint p = e->position().toPoint();
                wnd->OnLButtonDown(KeyFlags(e), CPoint{p.x(), p.y()});
            }
            break;
        case QEvent::KeyPress:
            if (Key(widget, wnd, static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::Wheel:
            if (Wheel(widget, wnd, static_cast<QWheelEvent*>(event)))
                return true;
            break;
        case QEvent::Resize:
            if (Handles(wnd, MsgKind::Size))
                wnd->OnSize(SIZE_RESTORED, widget->width(), widget->height());
            break;
        default: break;
        }
        return false; // the toolkit's own processing goes on, as the default processing would
    }
};

void RouteMessages(CWnd* wnd, QWidget* widget) {
    widget->installEventFilter(&MessageRouter::Instance());
    // Moves arrive without a button pressed too.
    if (MessageRouter::Handles(wnd, MsgKind::MouseMove))
        widget->setMouseTracking(true);
    if (MessageRouter::Handles(wnd, MsgKind::GetMinMaxInfo)) {
        MINMAXINFO info{};
        wnd->OnGetMinMaxInfo(&info);
        widget->setMinimumSize(std::max(0, info.ptMinTrackSize.x),
                               std::max(0, info.ptMinTrackSize.y));
    }
}

void SendHScroll(QWidget* bar, UINT code, int pos) { MessageRouter::HScroll(bar, code, pos); }

} // namespace platform

void CWnd::OnMouseMove(UINT, CPoint) {}

void CWnd::OnSize(UINT, int, int) {}

void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {}

void CWnd::OnLButtonDown(UINT, CPoint) {}

void CWnd::OnKeyDown(UINT, UINT, UINT) {}

BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return FALSE; }

void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return platform::DefaultBrush(); }
