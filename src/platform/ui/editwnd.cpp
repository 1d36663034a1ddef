// Edits the program creates itself (the list's cell editor): a multi-line edit whose keys,
// characters and focus loss reach the program's handlers.
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/qtwnd_p.h"

namespace platform {
namespace {

class EditWidget : public QPlainTextEdit {
public:
    explicit EditWidget(QWidget* parent) : QPlainTextEdit(parent) {
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        document()->setDocumentMargin(1);
        setTabChangesFocus(false);
        // An edit's own colours, dark text on white, whatever the window it sits on paints.
        QPalette colors = QApplication::palette(this);
        colors.setColor(QPalette::Base, Qt::white);
        colors.setColor(QPalette::Text, Qt::black);
        setPalette(colors);
        setAutoFillBackground(true);
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride &&
            FilterShortcutOverride(this, static_cast<QKeyEvent*>(e)))
            return true;
        return QPlainTextEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        QPointer<EditWidget> guard(this);
        HandleKeyPress(
            this, e,
            [guard, e] {
                // A key with a character does its work as that character.
                if (guard && KeyChar(e) == 0)
                    guard->QPlainTextEdit::keyPressEvent(e);
            },
            [guard](QKeyEvent* key) {
                if (guard && key->key() != Qt::Key_Escape)
                    guard->QPlainTextEdit::keyPressEvent(key);
            });
    }
    void focusOutEvent(QFocusEvent* e) override {
        CWnd* wnd = WndOf(this);
        QPointer<EditWidget> guard(this);
        RunWithDefault(
            wnd, MsgKind::KillFocus, [wnd] { wnd->OnKillFocus(CWnd::GetFocus()); },
            [guard, e] {
                if (guard)
                    guard->QPlainTextEdit::focusOutEvent(e);
            });
    }
};

} // namespace
} // namespace platform

BOOL CEdit::Create(unsigned style, const CRect& rect, CWnd* parent, UINT id) {
    QWidget* host = platform::WidgetOf(parent);
    if (!host || IsAttached())
        return FALSE;
    QWidget* w;
    if (style & ES_MULTILINE) {
        auto* edit = new platform::EditWidget(host);
        if (!(style & WS_BORDER))
            edit->setFrameShape(QFrame::NoFrame);
        if (style & WS_VSCROLL)
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        w = edit;
    } else {
        auto* edit = new QLineEdit(host);
        edit->setFrame(style & WS_BORDER);
        w = edit;
    }
    w->setProperty(platform::kIdProperty, id);
    w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    platform::Attach(this, w, true);
    if (style & WS_VISIBLE)
        w->show();
    CREATESTRUCT cs;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.Width();
    cs.cy = rect.Height();
    cs.style = style;
    if (SendCreate(cs) == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

void CEdit::SetSel(int start, int end, BOOL noScroll) {
    QWidget* w = platform::WidgetOf(this);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = plain->textCursor();
        int length = plain->document()->characterCount() - 1;
        c.setPosition(std::clamp(start, 0, length));
        c.setPosition(end < 0 ? length : std::clamp(end, 0, length), QTextCursor::KeepAnchor);
        plain->setTextCursor(c);
        if (!noScroll)
            plain->ensureCursorVisible();
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
        int length = static_cast<int>(line->text().size());
        int to = end < 0 ? length : end;
        line->setSelection(start, to - start);
    }
}

void CEdit::ScrollCaret() {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(platform::WidgetOf(this)))
        plain->ensureCursorVisible();
}

BOOL CEdit::ShowScrollBar(UINT bar, BOOL show) {
    auto* plain = qobject_cast<QPlainTextEdit*>(platform::WidgetOf(this));
    if (!plain || bar != SB_VERT)
        return FALSE;
    plain->setVerticalScrollBarPolicy(show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    return TRUE;
}

BOOL CEdit::IsMultiLine() const {
    return qobject_cast<QPlainTextEdit*>(platform::WidgetOf(this)) != nullptr;
}
