#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QTimerEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "platform/core/reslib.h"
#include "platform/core/resdata.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/qtwnd_p.h"
#include "platform/ui/winapp.h"

namespace platform {

namespace {

const char* const kWndProperty = "qmxWnd";
const char* const kStandInProperty = "qmxStandIn";
const char* const kIdProperty = "controlId";

CWnd* PropertyWnd(const QWidget* widget, const char* name) {
    QVariant v = widget->property(name);
    return v.isValid() ? static_cast<CWnd*>(v.value<void*>()) : nullptr;
}

} // namespace

// Window timers of one CWnd; Qt's timer ids are mapped to the program's.
class TimerHost : public QObject {
public:
    explicit TimerHost(CWnd* owner) : m_owner(owner) {}
    void Start(UINT_PTR id, UINT elapse) {
        Stop(id);
        m_timers[startTimer(static_cast<int>(std::max<UINT>(elapse, 1)))] = id;
    }
    bool Stop(UINT_PTR id) {
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second == id) {
                killTimer(it->first);
                m_timers.erase(it);
                return true;
            }
        return false;
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        auto it = m_timers.find(event->timerId());
        if (it != m_timers.end() && m_owner->HandlesMessage(MsgKind::Timer))
            m_owner->OnTimer(it->second);
    }

private:
    CWnd* m_owner;
    std::map<int, UINT_PTR> m_timers;
};

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), text.size()); }
std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

QImage ToQImage(const Image& image) {
    if (image.width <= 0 || image.height <= 0)
        return QImage();
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(out.scanLine(y), image.pixels.data() + static_cast<std::size_t>(y) * image.width,
                    static_cast<std::size_t>(image.width) * 4);
    return out;
}

void Attach(CWnd* wnd, QWidget* widget, bool owns) {
    Detach(wnd);
    WndImpl* impl = wnd->Impl();
    impl->widget = widget;
    impl->ownsWidget = owns;
    widget->setProperty(kWndProperty, QVariant::fromValue<void*>(wnd));
}

void Detach(CWnd* wnd) {
    WndImpl* impl = wnd->Impl();
    impl->timers.reset();
    QWidget* w = impl->widget;
    if (w) {
        if (PropertyWnd(w, kStandInProperty) == wnd)
            w->setProperty(kStandInProperty, QVariant());
        if (PropertyWnd(w, kWndProperty) == wnd) {
            CWnd* standIn = PropertyWnd(w, kStandInProperty);
            w->setProperty(kWndProperty,
                           standIn ? QVariant::fromValue<void*>(standIn) : QVariant());
        }
    }
    bool owns = impl->ownsWidget;
    impl->widget = nullptr;
    impl->ownsWidget = false;
    impl->children.clear(); // the stand-ins let go of their controls first
    if (owns)
        delete w;
}

QWidget* WidgetOf(const CWnd* wnd) { return wnd ? wnd->Impl()->widget.data() : nullptr; }

CWnd* WndOf(const QWidget* widget) { return widget ? PropertyWnd(widget, kWndProperty) : nullptr; }

QWidget* MainWidget() {
    CWinApp* app = AfxGetApp();
    return app ? WidgetOf(app->m_pMainWnd) : nullptr;
}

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

namespace {
QString StaticText(const std::string& text);
} // namespace

void SetControlText(QWidget* control, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
        NotifyParent(edit, EN_CHANGE);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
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

namespace {

QString ControlText(const QWidget* control) {
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->property("qmxRawText").isValid() ? label->property("qmxRawText").toString()
                                                        : label->text();
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    return control ? control->windowTitle() : QString();
}

// A static control shows '&' as the mnemonic mark; a label shows it literally.
QString StaticText(const std::string& text) {
    QString in = ToQt(text), out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == '&' && i + 1 < in.size())
            ++i;
        out += in[i];
    }
    return out;
}

// The up-down half of a spin pair; its buddy edit shows the position.
class SpinWidget : public QWidget {
public:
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
    void Step(int step) {
        // The up arrow moves toward the upper end of the range, whichever way it is ordered.
        int dir = m_upper >= m_lower ? step : -step;
        SetPos(Pos() + dir);
    }
    int SetPos(int pos) {
        int old = m_pos;
        int lo = std::min(m_lower, m_upper), hi = std::max(m_lower, m_upper);
        m_pos = std::clamp(pos, lo, hi);
        if (m_buddy)
            SetControlText(m_buddy, QString::number(m_pos));
        return old;
    }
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
    QPointer<QLineEdit> m_buddy;
};

class ComboWidget : public QComboBox {
public:
    using QComboBox::QComboBox;
    void hidePopup() override {
        QComboBox::hidePopup();
        NotifyParent(this, CBN_CLOSEUP);
    }
};

