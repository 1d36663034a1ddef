// Window messages that reach the program's handlers from the toolkit's events: keys through
// PreTranslateMessage and WM_CHAR, focus loss, button-down and scrolling, notifications, and
// the default processing a handler may ask for.
#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "platform/ui/qtwnd_p.h"

namespace platform {

namespace {

// Set by NoteMousePosition; once any mouse message has been noted, GetCursorPos reports this point
// instead of the toolkit's current pointer position, and nothing here clears the flag again.
QPoint g_lastMouse;
bool g_haveMouse = false;

// The key being handled: what TranslateMessage and DispatchMessage act on.
struct KeyContext {
    QKeyEvent* event = nullptr;
    std::function<void()> keyDown;
    bool translated = false;
    bool dispatched = false;
};
// The key in flight while PreTranslateMessage runs, null otherwise. RunKey and
// FilterShortcutOverride save the outer value and restore it, so nested key handling nests
// cleanly. TranslateMessage and DispatchMessage do nothing without it, and GetKeyState then reads
// the live modifiers.
KeyContext* g_key = nullptr;

// The key a ShortcutOverride already ran PreTranslateMessage for.
struct Prefiltered {
    QPointer<QWidget> widget;
    int key = 0;
    bool consumed = false;
};
// Written by FilterShortcutOverride and used at most once, by the next HandleKeyPress for the same
// widget and key, which then clears it.
Prefiltered g_prefiltered;

// Named keys map to their VK_ codes, letters to 'A'..'Z' (Qt::Key_C gives 'C') and digits to
// '0'..'9'; any other key gives the low 16 bits of the toolkit's key code.
UINT VirtualKey(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_F2: return VK_F2;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Control: return VK_CONTROL;
    default: break;
    }
    if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return static_cast<UINT>('A' + (e->key() - Qt::Key_A));
    if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9)
        return static_cast<UINT>('0' + (e->key() - Qt::Key_0));
    return static_cast<UINT>(e->key() & 0xFFFF);
}

// The character a key-down produces, or 0: Enter, Escape, Backspace, Tab and printable text.
// A key with Control held produces none here; the window's own key-down processing has it.
UINT CharOf(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return '\r';
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Backspace: return '\b';
    case Qt::Key_Tab: return '\t';
    default: break;
    }
    // Checked after the named keys, so Ctrl+Enter still yields '\r'.
    if (e->modifiers() & Qt::ControlModifier)
        return 0;
    QString text = e->text();
    // No text, a control character below 0x20, or DEL gives no character.
    if (text.isEmpty() || text[0].unicode() < 0x20 || text[0].unicode() == 0x7F)
        return 0;
    return text[0].unicode();
}

// The window the key is for, and the ones above it, have their say first.
BOOL PreTranslateChain(CWnd* wnd, MSG* msg) {
    for (CWnd* w = wnd; w; w = w->GetParent())
        if (w->PreTranslateMessage(msg))
            return TRUE;
    return FALSE;
}

// Counts the handlers running on a widget in kBusyProperty; Detach defers deleting a widget while
// the count is above 0. The QPointer lets the destructor skip a widget that has been deleted
// meanwhile.
class BusyScope {
public:
    explicit BusyScope(QWidget* w) : m_widget(w) {
        w->setProperty(kBusyProperty, w->property(kBusyProperty).toInt() + 1);
    }
    ~BusyScope() {
        if (m_widget)
            m_widget->setProperty(kBusyProperty, m_widget->property(kBusyProperty).toInt() - 1);
    }

private:
    QPointer<QWidget> m_widget;
};

// A character of 0 means none. When the map handles WM_CHAR, OnChar runs with the toolkit's own
// typing as its default, so the text is typed only if the handler calls Default and the widget
// still exists.
void DeliverChar(QWidget* widget, CWnd* wnd, UINT ch,
                 const std::function<void(QKeyEvent*)>& typeChar, QKeyEvent* event) {
    if (!ch)
        return;
    if (wnd && wnd->HandlesMessage(MsgKind::Char))
        RunWithDefault(
            wnd, MsgKind::Char, [wnd, ch] { wnd->OnChar(ch, 1, 0); },
            [widget = QPointer<QWidget>(widget), typeChar, event] {
                if (widget)
                    typeChar(event);
            });
    else
        typeChar(event);
}

