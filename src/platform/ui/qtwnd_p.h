// Inside the platform layer only: how a CWnd object sits on a Qt widget.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cassert>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/reslib.h"
#include "platform/ui/wnd.h"

class CBitmap;
class CBrush;
class QImage;
class QLineEdit;

class QTimerEvent;
class QKeyEvent;

namespace platform {

// A row, column or menu level that Qt and the program keep in an int, as an index into our own
// arrays: it is never negative there.
constexpr std::size_t AsIndex(int i) {
    assert(i >= 0);
    return static_cast<std::size_t>(i);
}

// Window timers of one CWnd; Qt's timer ids are mapped to the program's.
class TimerHost : public QObject {
public:
    explicit TimerHost(CWnd* owner) : m_owner(owner) {}
    ~TimerHost() override;
    void Start(UINT_PTR id, UINT elapse);
    bool Stop(UINT_PTR id);
    // The clock timers' due times, and firing one (see platform/ui/timers.h).
    void CollectDue(long long now, std::vector<std::pair<long long, UINT_PTR>>& due) const;
    bool FireIfDue(UINT_PTR id, long long now);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct ClockTimer {
        long long due, period;
    };
    CWnd* m_owner;
    std::map<int, UINT_PTR> m_timers;
    std::map<UINT_PTR, ClockTimer> m_clockTimers;
};

// Properties of the widgets: the CWnd that stands for it, the stand-in a template made for a
// control, and a control's id.
inline constexpr const char* kWndProperty = "qmxWnd";
inline constexpr const char* kStandInProperty = "qmxStandIn";
inline constexpr const char* kIdProperty = "controlId";
// Set while the widget runs a handler of the program's: destroying its window then waits.
inline constexpr const char* kBusyProperty = "qmxBusy";

struct WndImpl {
    CWnd* owner = nullptr;
    QPointer<QWidget> widget;
    bool ownsWidget = false;
    std::vector<std::unique_ptr<CWnd>> children; // stand-ins for template controls
    std::unique_ptr<TimerHost> timers;
    // The picture a plain child window shows and its contexts draw on; null for a window the
    // toolkit draws.
    CBitmap* backing = nullptr;
    // The window's own processing of the message being handled, run by CWnd::Default.
    std::function<void()> defaultProc;
};

// Runs a handler of the window's map with the default processing in place: the default runs
// when the handler asks (Default) or, when the map does not route the message, instead of it.
void RunWithDefault(CWnd* wnd, MsgKind kind, const std::function<void()>& handler,
                    std::function<void()> defaultProc);

// Key handling shared by the widgets the program's windows sit on: PreTranslateMessage of the
// window (and its parents) first, also before the frame's shortcuts, then the key-down's own
// processing and the character it produces (WM_CHAR through the map). keyDown runs the toolkit's
// handling of a key without a character, typeChar that of a character.
bool FilterShortcutOverride(QWidget* widget, QKeyEvent* event);
void HandleKeyPress(QWidget* widget, QKeyEvent* event, const std::function<void()>& keyDown,
                    const std::function<void(QKeyEvent*)>& typeChar);
void NoteMousePosition(const QPoint& global);
// The character a key-down produces (Enter, Escape, Backspace, Tab, printable text), or 0.
UINT KeyChar(const QKeyEvent* event);
// The VK_ code of a key event.
UINT KeyCode(const QKeyEvent* event);

// Attaches the object to the widget; the widget then answers GetDlgItem with it.
void Attach(CWnd* wnd, QWidget* widget, bool owns);
void Detach(CWnd* wnd);
QWidget* WidgetOf(const CWnd* wnd);
CWnd* WndOf(const QWidget* widget);

// The main window is the application's business: it tells the window layer through this hook.
using MainWindowHook = CWnd* (*)();
void SetMainWindowHook(MainWindowHook hook);
QWidget* MainWidget(); // the main frame's window, the parent of dialogs
// The folder the file dialogs last used for a kind of file ("pdf"), across runs; else the open
// document's folder; else empty. RememberFolderFor records the folder of a path chosen.
std::string FolderFor(const std::string& kind);
void RememberFolderFor(const std::string& kind, const std::string& path);

// The control with the id among the direct children of the widget.
QWidget* FindControl(const QWidget* host, UINT id);

// Builds the controls of a template into the host at the template's rectangles, each with a
// stand-in object owned by the host's CWnd. Returns the template's size in pixels.
QSize BuildControls(CWnd* host, QWidget* hostWidget, const DialogTemplate& dialog);
QFont TemplateFont(const DialogTemplate& dialog);
// The fonts of windows: Latin letters and signs from DejaVu Sans, which has them all; Chinese from
// the face asked for when the system has it, else from WenQuanYi Micro Hei. That font claims the
// degree sign U+2103 but draws it empty, so it never comes first.
QStringList UiFamilies(const QString& face);
void KeepDecimalPoint(); // LC_NUMERIC back to "C" once the application object exists
void UseUiFont();        // the application's font for menus, bars and lists

// The widgets behind CSpinButtonCtrl (bound to the edit before it), CComboBox and CListCtrl.
QWidget* MakeSpinWidget(QWidget* host, QLineEdit* buddy);
QWidget* MakeComboWidget(QWidget* host);
QWidget* MakeListWidget(QWidget* host);

// The brush of CWnd::OnCtlColor: a control painted with it keeps the toolkit's colours.
CBrush* DefaultBrush();

// Window messages (paint, mouse) of the widget reach the handlers of the window's map.
void RouteMessages(CWnd* wnd, QWidget* widget);
// A scroll bar control's request, delivered to OnHScroll of the window that holds it.
void SendHScroll(QWidget* bar, UINT code, int pos);
QWidget* MakeScrollBarWidget(QWidget* host);
// The centre of a part (a QStyle::SubControl) of a scroll bar; false when the part is empty.
bool ScrollBarPartCenter(QWidget* bar, int subControl, QPoint* center);

// A plain child window drawn by the program, and the picture it shows (null for other widgets).
QWidget* MakeDrawnWidget(QWidget* host);
CBitmap* DrawnBacking(QWidget* widget);
void FitDrawnBacking(QWidget* widget); // to the window's present size

// A control's notification, delivered as a command of the window that holds it.
void NotifyParent(QWidget* control, UINT code);
// A control's WM_NOTIFY to the window that holds it; the handler's result (0 without one).
LRESULT NotifyParent(QWidget* control, NMHDR* hdr);
// Sets a control's text; an edit reports EN_CHANGE for every set, as the user's typing would.
void SetControlText(QWidget* control, const QString& text);
QString ControlText(const QWidget* control);
// A static control shows '&' as the mnemonic mark; a label shows it literally.
QString StaticText(const std::string& text);

QString ToQt(const std::string& text);
std::string FromQt(const QString& text);
QImage ToQImage(const Image& image);

} // namespace platform