std::unique_ptr<CWnd> StandInFor(unsigned kind) {
    switch (kind) {
    case QMX_CTL_BUTTON:
    case QMX_CTL_DEFBUTTON:
    case QMX_CTL_CHECKBOX:
    case QMX_CTL_GROUPBOX:
        return std::make_unique<CButton>();
    case QMX_CTL_EDIT:
        return std::make_unique<CEdit>();
    case QMX_CTL_COMBOBOX:
        return std::make_unique<CComboBox>();
    case QMX_CTL_LISTVIEW:
        return std::make_unique<CListCtrl>();
    case QMX_CTL_HSCROLL:
        return std::make_unique<CScrollBar>();
    case QMX_CTL_SPIN:
        return std::make_unique<CSpinButtonCtrl>();
    case QMX_CTL_STATIC:
    case QMX_CTL_ICON:
        return std::make_unique<CStatic>();
    default:
        return std::make_unique<CWnd>();
    }
}

QWidget* MakeControl(const DialogControl& c, QWidget* host, QWidget* previous) {
    QString text = ToQt(c.text);
    switch (c.kind) {
    case QMX_CTL_STATIC: {
        auto* label = new QLabel(StaticText(c.text), host);
        label->setProperty("qmxRawText", text);
        if (c.style & QMX_CS_CENTER)
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        else if (c.style & QMX_CS_RIGHT)
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        else
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (c.style & QMX_CS_BORDER)
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return label;
    }
    case QMX_CTL_GROUPBOX:
        return new QGroupBox(text, host);
    case QMX_CTL_BUTTON:
    case QMX_CTL_DEFBUTTON: {
        auto* b = new QPushButton(text, host);
        b->setAutoDefault(false);
        b->setDefault(c.kind == QMX_CTL_DEFBUTTON);
        QObject::connect(b, &QPushButton::clicked, b, [b] { NotifyParent(b, BN_CLICKED); });
        return b;
    }
    case QMX_CTL_CHECKBOX: {
        auto* b = new QCheckBox(text, host);
        QObject::connect(b, &QCheckBox::clicked, b, [b] { NotifyParent(b, BN_CLICKED); });
        return b;
    }
    case QMX_CTL_EDIT: {
        auto* e = new QLineEdit(text, host);
        e->setReadOnly(c.style & QMX_CS_READONLY);
        if (c.style & QMX_CS_NUMBER)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
        if (c.style & QMX_CS_CENTER)
            e->setAlignment(Qt::AlignHCenter);
        QObject::connect(e, &QLineEdit::textEdited, e, [e] { NotifyParent(e, EN_CHANGE); });
        return e;
    }
    case QMX_CTL_COMBOBOX: {
        auto* combo = new ComboWidget(host);
        for (const std::string& item : c.items)
            combo->addItem(ToQt(item));
        combo->setCurrentIndex(-1);
        QObject::connect(combo, qOverload<int>(&QComboBox::activated), combo,
                         [combo] { NotifyParent(combo, CBN_SELCHANGE); });
        return combo;
    }
    case QMX_CTL_LISTVIEW: {
        auto* list = new QTreeWidget(host);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setColumnCount(0);
        list->setAlternatingRowColors(false);
        return list;
    }
    case QMX_CTL_HSCROLL:
        return new QScrollBar(Qt::Horizontal, host);
    case QMX_CTL_SPIN: {
        auto* spin = new SpinWidget(host);
        spin->m_buddy = qobject_cast<QLineEdit*>(previous);
        return spin;
    }
    case QMX_CTL_ICON: {
        auto* label = new QLabel(host);
        if (const CResourceLibrary* lib = AfxGetResourceHandle())
            label->setPixmap(QPixmap::fromImage(ToQImage(lib->Icon())));
        return label;
    }
    default:
        return new QWidget(host);
    }
}

} // namespace

QFont TemplateFont(const DialogTemplate& dialog) {
    QFont font(ToQt(dialog.fontFace.empty() ? std::string("Sans Serif") : dialog.fontFace));
    font.setPointSize(dialog.fontPoints > 0 ? dialog.fontPoints : 9);
    return font;
}