// Runs the key: PreTranslateMessage unless already done, then the key-down's processing and
// its character, unless PreTranslateMessage took the key (then only what it translated and
// dispatched happens).
void RunKey(QWidget* widget, QKeyEvent* event, const std::function<void()>& keyDown,
            const std::function<void(QKeyEvent*)>& typeChar, std::optional<bool> consumed) {
    QPointer<QWidget> guard(widget);
    BusyScope busy(widget);
    CWnd* wnd = WndOf(widget);
    KeyContext ctx;
    ctx.event = event;
    ctx.keyDown = keyDown;
    KeyContext* outer = g_key;
    g_key = &ctx;
    // A value passed in means PreTranslateMessage already ran during the shortcut check;
    // HandleKeyPress passes false in that case.
    if (!consumed) {
        MSG msg{wnd, WM_KEYDOWN, VirtualKey(event), event};
        consumed = wnd && PreTranslateChain(wnd, &msg);
    }
    g_key = outer;
    // PreTranslateMessage may have destroyed the widget; nothing more is done for the key then.
    if (!guard)
        return;
    wnd = WndOf(widget);
    if (*consumed) {
        // The key-down ran already if DispatchMessage was called; the character follows only when
        // TranslateMessage was called.
        if (ctx.translated)
            DeliverChar(widget, wnd, CharOf(event), typeChar, event);
        return;
    }
    keyDown();
    if (guard)
        DeliverChar(widget, WndOf(widget), CharOf(event), typeChar, event);
}

} // namespace

// Without a handler in the map, the default runs directly. Otherwise the default is parked in
// impl->defaultProc for Default to run, and the previous default is kept aside so a message
// handled inside another gets its own default and the outer one comes back afterwards.
void RunWithDefault(CWnd* wnd, MsgKind kind, const std::function<void()>& handler,
                    std::function<void()> defaultProc) {
    if (!wnd || !wnd->HandlesMessage(kind)) {
        if (defaultProc)
            defaultProc();
        return;
    }
    WndImpl* impl = wnd->Impl();
    std::function<void()> outer = std::move(impl->defaultProc);
    impl->defaultProc = std::move(defaultProc);
    QPointer<QWidget> widget = impl->widget;
    std::optional<BusyScope> busy;
    if (widget)
        busy.emplace(widget);
    handler();
    // The handler may have destroyed the window; its object then no longer counts.
    if (widget && WndOf(widget) == wnd)
        impl->defaultProc = std::move(outer);
}

// Runs the PreTranslateMessage chain on the toolkit's ShortcutOverride event, so a window can take
// a key before the frame's shortcuts. It returns true when the widget was destroyed meanwhile,
// which also stops the shortcut.
bool FilterShortcutOverride(QWidget* widget, QKeyEvent* event) {
    CWnd* wnd = WndOf(widget);
    MSG msg{wnd, WM_KEYDOWN, VirtualKey(event), event};
    bool consumed = false;
    {
        QPointer<QWidget> guard(widget);
        BusyScope busy(widget);
        KeyContext ctx;
        ctx.event = event;
        KeyContext* outer = g_key;
        g_key = &ctx;
        // Only decides here; a key it takes is run in full by the key press that follows.
        ctx.keyDown = [] {};
        consumed = wnd && PreTranslateChain(wnd, &msg);
        g_key = outer;
        if (!guard)
            return true;
        // The outcome is recorded whether or not the key was taken, so the following press does
        // not run PreTranslateMessage a second time.
        g_prefiltered = {widget, event->key(), consumed};
        if (consumed) {
            // The shortcut is overridden; what PreTranslateMessage translated is delivered by
            // the key press, which must not filter again.
            g_prefiltered.consumed = true;
            g_prefiltered.widget = widget;
            if (ctx.translated)
                widget->setProperty("qmxPendingChar", CharOf(event));
            else
                widget->setProperty("qmxPendingChar", QVariant());
            if (ctx.dispatched)
                widget->setProperty("qmxPendingKeyDown", true);
            else
                widget->setProperty("qmxPendingKeyDown", QVariant());
        }
    }
    // Accepting the override event keeps the toolkit from running the shortcut, so the key arrives
    // as a press.
    if (consumed)
        event->accept();
    return consumed;
}

