#include "platform/ui/wnd.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <cstring>

#include "platform/ui/qtwnd_p.h"
#include "platform/ui/text_fit.h"

namespace platform {

namespace {

// Set by SetMainWindowHook; until then MainWidget returns null.
MainWindowHook g_mainWindowHook = nullptr;

// The CWnd pointer is stored as void* in a widget property; a missing property gives null.
CWnd* PropertyWnd(const QWidget* widget, const char* name) {
    QVariant v = widget->property(name);
    return v.isValid() ? static_cast<CWnd*>(v.value<void*>()) : nullptr;
}

} // namespace

QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

// Copies the image row by row: row y starts at element y*width of pixels and takes width*4 bytes,
// so for a 3×2 image the rows start at elements 0 and 3. A zero or negative size gives a null
// image.
QImage ToQImage(const Image& image) {
    if (image.width <= 0 || image.height <= 0)
        return QImage();
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(out.scanLine(y),
                    image.pixels.data() + static_cast<std::size_t>(y * image.width),
                    static_cast<std::size_t>(image.width) * 4);
    return out;
}

// Detaching first releases any earlier widget, and owns decides whether a later Detach deletes
// this one.
void Attach(CWnd* wnd, QWidget* widget, bool owns) {
    Detach(wnd);
    WndImpl* impl = wnd->Impl();
    impl->widget = widget;
    impl->ownsWidget = owns;
    widget->setProperty(kWndProperty, QVariant::fromValue<void*>(wnd));
    impl->backing = DrawnBacking(widget);
    RouteMessages(wnd, widget);
}

void Detach(CWnd* wnd) {
    WndImpl* impl = wnd->Impl();
    impl->timers.reset();
    QWidget* w = impl->widget;
    if (w) {
        // Clears only properties that still point at this object; another CWnd may have claimed
        // the widget since.
        if (PropertyWnd(w, kStandInProperty) == wnd)
            w->setProperty(kStandInProperty, QVariant());
        if (PropertyWnd(w, kWndProperty) == wnd) {
            CWnd* standIn = PropertyWnd(w, kStandInProperty);
            w->setProperty(kWndProperty,
                           standIn ? QVariant::fromValue<void*>(standIn) : QVariant());
        }
    }
    // The owner flag is read before the fields are reset, because the deletion below depends on
    // it.
    bool owns = impl->ownsWidget;
    impl->widget = nullptr;
    impl->backing = nullptr;
    impl->ownsWidget = false;
    impl->children.clear(); // the stand-ins let go of their controls first
    if (owns && w && w->property(kBusyProperty).toInt() > 0) {
        // Destroyed from inside one of its own event handlers: gone from sight now, deleted
        // once the handler has returned.
        w->hide();
        w->deleteLater();
    } else if (owns) {
        delete w;
    }
}

QWidget* WidgetOf(const CWnd* wnd) { return wnd ? wnd->Impl()->widget.data() : nullptr; }

CWnd* WndOf(const QWidget* widget) { return widget ? PropertyWnd(widget, kWndProperty) : nullptr; }

void SetMainWindowHook(MainWindowHook hook) { g_mainWindowHook = hook; }

QWidget* MainWidget() { return g_mainWindowHook ? WidgetOf(g_mainWindowHook()) : nullptr; }

// Only direct children are searched, and the first with a matching id wins.
QWidget* FindControl(const QWidget* host, UINT id) {
    if (!host)
        return nullptr;
    for (QObject* child : host->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->property(kIdProperty).isValid() && w->property(kIdProperty).toUInt() == id)
            return w;
    }
    return nullptr;
}

// The command goes to the nearest ancestor that has a CWnd, with the control's id (0 when it has
// none) and the given code.
void NotifyParent(QWidget* control, UINT code) {
    if (!control)
        return;
    UINT id = control->property(kIdProperty).toUInt();
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget())
        if (CWnd* parent = WndOf(p)) {
            parent->OnCmdMsg(id, code, nullptr);
            return;
        }
}

// Fills hwndFrom and idFrom from the control before routing, so SendNotify can offer the record to
// the control first.
LRESULT NotifyParent(QWidget* control, NMHDR* hdr) {
    if (!control)
        return 0;
    hdr->hwndFrom = WndOf(control);
    hdr->idFrom = control->property(kIdProperty).toUInt();
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget())
        if (CWnd* parent = WndOf(p))
            return parent->SendNotify(hdr);
    return 0;
}

