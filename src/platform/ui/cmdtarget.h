// Command targets and their message maps: one static table per class, read from the most derived
// class towards its bases. Commands and control notifications are matched by id and notification
// code; update handlers decide whether a command's menu item or toolbar button is enabled.
#pragma once

#include <cstdint>
#include <string>

using BOOL = int;
using UINT = unsigned;
using UINT_PTR = std::uintptr_t;
using LONG = long;
using LRESULT = std::intptr_t;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Notification codes of control commands. A menu or toolbar command arrives with code 0, the
// same as a button click.
constexpr UINT CN_COMMAND = 0;
constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_CLOSEUP = 8;
constexpr UINT EN_CHANGE = 0x300;

class CWnd;

// The header of a control's notification record; the receiver routes it by the window in
// hwndFrom, whose control id names the notifying control.
struct NMHDR {
    CWnd* hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// Notification codes of common controls (negative numbers, as unsigned).
constexpr UINT NM_CLICK = 0u - 2u;
constexpr UINT NM_DBLCLK = 0u - 3u;
constexpr UINT NM_CUSTOMDRAW = 0u - 12u;

class CObject {
public:
    virtual ~CObject() = default;
};

// Dynamic creation: the document template makes documents, frames and views from these.
struct CRuntimeClass {
    const char* m_lpszClassName;
    CObject* (*m_pfnCreateObject)();
    CObject* CreateObject() const { return m_pfnCreateObject(); }
};

#define DECLARE_DYNCREATE(theClass)                                                                \
public:                                                                                            \
    static const CRuntimeClass class##theClass;                                                    \
    static CObject* CreateObject();

#define IMPLEMENT_DYNCREATE(theClass, baseClass)                                                   \
    CObject* theClass::CreateObject() { return new theClass; }                                     \
    const CRuntimeClass theClass::class##theClass { #theClass, &theClass::CreateObject };

#define RUNTIME_CLASS(theClass) (&theClass::class##theClass)

class CCmdTarget;
class CCmdUI;

namespace platform {

enum class MsgKind : unsigned char {
    End,
    Command,       // command or control notification: id and code
    UpdateCommand, // update handler of a command id
    Create,        // window creation: virtual OnCreate
    Timer,         // window timer: virtual OnTimer
    Notify,        // a child's WM_NOTIFY: id of the notifying window and code
    NotifyReflect, // a notification of this window reflected back to it by its parent: code
    Char,          // WM_CHAR: virtual OnChar
    KillFocus,     // focus loss: virtual OnKillFocus
    LButtonDown,   // left button down: virtual OnLButtonDown
    HScroll,       // horizontal scrolling: virtual OnHScroll
    VScroll,       // vertical scrolling: virtual OnVScroll
    Paint,         // the window needs painting: virtual OnPaint
    MouseMove,     // virtual OnMouseMove
    KeyDown,       // virtual OnKeyDown
    MouseWheel,    // virtual OnMouseWheel
    CtlColor,      // a control asks for its background brush: virtual OnCtlColor
    Size,          // the window's size changed: virtual OnSize
    GetMinMaxInfo, // the smallest size the window takes: virtual OnGetMinMaxInfo
};

using CommandHandler = void (CCmdTarget::*)();
using UpdateHandler = void (CCmdTarget::*)(CCmdUI*);
using NotifyHandler = void (CCmdTarget::*)(NMHDR*, LRESULT*);

struct MessageMapEntry {
    MsgKind kind;
    UINT code;
    UINT id;
    CommandHandler command;
    UpdateHandler update;
    NotifyHandler notify = nullptr;
};

struct MessageMap {
    const MessageMap* (*base)();
    const MessageMapEntry* entries;
};

} // namespace platform

#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const platform::MessageMap* GetThisMessageMap();                                        \
    const platform::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const platform::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }    \
    const platform::MessageMap* theClass::GetThisMessageMap() {                                    \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const platform::MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                                          \
    { platform::MsgKind::End, 0, 0, nullptr, nullptr }                                             \
    }                                                                                              \
    ;                                                                                              \
    static const platform::MessageMap map{&TheBaseClass::GetThisMessageMap, entries};              \
    return &map;                                                                                   \
    }

#define QMX_COMMAND_ENTRY(code, id, fn)                                                            \
    {platform::MsgKind::Command, code, id,                                                         \
     static_cast<platform::CommandHandler>(static_cast<void (ThisClass::*)()>(fn)), nullptr},
