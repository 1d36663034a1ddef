// Dialog templates of the language library made into controls: one widget per control at the
// template's rectangle, each with a stand-in object of its kind.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <algorithm>

#include "platform/core/resdata.h"
#include "platform/core/reslib.h"
#include "platform/ui/controls.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/qtwnd_p.h"

namespace platform {
namespace {

// Picks the object that stands for a control of the template's kind. Push buttons, default
// buttons, check boxes and group boxes all get CButton, and static text and icons both get
// CStatic. Any other kind, the drawn child window among them, gets a plain CWnd. BuildControls
// attaches the result to the widget that MakeControl built for the same entry.
std::unique_ptr<CWnd> StandInFor(unsigned kind) {
    switch (kind) {
    case QMX_CTL_BUTTON:
    case QMX_CTL_DEFBUTTON:
    case QMX_CTL_CHECKBOX:
    case QMX_CTL_GROUPBOX: return std::make_unique<CButton>();
    case QMX_CTL_EDIT: return std::make_unique<CEdit>();
    case QMX_CTL_COMBOBOX: return std::make_unique<CComboBox>();
    case QMX_CTL_LISTVIEW: return std::make_unique<CListCtrl>();
    case QMX_CTL_HSCROLL: return std::make_unique<CScrollBar>();
    case QMX_CTL_SPIN: return std::make_unique<CSpinButtonCtrl>();
    case QMX_CTL_STATIC:
    case QMX_CTL_ICON: return std::make_unique<CStatic>();
    default: return std::make_unique<CWnd>();
    }
}

QWidget* MakeLabel(const DialogControl& c, QWidget* host) {
    auto* label = new QLabel(StaticText(c.text), host);
    // The shown text has gone through StaticText, which turns '&' into the mnemonic mark, so this
    // property keeps the template's text as written beside it.
    label->setProperty("qmxRawText", ToQt(c.text));
    // Centre wins over right when a template sets both bits, and every alignment keeps the text at
    // the top.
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

QWidget* MakeButton(const DialogControl& c, QWidget* host) {
    auto* b = new QPushButton(ToQt(c.text), host);
    // Only the template's default button is the default one: autoDefault off stops any other
    // button from becoming the default when it takes focus.
    b->setAutoDefault(false);
    b->setDefault(c.kind == QMX_CTL_DEFBUTTON);
    QObject::connect(b, &QPushButton::clicked, b, [b] { NotifyParent(b, BN_CLICKED); });
    return b;
}

QWidget* MakeCheckBox(const DialogControl& c, QWidget* host) {
    auto* b = new QCheckBox(ToQt(c.text), host);
    QObject::connect(b, &QCheckBox::clicked, b, [b] { NotifyParent(b, BN_CLICKED); });
    return b;
}

QWidget* MakeEdit(const DialogControl& c, QWidget* host) {
    auto* e = new QLineEdit(ToQt(c.text), host);
    // With the number style, only digits pass the validator; empty text also matches the pattern.
    e->setReadOnly(c.style & QMX_CS_READONLY);
    if (c.style & QMX_CS_NUMBER)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    if (c.style & QMX_CS_CENTER)
        e->setAlignment(Qt::AlignHCenter);
    // textEdited comes only from the user's typing, never from setText, so programmatic sets do
    // not notify from here; SetControlText reports those itself.
    QObject::connect(e, &QLineEdit::textEdited, e, [e] { NotifyParent(e, EN_CHANGE); });
    return e;
}

QWidget* MakeCombo(const DialogControl& c, QWidget* host) {
    auto* combo = static_cast<QComboBox*>(MakeComboWidget(host));
    for (const std::string& item : c.items)
        combo->addItem(ToQt(item));
    // The items are added with nothing selected, so the combo shows empty until a choice is made.
    combo->setCurrentIndex(-1);
    // activated fires for a choice by the user, not for setCurrentIndex, so only that choice
    // reaches the parent as CBN_SELCHANGE.
    QObject::connect(combo, qOverload<int>(&QComboBox::activated), combo,
                     [combo] { NotifyParent(combo, CBN_SELCHANGE); });
    return combo;
}

// The language library's icon.
QWidget* MakeIcon(QWidget* host) {
    auto* label = new QLabel(host);
    // Without a resource library the label stays empty.
    if (const CResourceLibrary* lib = AfxGetResourceHandle())
        label->setPixmap(QPixmap::fromImage(ToQImage(lib->Icon())));
    return label;
}

// previous is the widget built for the template entry before this one. Only a spin control uses
// it, as its buddy, and the cast gives null when that widget is not a line edit.
QWidget* MakeControl(const DialogControl& c, QWidget* host, QWidget* previous) {
    switch (c.kind) {
    case QMX_CTL_STATIC: return MakeLabel(c, host);
    case QMX_CTL_GROUPBOX: return new QGroupBox(ToQt(c.text), host);
    case QMX_CTL_BUTTON:
    case QMX_CTL_DEFBUTTON: return MakeButton(c, host);
    case QMX_CTL_CHECKBOX: return MakeCheckBox(c, host);
    case QMX_CTL_EDIT: return MakeEdit(c, host);
    case QMX_CTL_COMBOBOX: return MakeCombo(c, host);
    case QMX_CTL_LISTVIEW: return MakeListWidget(host);
    case QMX_CTL_HSCROLL: return MakeScrollBarWidget(host);
    case QMX_CTL_SPIN: return MakeSpinWidget(host, qobject_cast<QLineEdit*>(previous));
    case QMX_CTL_ICON: return MakeIcon(host);
    case QMX_CTL_CHILD: return MakeDrawnWidget(host);
    default: return new QWidget(host);
    }
}

} // namespace

QStringList UiFamilies(const QString& face) {
    QStringList families{"DejaVu Sans"};
    // For example, a face F gives DejaVu Sans, F, WenQuanYi Micro Hei, while an empty face or
    // DejaVu Sans itself gives just DejaVu Sans, WenQuanYi Micro Hei.
    if (!face.isEmpty() && face != families.front())
        families << face;
    families << "WenQuanYi Micro Hei";
    return families;
}

QFont TemplateFont(const DialogTemplate& dialog) {
    QFont font;
    font.setFamilies(UiFamilies(ToQt(dialog.fontFace)));
    // A template without a positive point size gets 9 points.
    font.setPointSize(dialog.fontPoints > 0 ? dialog.fontPoints : 9);
    return font;
}

QSize BuildControls(CWnd* host, QWidget* hostWidget, const DialogTemplate& dialog) {
    QFont font = TemplateFont(dialog);
    hostWidget->setFont(font);
    // Dialog units: a quarter of the average character width, an eighth of the height.
    QFontMetrics fm(font);
    // The 52 letters' advance divided by 26 is twice the average width; adding 1 and halving
    // rounds it. An advance of 364 px gives 14, then (14+1)/2 = 7 px.
    int baseX =
        (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    int baseY = fm.height();
    // With baseX 7 and baseY 16, x = 40 becomes 40*7/4 = 70 px and y = 24 becomes 24*16/8 = 48 px;
    // integer division truncates.
    auto px = [baseX](int x) { return x * baseX / 4; };
    auto py = [baseY](int y) { return y * baseY / 8; };

    QWidget* previous = nullptr;
    for (const DialogControl& c : dialog.controls) {
        QWidget* w = MakeControl(c, hostWidget, previous);
        w->setProperty(kIdProperty, c.id);
        QRect r(px(c.x), py(c.y), px(c.cx), py(c.cy));
        // Example: a buddy at x 100, width 80, height 20 and a spin of width 0 gives min(20*2/3 =
        // 13, 80/2 = 40) = 13. The spin then sits at 179-13+1 = 167, and the buddy shrinks to 67.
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
    // The dialog's own size, converted with the same dialog units as its controls.
    return QSize(px(dialog.cx), py(dialog.cy));
}

} // namespace platform