// A recorded outcome for the same widget and key means PreTranslateMessage has already run for
// this press.
void HandleKeyPress(QWidget* widget, QKeyEvent* event, const std::function<void()>& keyDown,
                    const std::function<void(QKeyEvent*)>& typeChar) {
    if (g_prefiltered.widget == widget && g_prefiltered.key == event->key()) {
        bool consumed = g_prefiltered.consumed;
        g_prefiltered = {};
        if (!consumed) {
            RunKey(widget, event, keyDown, typeChar, false);
            return;
        }
        // Taken by PreTranslateMessage during the shortcut check: replay what it dispatched.
        QPointer<QWidget> guard(widget);
        BusyScope busy(widget);
        QVariant pendingChar = widget->property("qmxPendingChar");
        bool pendingKeyDown = widget->property("qmxPendingKeyDown").toBool();
        widget->setProperty("qmxPendingChar", QVariant());
        widget->setProperty("qmxPendingKeyDown", QVariant());
        if (pendingKeyDown)
            keyDown();
        if (guard && pendingChar.isValid())
            DeliverChar(widget, WndOf(widget), pendingChar.toUInt(), typeChar, event);
        return;
    }
    // No shortcut check came first, so this does the full run including PreTranslateMessage.
    RunKey(widget, event, keyDown, typeChar, std::nullopt);
}

UINT KeyChar(const QKeyEvent* event) { return CharOf(event); }

UINT KeyCode(const QKeyEvent* event) { return VirtualKey(event); }

void NoteMousePosition(const QPoint& global) {
    g_lastMouse = global;
    g_haveMouse = true;
}

} // namespace platform

using platform::WidgetOf;

// Only marks the key as translated; the character is delivered after PreTranslateMessage returns.
// The result is TRUE when the key produces a character.
BOOL TranslateMessage(const MSG* msg) {
    if (!platform::g_key || !msg || msg->message != WM_KEYDOWN)
        return FALSE;
    platform::g_key->translated = true;
    return platform::CharOf(platform::g_key->event) != 0;
}

// Runs the key-down processing at once. During the shortcut check that processing is empty, so
// only the dispatched flag is recorded for the replay.
LRESULT DispatchMessage(const MSG* msg) {
    if (!platform::g_key || !msg || msg->message != WM_KEYDOWN)
        return 0;
    platform::g_key->dispatched = true;
    if (platform::g_key->keyDown)
        platform::g_key->keyDown();
    return 0;
}

// Answers only for VK_CONTROL, from the modifiers of the key being handled or else the live
// keyboard state; 0x8000 sets the high bit of a short.
short GetKeyState(int virtualKey) {
    Qt::KeyboardModifiers mods = platform::g_key && platform::g_key->event
                                     ? platform::g_key->event->modifiers()
                                     : QGuiApplication::queryKeyboardModifiers();
    bool down = false;
    if (virtualKey == VK_CONTROL)
        down = mods & Qt::ControlModifier;
    return down ? static_cast<short>(0x8000) : 0;
}

BOOL GetCursorPos(CPoint* point) {
    QPoint p = platform::g_haveMouse ? platform::g_lastMouse : QCursor::pos();
    *point = CPoint{p.x(), p.y()};
    return TRUE;
}

// Walks up from the focused widget to the first widget that has a CWnd, so a toolkit-internal
// child counts as its window.
CWnd* CWnd::GetFocus() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (CWnd* wnd = platform::WndOf(w))
            return wnd;
    return nullptr;
}

void CWnd::ScreenToClient(CPoint* point) const {
    if (QWidget* w = WidgetOf(this)) {
        QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
        *point = CPoint{p.x(), p.y()};
    }
}

void CWnd::SetFontOf(const CWnd& other) {
    QWidget* w = WidgetOf(this);
    QWidget* from = WidgetOf(&other);
    if (w && from)
        w->setFont(from->font());
}

// hwndFrom's map gets the first chance, with the reflect flag set; otherwise this window's map
// routes the record by the control's id, or by idFrom when hwndFrom is null.
LRESULT CWnd::SendNotify(NMHDR* hdr) {
    LRESULT result = 0;
    if (hdr->hwndFrom && hdr->hwndFrom->OnNotifyMsg(hdr, 0, true, &result))
        return result;
    UINT id = hdr->hwndFrom ? hdr->hwndFrom->GetDlgCtrlID() : static_cast<UINT>(hdr->idFrom);
    OnNotifyMsg(hdr, id, false, &result);
    return result;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// The default is moved out and cleared before it runs, so a second call in the same handler finds
// nothing to run.
void CWnd::Default() {
    std::function<void()> proc = std::move(Impl()->defaultProc);
    Impl()->defaultProc = nullptr;
    if (proc)
        proc();
}