#define ON_COMMAND(id, fn) QMX_COMMAND_ENTRY(CN_COMMAND, id, fn)
#define ON_BN_CLICKED(id, fn) QMX_COMMAND_ENTRY(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) QMX_COMMAND_ENTRY(EN_CHANGE, id, fn)
#define ON_CBN_SELCHANGE(id, fn) QMX_COMMAND_ENTRY(CBN_SELCHANGE, id, fn)
#define ON_CBN_CLOSEUP(id, fn) QMX_COMMAND_ENTRY(CBN_CLOSEUP, id, fn)
#define ON_UPDATE_COMMAND_UI(id, fn)                                                               \
    {platform::MsgKind::UpdateCommand, 0, id, nullptr,                                             \
     static_cast<platform::UpdateHandler>(static_cast<void (ThisClass::*)(CCmdUI*)>(fn))},
#define ON_WM_CREATE() {platform::MsgKind::Create, 0, 0, nullptr, nullptr},
#define ON_WM_TIMER() {platform::MsgKind::Timer, 0, 0, nullptr, nullptr},
#define ON_NOTIFY(code, id, fn)                                                                    \
    {platform::MsgKind::Notify,                                                                    \
     code,                                                                                         \
     id,                                                                                           \
     nullptr,                                                                                      \
     nullptr,                                                                                      \
     static_cast<platform::NotifyHandler>(                                                         \
         static_cast<void (ThisClass::*)(NMHDR*, LRESULT*)>(fn))},
#define ON_NOTIFY_REFLECT(code, fn)                                                                \
    {platform::MsgKind::NotifyReflect,                                                             \
     code,                                                                                         \
     0,                                                                                            \
     nullptr,                                                                                      \
     nullptr,                                                                                      \
     static_cast<platform::NotifyHandler>(                                                         \
         static_cast<void (ThisClass::*)(NMHDR*, LRESULT*)>(fn))},
#define ON_WM_CHAR() {platform::MsgKind::Char, 0, 0, nullptr, nullptr},
#define ON_WM_KILLFOCUS() {platform::MsgKind::KillFocus, 0, 0, nullptr, nullptr},
#define ON_WM_LBUTTONDOWN() {platform::MsgKind::LButtonDown, 0, 0, nullptr, nullptr},
#define ON_WM_HSCROLL() {platform::MsgKind::HScroll, 0, 0, nullptr, nullptr},
#define ON_WM_VSCROLL() {platform::MsgKind::VScroll, 0, 0, nullptr, nullptr},
#define ON_WM_PAINT() {platform::MsgKind::Paint, 0, 0, nullptr, nullptr},
#define ON_WM_MOUSEMOVE() {platform::MsgKind::MouseMove, 0, 0, nullptr, nullptr},
#define ON_WM_KEYDOWN() {platform::MsgKind::KeyDown, 0, 0, nullptr, nullptr},
#define ON_WM_MOUSEWHEEL() {platform::MsgKind::MouseWheel, 0, 0, nullptr, nullptr},
#define ON_WM_CTLCOLOR() {platform::MsgKind::CtlColor, 0, 0, nullptr, nullptr},
#define ON_WM_SIZE() {platform::MsgKind::Size, 0, 0, nullptr, nullptr},
#define ON_WM_GETMINMAXINFO() {platform::MsgKind::GetMinMaxInfo, 0, 0, nullptr, nullptr},

class CCmdTarget : public CObject {
public:
    // Executes the command (update null), or runs its update handler (update set). True when a
    // handler was found. Routing classes override this to pass on what they do not handle.
    virtual BOOL OnCmdMsg(UINT id, UINT code, CCmdUI* update);
    // True when a command handler for the id exists along the route; nothing runs.
    virtual BOOL HasCommandHandler(UINT id) const;
    // Runs the handler of a child's notification (reflect false: by the id and code) or of one
    // of this window's own notifications reflected back (reflect true: by the code). True when a
    // handler ran; it wrote *result.
    BOOL OnNotifyMsg(const NMHDR* hdr, UINT id, bool reflect, LRESULT* result);
    bool HandlesMessage(platform::MsgKind kind) const;

protected:
    static const platform::MessageMap* GetThisMessageMap();
    virtual const platform::MessageMap* GetMessageMap() const;

    // This class's own table only, no routing.
    BOOL DispatchOwn(UINT id, UINT code, CCmdUI* update);
    BOOL HasOwnCommand(UINT id) const;
};

// The state of one menu item or toolbar button while update handlers run.
class CCmdUI {
public:
    UINT m_nID = 0;
    BOOL m_bEnableChanged = FALSE;

    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL on = TRUE);
    // A check mark beside the item (1) or none (0).
    virtual void SetCheck(int check = 1);

    // Runs the update handler along the target's route; without one, the item is enabled exactly
    // when some command handler exists.
    void DoUpdate(CCmdTarget* target);

protected:
    virtual void Apply(bool enabled) = 0;
    virtual void ApplyCheck(bool /*checked*/) {}
};

// Shows the wait cursor while it lives.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();

private:
    bool m_active = true;
};

// The id of the command whose handler is running (a handler bound to several ids tells them
// apart by it); 0 outside a handler.
UINT AfxGetCurrentCommandId();