// Setting an edit's text from the program also sends EN_CHANGE. A label shows the text with
// mnemonics stripped but keeps the raw text for ControlText. A combo box that is not editable
// keeps its text.
void SetControlText(QWidget* control, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
        NotifyParent(edit, EN_CHANGE);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(text);
        NotifyParent(plain, EN_CHANGE);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setProperty("qmxRawText", text);
        label->setText(StaticText(FromQt(text)));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (combo->isEditable())
            combo->setEditText(text);
    } else if (control) {
        control->setWindowTitle(text);
    }
}

QString ControlText(const QWidget* control) {
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(control))
        return text->toPlainText();
    if (auto* group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->property("qmxRawText").isValid() ? label->property("qmxRawText").toString()
                                                       : label->text();
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    return control ? control->windowTitle() : QString();
}

// An '&' is dropped and the character after it kept: "&File" gives "File" and "&&" gives "&"; a
// trailing '&' stays.
QString StaticText(const std::string& text) {
    QString in = ToQt(text), out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == '&' && i + 1 < in.size())
            ++i;
        out += in[i];
    }
    return out;
}

} // namespace platform

using platform::ToQt;
using platform::WidgetOf;

// The scroll-bar width and border width come from the style (0 without one). The screen sizes come
// from the primary screen, or 1024 by 768 without one; any other index gives 0.
int GetSystemMetrics(int index) {
    if (index == SM_CXVSCROLL || index == SM_CXEDGE) {
        const QStyle* style = QApplication::style();
        return style ? style->pixelMetric(index == SM_CXVSCROLL ? QStyle::PM_ScrollBarExtent
                                                                : QStyle::PM_DefaultFrameWidth)
                     : 0;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect r = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    return index == SM_CXSCREEN ? r.width() : index == SM_CYSCREEN ? r.height() : 0;
}

// The impl keeps a back pointer to its object.
CWnd::CWnd() : m_impl(std::make_unique<platform::WndImpl>()) { m_impl->owner = this; }

// Detaching clears the widget's pointer to this object and deletes the widget when it is owned.
CWnd::~CWnd() { platform::Detach(this); }

bool CWnd::IsAttached() const { return WidgetOf(this) != nullptr; }

UINT CWnd::GetDlgCtrlID() const {
    QWidget* w = WidgetOf(this);
    return w ? w->property(platform::kIdProperty).toUInt() : 0;
}

// Plain widgets without a CWnd are skipped, so the result is the nearest attached ancestor.
CWnd* CWnd::GetParent() const {
    QWidget* w = WidgetOf(this);
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (CWnd* wnd = platform::WndOf(p))
            return wnd;
    return nullptr;
}

CWnd* CWnd::GetDlgItem(UINT id) const {
    return platform::WndOf(platform::FindControl(WidgetOf(this), id));
}

// Starts at the parent, so a frame never returns itself.
CFrameWnd* CWnd::GetParentFrame() const {
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (CFrameWnd* frame = p->AsFrameWnd())
            return frame;
    return nullptr;
}

void CWnd::SetWindowText(const std::string& text) {
    if (QWidget* w = WidgetOf(this))
        platform::SetControlText(w, ToQt(text));
}

std::string CWnd::GetWindowText() const {
    QWidget* w = WidgetOf(this);
    return w ? platform::FromQt(platform::ControlText(w)) : std::string();
}

// Mnemonic markers are removed by first turning "&&" into a placeholder: "Save && &Quit" measures
// as "Save & Quit". Push buttons add a margin on both sides, check and radio boxes add the
// indicator and its spacing, and labels add their frame (widget width minus contents width).
int TextWidthNeeded(const CWnd* control) {
    QWidget* w = control ? WidgetOf(control) : nullptr;
    if (!w)
        return 0;
    QString text = platform::ControlText(w);
    // The mnemonic marker is not drawn; a doubled one is drawn once.
    text.replace("&&", QString(QChar(1))).remove('&').replace(QChar(1), '&');
    if (text.isEmpty())
        return 0;
    const int advance = w->fontMetrics().horizontalAdvance(text);
    const QStyle* style = w->style();
    if (qobject_cast<QPushButton*>(w))
        return advance + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
        return advance + style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
    if (auto* label = qobject_cast<QLabel*>(w))
        return advance + label->width() - label->contentsRect().width();
    return advance;
}

void CWnd::SetDlgItemText(UINT id, const std::string& text) {
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

std::string CWnd::GetDlgItemText(UINT id) const {
    CWnd* item = GetDlgItem(id);
    return item ? item->GetWindowText() : std::string();
}

// Example: " -12" with isSigned skips the blank, sets negative, reads 12 and returns -12 cast to
// UINT. "12a" or an empty text gives 0 with FALSE. A negative value may reach 2147483648, a
// positive one 2147483647, and an unsigned one 4294967295.
UINT CWnd::GetDlgItemInt(UINT id, BOOL* translated, BOOL isSigned) const {
    std::string text = GetDlgItemText(id);
    std::size_t i = text.find_first_not_of(" \t");
    bool negative = false;
    if (i != std::string::npos && isSigned && text[i] == '-') {
        negative = true;
        ++i;
    }
    long long value = 0;
    bool ok = i != std::string::npos && i < text.size();
    for (; ok && i < text.size(); ++i) {
        ok = text[i] >= '0' && text[i] <= '9';
        value = value * 10 + (text[i] - '0');
        ok = ok && value <= (isSigned ? (negative ? 2147483648LL : 2147483647LL) : 4294967295LL);
    }
    if (translated)
        *translated = ok;
    if (!ok)
        return 0;
    return static_cast<UINT>(negative ? -value : value);
}

// Returns whether the widget was visible before the call; any unlisted command just shows it.
BOOL CWnd::ShowWindow(int cmdShow) {
    QWidget* w = WidgetOf(this);
    if (!w)
        return FALSE;
    BOOL wasVisible = w->isVisible();
    switch (cmdShow) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMAXIMIZED:
        // Without a window manager the maximised state alone would not resize the window.
        if (w->isWindow() && w->screen())
            w->setGeometry(w->screen()->availableGeometry());
        w->showMaximized();
        break;
    case SW_SHOWNORMAL: w->showNormal(); break;
    default: w->show();
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
    QWidget* w = WidgetOf(this);
    return w && w->isVisible();
}

// Returns whether the widget was disabled before the call.
BOOL CWnd::EnableWindow(BOOL enable) {
    QWidget* w = WidgetOf(this);
    if (!w)
        return FALSE;
    BOOL wasDisabled = !w->isEnabled();
    w->setEnabled(enable);
    return wasDisabled;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    if (QWidget* w = WidgetOf(this)) {
        w->setGeometry(x, y, width, height);
        if (repaint)
            w->update();
    }
}

void CWnd::MoveWindow(const CRect& r, BOOL repaint) {
    MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint);
}

void CWnd::GetClientRect(CRect* rect) const {
    QWidget* w = WidgetOf(this);
    *rect = w ? CRect(0, 0, w->width(), w->height()) : CRect();
}

void CWnd::GetWindowRect(CRect* rect) const {
    QWidget* w = WidgetOf(this);
    QRect g = w ? w->geometry() : QRect();
    *rect = CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}

// The erase flag is ignored; an update always repaints the whole widget.
void CWnd::Invalidate(BOOL) {
    if (QWidget* w = WidgetOf(this)) {
        w->update();
        // A list draws its cells in its viewport: updating the frame alone leaves them as they
        // were.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            area->viewport()->update();
    }
}

void CWnd::UpdateWindow() {
    if (QWidget* w = WidgetOf(this))
        w->repaint();
}

void CWnd::SetFocus() {
    if (QWidget* w = WidgetOf(this))
        w->setFocus(Qt::OtherFocusReason);
}

// Marking the widget owned makes Detach delete it, or defer the deletion while busy, even when it
// came through SubclassDlgItem.
BOOL CWnd::DestroyWindow() {
    if (!IsAttached())
        return FALSE;
    m_impl->ownsWidget = true;
    platform::Detach(this);
    return TRUE;
}

// The widget stays owned by the parent's window; destroying this object detaches it without
// deleting it.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    QWidget* w = parent ? platform::FindControl(WidgetOf(parent), id) : nullptr;
    if (!w)
        return FALSE;
    platform::Attach(this, w, false);
    return TRUE;
}

// Returns FALSE when any exchange in DoDataExchange set m_bFailed.
BOOL CWnd::UpdateData(BOOL save) {
    CDataExchange dx(this, save);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }

void CWnd::OnTimer(UINT_PTR) {}

// OnCreate runs only when the class's map routes creation; otherwise the result is 0.
int CWnd::SendCreate(CREATESTRUCT& cs) {
    return HandlesMessage(platform::MsgKind::Create) ? OnCreate(&cs) : 0;
}
