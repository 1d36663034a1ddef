/*
 * Implements the dialog-template controls on Qt widgets. Each control class finds its widget
 * through WidgetOf and casts it, answering with a neutral value (0 or -1) when the widget is
 * missing or of another class. The spin, scroll bar and combo widgets turn Qt signals into the
 * notices their parent expects: UDN_DELTAPOS before a spin step, horizontal scroll requests
 * through SendHScroll closed by one SB_ENDSCROLL, and one CBN_CLOSEUP per closed list. A spin's
 * position is read from its buddy edit when that holds a number.
 */
#include "platform/ui/controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/qtwnd_p.h"

namespace platform {
namespace {

// The up-down half of a spin pair; its buddy edit shows the position.
class SpinWidget : public QWidget {
public:
    // Two auto-repeating arrow buttons, stacked with no margin or spacing, call Step with +1 (up)
    // or -1 (down); NoFocus keeps a press from taking keyboard focus.
    explicit SpinWidget(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int step : {1, -1}) {
            auto* b = new QToolButton(this);
            b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
            b->setAutoRepeat(true);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            b->setFocusPolicy(Qt::NoFocus);
            layout->addWidget(b);
            connect(b, &QToolButton::clicked, this, [this, step] { Step(step); });
        }
    }
    // The parent is asked first with the current position and direction, and only a zero answer
    // moves the spin. Example: lower 10, upper 0, up arrow: dir is -1, so position 5 becomes 4.
    void Step(int step) {
        // The up arrow moves toward the upper end of the range, whichever way it is ordered.
        int dir = m_upper >= m_lower ? step : -step;
        NMUPDOWN notice;
        notice.hdr.code = UDN_DELTAPOS;
        notice.iPos = Pos();
        notice.iDelta = dir;
        if (NotifyParent(this, &notice.hdr) != 0)
            return; // the window took the press itself
        SetPos(Pos() + dir);
    }
    // Clamps into the range whichever end is larger, rewrites the buddy's text and returns the
    // stored position from before the call. Example: range 0..100, SetPos(150) stores 100.
    int SetPos(int pos) {
        int old = m_pos;
        int lo = std::min(m_lower, m_upper), hi = std::max(m_lower, m_upper);
        m_pos = std::clamp(pos, lo, hi);
        if (m_buddy)
            SetControlText(m_buddy, QString::number(m_pos));
        return old;
    }
    // A number typed into the buddy wins, with surrounding spaces ignored; text that is not a
    // number falls back to the last set position. This value is not clamped here.
    int Pos() const {
        if (m_buddy) {
            bool ok = false;
            int v = m_buddy->text().trimmed().toInt(&ok);
            if (ok)
                return v;
        }
        return m_pos;
    }
    int m_lower = 0, m_upper = 100, m_pos = 0;
    // A QPointer reads null once the edit is destroyed, so the position falls back to m_pos.
    QPointer<QLineEdit> m_buddy;
};

// A horizontal scroll bar control: it reports requests to the window that holds it and, like
// the classic control, leaves its thumb where the window puts it (except while dragged).
class ScrollBarWidget : public QScrollBar {
public:
    // A drag reports its final position with SB_THUMBPOSITION when the slider is released, then
    // closes the press.
    explicit ScrollBarWidget(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int a) { OnAction(a); });
        connect(this, &QAbstractSlider::sliderReleased, this, [this] {
            Request(SB_THUMBPOSITION, sliderPosition());
            EndScroll();
        });
    }

    // Finds the centre of one part as the current style lays it out; false when the style gives
    // that part no area.
    bool PartCenter(QStyle::SubControl part, QPoint* center) const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        QRect r = style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
        if (r.isEmpty())
            return false;
        *center = r.center();
        return true;
    }

protected:
    // Releasing the mouse or a key ends the press; EndScroll sends nothing if no request went out.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QScrollBar::mouseReleaseEvent(e);
        EndScroll();
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        QScrollBar::keyReleaseEvent(e);
        EndScroll();
    }

private:
    // Maps slider actions to scroll codes. For steps, pages and the ends, the slider is reset to
    // its current value before the action applies, so the thumb stays put until the window moves
    // it with SetScrollPos; these requests carry position 0. A move is reported as SB_THUMBTRACK
    // only while the thumb is dragged; other actions send nothing.
    void OnAction(int action) {
        UINT code;
        switch (action) {
        case SliderSingleStepSub: code = SB_LINELEFT; break;
        case SliderSingleStepAdd: code = SB_LINERIGHT; break;
        case SliderPageStepSub: code = SB_PAGELEFT; break;
        case SliderPageStepAdd: code = SB_PAGERIGHT; break;
        case SliderToMinimum: code = SB_LEFT; break;
        case SliderToMaximum: code = SB_RIGHT; break;
        case SliderMove:
            if (isSliderDown())
                Request(SB_THUMBTRACK, sliderPosition());
            return;
        default: return;
        }
        setSliderPosition(value()); // the window decides where the thumb goes
        Request(code, 0);
    }
    // Marks the press as having sent something, so that EndScroll follows it with SB_ENDSCROLL.
    void Request(UINT code, int pos) {
        m_requested = true;
        SendHScroll(this, code, pos);
    }
    // One SB_ENDSCROLL closes the requests of one press.
    void EndScroll() {
        if (!m_requested)
            return;
        m_requested = false;
        SendHScroll(this, SB_ENDSCROLL, 0);
    }
    bool m_requested = false;
};