QSize BuildControls(CWnd* host, QWidget* hostWidget, const DialogTemplate& dialog) {
    QFont font = TemplateFont(dialog);
    hostWidget->setFont(font);
    // Dialog units: a quarter of the average character width, an eighth of the height.
    QFontMetrics fm(font);
    int baseX = (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    int baseY = fm.height();
    auto px = [baseX](int x) { return x * baseX / 4; };
    auto py = [baseY](int y) { return y * baseY / 8; };

    QWidget* previous = nullptr;
    for (const DialogControl& c : dialog.controls) {
        QWidget* w = MakeControl(c, hostWidget, previous);
        w->setProperty(kIdProperty, c.id);
        QRect r(px(c.x), py(c.y), px(c.cx), py(c.cy));
        if (c.kind == QMX_CTL_SPIN && previous && (c.style & QMX_CS_SPIN_ALIGNRIGHT)) {
            // The up-down sits inside the right end of its buddy, which gives up that width.
            QRect b = previous->geometry();
            int width = std::min(r.width() > 0 ? r.width() : b.height() * 2 / 3, b.width() / 2);
            r = QRect(b.right() - width + 1, b.top(), width, b.height());
            previous->resize(b.width() - width, b.height());
        }
        w->setGeometry(r);
        w->setEnabled(!(c.style & QMX_CS_DISABLED));
        w->setVisible(!(c.style & QMX_CS_HIDDEN));
        std::unique_ptr<CWnd> standIn = StandInFor(c.kind);
        Attach(standIn.get(), w, false);
        w->setProperty(kStandInProperty, QVariant::fromValue<void*>(standIn.get()));
        host->Impl()->children.push_back(std::move(standIn));
        previous = w;
    }
    return QSize(px(dialog.cx), py(dialog.cy));
}

} // namespace platform

using platform::ToQt;
using platform::WidgetOf;

int GetSystemMetrics(int index) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect r = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    return index == SM_CXSCREEN ? r.width() : index == SM_CYSCREEN ? r.height() : 0;
}

CWnd::CWnd() : m_impl(std::make_unique<platform::WndImpl>()) { m_impl->owner = this; }

CWnd::~CWnd() { platform::Detach(this); }

bool CWnd::IsAttached() const { return WidgetOf(this) != nullptr; }

UINT CWnd::GetDlgCtrlID() const {
    QWidget* w = WidgetOf(this);
    return w ? w->property(platform::kIdProperty).toUInt() : 0;
}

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

CFrameWnd* CWnd::GetParentFrame() const {
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(p))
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