// The toolkit closes the list before it commits the chosen item, while a close-up handler reads
// the selection: the notice waits for the choice (activated), or for the event loop when the list
// closed without one.
class ComboWidget : public QComboBox {
public:
    explicit ComboWidget(QWidget* parent) : QComboBox(parent) {
        // Connected before any other receiver of activated, so CBN_CLOSEUP precedes CBN_SELCHANGE.
        connect(this, qOverload<int>(&QComboBox::activated), this, [this] { SendCloseUp(); });
    }
    // Only a list that was actually showing queues a close-up. If activated fires first,
    // SendCloseUp sends the notice then and clears the flag, so the queued call does nothing; a
    // list closed without a choice gets its notice from the queued call.
    void hidePopup() override {
        const bool wasOpen = view()->isVisible();
        QComboBox::hidePopup();
        if (!wasOpen)
            return;
        m_closeUpPending = true;
        QMetaObject::invokeMethod(
            this, [this] { SendCloseUp(); }, Qt::QueuedConnection);
    }

private:
    // Sends at most one CBN_CLOSEUP per opened list, whichever of the two paths arrives first.
    void SendCloseUp() {
        if (!m_closeUpPending)
            return;
        m_closeUpPending = false;
        NotifyParent(this, CBN_CLOSEUP);
    }
    bool m_closeUpPending = false;
};

} // namespace

// The buddy edit shows the position and supplies typed values; it may be null.
QWidget* MakeSpinWidget(QWidget* host, QLineEdit* buddy) {
    auto* spin = new SpinWidget(host);
    spin->m_buddy = buddy;
    return spin;
}

QWidget* MakeComboWidget(QWidget* host) { return new ComboWidget(host); }

QWidget* MakeScrollBarWidget(QWidget* host) { return new ScrollBarWidget(host); }

// A null widget or a widget of another class gives false; subControl is read as a style
// sub-control value.
bool ScrollBarPartCenter(QWidget* bar, int subControl, QPoint* center) {
    auto* b = dynamic_cast<ScrollBarWidget*>(bar);
    return b && b->PartCenter(static_cast<QStyle::SubControl>(subControl), center);
}

} // namespace platform

using platform::ToQt;
using platform::WidgetOf;

namespace {
// qobject_cast gives null when the control has no widget or one of another class, and each
// accessor below turns that into a neutral result.
template <class T>
T* As(const CWnd* wnd) {
    return qobject_cast<T*>(WidgetOf(wnd));
}
} // namespace

int CButton::GetCheck() const {
    auto* b = As<QAbstractButton>(this);
    return b && b->isChecked() ? 1 : 0;
}

void CEdit::SetReadOnly(BOOL readOnly) {
    if (auto* e = As<QLineEdit>(this))
        e->setReadOnly(readOnly);
}

int CComboBox::GetCurSel() const {
    auto* c = As<QComboBox>(this);
    return c ? c->currentIndex() : -1;
}

// An index below -1 or past the last item clears the selection and returns -1 (CB_ERR); -1 itself
// also clears and returns -1.
int CComboBox::SetCurSel(int index) {
    auto* c = As<QComboBox>(this);
    if (!c || index < -1 || index >= c->count()) {
        if (c)
            c->setCurrentIndex(-1);
        return -1;
    }
    c->setCurrentIndex(index);
    return index;
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
    if (auto* s = As<QScrollBar>(this)) {
        s->setRange(minPos, maxPos);
        if (redraw)
            s->update();
    }
}

// Without a scroll bar widget both bounds read 0; both pointers are written, so both must be
// valid.
void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const {
    auto* s = As<QScrollBar>(this);
    *minPos = s ? s->minimum() : 0;
    *maxPos = s ? s->maximum() : 0;
}

// Returns the previous value; Qt clamps pos into the bar's range.
int CScrollBar::SetScrollPos(int pos, BOOL) {
    auto* s = As<QScrollBar>(this);
    if (!s)
        return 0;
    int old = s->value();
    s->setValue(pos);
    return old;
}

int CScrollBar::GetScrollPos() const {
    auto* s = As<QScrollBar>(this);
    return s ? s->value() : 0;
}

// Stores the ends as given, lower above upper included; the position is clamped into them only at
// the next SetPos.
void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    if (auto* s = dynamic_cast<platform::SpinWidget*>(WidgetOf(this))) {
        s->m_lower = lower;
        s->m_upper = upper;
    }
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    auto* s = dynamic_cast<platform::SpinWidget*>(WidgetOf(this));
    lower = s ? s->m_lower : 0;
    upper = s ? s->m_upper : 0;
}

int CSpinButtonCtrl::SetPos(int pos) {
    auto* s = dynamic_cast<platform::SpinWidget*>(WidgetOf(this));
    return s ? s->SetPos(pos) : 0;
}

int CSpinButtonCtrl::GetPos() const {
    auto* s = dynamic_cast<platform::SpinWidget*>(WidgetOf(this));
    return s ? s->Pos() : 0;
}