void CWnd::SetDlgItemText(UINT id, const std::string& text) {
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

std::string CWnd::GetDlgItemText(UINT id) const {
    CWnd* item = GetDlgItem(id);
    return item ? item->GetWindowText() : std::string();
}

BOOL CWnd::ShowWindow(int cmdShow) {
    QWidget* w = WidgetOf(this);
    if (!w)
        return FALSE;
    BOOL wasVisible = w->isVisible();
    switch (cmdShow) {
    case SW_HIDE:
        w->hide();
        break;
    case SW_SHOWMAXIMIZED:
        // Without a window manager the maximised state alone would not resize the window.
        if (w->isWindow() && w->screen())
            w->setGeometry(w->screen()->availableGeometry());
        w->showMaximized();
        break;
    case SW_SHOWNORMAL:
        w->showNormal();
        break;
    default:
        w->show();
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
    QWidget* w = WidgetOf(this);
    return w && w->isVisible();
}

BOOL CWnd::EnableWindow(BOOL enable) {
    QWidget* w = WidgetOf(this);
    if (!w)
        return FALSE;
    BOOL wasDisabled = !w->isEnabled();
    w->setEnabled(enable);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    QWidget* w = WidgetOf(this);
    return w && w->isEnabled();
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

void CWnd::Invalidate(BOOL) {
    if (QWidget* w = WidgetOf(this))
        w->update();
}

void CWnd::UpdateWindow() {
    if (QWidget* w = WidgetOf(this))
        w->repaint();
}

void CWnd::SetFocus() {
    if (QWidget* w = WidgetOf(this))
        w->setFocus();
}

BOOL CWnd::DestroyWindow() {
    if (!IsAttached())
        return FALSE;
    m_impl->ownsWidget = true;
    platform::Detach(this);
    return TRUE;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
    if (!IsAttached())
        return 0;
    if (!m_impl->timers)
        m_impl->timers = std::make_unique<platform::TimerHost>(this);
    m_impl->timers->Start(id, elapse);
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) { return m_impl->timers && m_impl->timers->Stop(id); }

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    QWidget* w = parent ? platform::FindControl(WidgetOf(parent), id) : nullptr;
    if (!w)
        return FALSE;
    platform::Attach(this, w, false);
    return TRUE;
}

BOOL CWnd::UpdateData(BOOL save) {
    CDataExchange dx(this, save);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }

void CWnd::OnTimer(UINT_PTR) {}

int CWnd::SendCreate(CREATESTRUCT& cs) {
    return HandlesMessage(platform::MsgKind::Create) ? OnCreate(&cs) : 0;
}

// Controls.

namespace {
template <class T> T* As(const CWnd* wnd) { return qobject_cast<T*>(WidgetOf(wnd)); }
} // namespace

int CButton::GetCheck() const {
    auto* b = As<QAbstractButton>(this);
    return b && b->isChecked() ? 1 : 0;
}

void CButton::SetCheck(int check) {
    if (auto* b = As<QAbstractButton>(this))
        b->setChecked(check != 0);
}

void CEdit::SetReadOnly(BOOL readOnly) {
    if (auto* e = As<QLineEdit>(this))
        e->setReadOnly(readOnly);
}

int CComboBox::GetCount() const {
    auto* c = As<QComboBox>(this);
    return c ? c->count() : 0;
}

int CComboBox::GetCurSel() const {
    auto* c = As<QComboBox>(this);
    return c ? c->currentIndex() : -1;
}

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

int CComboBox::AddString(const std::string& text) {
    auto* c = As<QComboBox>(this);
    if (!c)
        return -1;
    c->addItem(ToQt(text));
    return c->count() - 1;
}

void CComboBox::ResetContent() {
    if (auto* c = As<QComboBox>(this))
        c->clear();
}

std::string CComboBox::GetLBText(int index) const {
    auto* c = As<QComboBox>(this);
    return c ? platform::FromQt(c->itemText(index)) : std::string();
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
    if (auto* s = As<QScrollBar>(this)) {
        s->setRange(minPos, maxPos);
        if (redraw)
            s->update();
    }
}

void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const {
    auto* s = As<QScrollBar>(this);
    *minPos = s ? s->minimum() : 0;
    *maxPos = s ? s->maximum() : 0;
}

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

CWnd* CSpinButtonCtrl::GetBuddy() const {
    auto* s = dynamic_cast<platform::SpinWidget*>(WidgetOf(this));
    return s ? platform::WndOf(s->m_buddy) : nullptr;
}

int CListCtrl::InsertColumn(int column, const std::string& heading, int format, int width) {
    auto* t = As<QTreeWidget>(this);
    if (!t)
        return -1;
    int count = t->columnCount();
    column = std::clamp(column, 0, count);
    QTreeWidgetItem* header = t->headerItem();
    t->setColumnCount(count + 1);
    for (int i = count; i > column; --i)
        header->setText(i, header->text(i - 1));
    header->setText(column, ToQt(heading));
    Qt::Alignment align = format == LVCFMT_RIGHT    ? Qt::AlignRight
                          : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                    : Qt::AlignLeft;
    header->setTextAlignment(column, align | Qt::AlignVCenter);
    if (width >= 0)
        t->setColumnWidth(column, width);
    return column;
}

int CListCtrl::GetColumnCount() const {
    auto* t = As<QTreeWidget>(this);
    return t ? t->columnCount() : 0;
}

int CListCtrl::InsertItem(int item, const std::string& text) {
    auto* t = As<QTreeWidget>(this);
    if (!t)
        return -1;
    item = std::clamp(item, 0, t->topLevelItemCount());
    auto* row = new QTreeWidgetItem;
    row->setText(0, ToQt(text));
    t->insertTopLevelItem(item, row);
    return item;
}

BOOL CListCtrl::SetItemText(int item, int subItem, const std::string& text) {
    auto* t = As<QTreeWidget>(this);
    QTreeWidgetItem* row = t ? t->topLevelItem(item) : nullptr;
    if (!row || subItem < 0 || subItem >= std::max(1, t->columnCount()))
        return FALSE;
    row->setText(subItem, ToQt(text));
    return TRUE;
}

std::string CListCtrl::GetItemText(int item, int subItem) const {
    auto* t = As<QTreeWidget>(this);
    QTreeWidgetItem* row = t ? t->topLevelItem(item) : nullptr;
    return row ? platform::FromQt(row->text(subItem)) : std::string();
}

int CListCtrl::GetItemCount() const {
    auto* t = As<QTreeWidget>(this);
    return t ? t->topLevelItemCount() : 0;
}

BOOL CListCtrl::DeleteItem(int item) {
    auto* t = As<QTreeWidget>(this);
    QTreeWidgetItem* row = t ? t->takeTopLevelItem(item) : nullptr;
    delete row;
    return row != nullptr;
}

BOOL CListCtrl::DeleteAllItems() {
    auto* t = As<QTreeWidget>(this);
    if (!t)
        return FALSE;
    t->clear();
    return TRUE;
}

BOOL CListCtrl::EnsureVisible(int item, BOOL) {
    auto* t = As<QTreeWidget>(this);
    QTreeWidgetItem* row = t ? t->topLevelItem(item) : nullptr;
    if (row)
        t->scrollToItem(row);
    return row != nullptr;
}
