// The base window and the data exchange between a window's members and its controls. A CWnd
// object is attached to a window of the toolkit behind the platform layer; the program sees only
// ids, texts, rectangles and states.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/cmdtarget.h"

struct CPoint {
    int x = 0, y = 0;
};

struct CSize {
    int cx = 0, cy = 0;
};

struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    CRect() = default;
    CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CRect&) const = default;
};

// Creation parameters a window may adjust before it is created.
struct CREATESTRUCT {
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned style = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// OnSize's type of a plain resize.
constexpr UINT SIZE_RESTORED = 0;
struct MINMAXINFO {
    CPoint ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;

// Keyboard messages as PreTranslateMessage sees them.
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21; // Page Up
constexpr UINT VK_NEXT = 0x22;  // Page Down
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F2 = 0x71;

// A key message on its way to a window. TranslateMessage makes the character a key-down
// produces; DispatchMessage gives the key-down to the window's own processing.
struct MSG {
    CWnd* hwnd = nullptr;
    UINT message = 0;
    UINT wParam = 0;              // virtual key (WM_KEYDOWN) or character (WM_CHAR)
    const void* native = nullptr; // the toolkit's event, for the layer only
};
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// High bit set while the key is down; known for VK_CONTROL (from the key being handled).
short GetKeyState(int virtualKey);
// Where the pointer was at the last mouse message the windows received, in screen coordinates.
BOOL GetCursorPos(CPoint* point);

// Child window styles used when the program creates controls itself.
constexpr unsigned WS_CHILD = 0x40000000;
constexpr unsigned WS_VISIBLE = 0x10000000;
constexpr unsigned WS_BORDER = 0x00800000;
constexpr unsigned WS_VSCROLL = 0x00200000;
constexpr unsigned ES_MULTILINE = 0x0004;
constexpr unsigned ES_AUTOVSCROLL = 0x0040;
// Key flags of mouse messages.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;
constexpr short WHEEL_DELTA = 120; // one notch of the mouse wheel

// Request codes of a horizontal scroll bar (WM_HSCROLL).
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;

// Kinds of control that ask their parent for colours (WM_CTLCOLOR).
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2; // width of a vertical scroll bar
constexpr int SM_CXEDGE = 45;   // width of a sunken window border
int GetSystemMetrics(int index);

class CFrameWnd;
class CDataExchange;
class CScrollBar;
class CDC;
class CBrush;
using HBRUSH = CBrush*;

namespace platform {
struct WndImpl;
class TimerHost;
class MessageRouter;
} // namespace platform

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    bool IsAttached() const;
    UINT GetDlgCtrlID() const;
    CWnd* GetParent() const;
    CWnd* GetDlgItem(UINT id) const;
    CFrameWnd* GetParentFrame() const;
    // The frame this window is, if it is one: the frame answers with itself.
    virtual CFrameWnd* AsFrameWnd() { return nullptr; }

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void GetWindowText(std::string& text) const { text = GetWindowText(); }
    void SetDlgItemText(UINT id, const std::string& text);
    std::string GetDlgItemText(UINT id) const;
    // The control's text as a decimal number: blanks before it, a minus sign when isSigned, then
    // only digits. Anything else, or a value out of range, gives 0 with *translated FALSE.
    UINT GetDlgItemInt(UINT id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;

    BOOL ShowWindow(int cmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const CRect& rect, BOOL repaint = TRUE);
    void GetClientRect(CRect* rect) const;
    void GetWindowRect(CRect* rect) const; // in the parent's coordinates for a child
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    void SetFocus();
    static CWnd* GetFocus();
    BOOL DestroyWindow();
    void ScreenToClient(CPoint* point) const;
    // The font of another window, as WM_SETFONT with its WM_GETFONT would give it.
    void SetFontOf(const CWnd& other);

    // Sends a notification record to this window (WM_NOTIFY): the window in hwndFrom gets it
    // back first when its map reflects the code, else this window's map routes it by the id of
    // hwndFrom. Returns the handler's result, 0 when none ran.
    LRESULT SendNotify(NMHDR* hdr);

    // Key messages before they reach their window (and before the frame's shortcuts); TRUE
    // when the message was dealt with.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Handlers of the window messages a map may route to them. Controls run their own
    // processing of the message in flight when the handler calls Default (or their base
    // class's handler).
    virtual void OnChar(UINT, UINT, UINT) { Default(); }
    virtual void OnKillFocus(CWnd*) { Default(); }
    virtual void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
    // The window's own processing of the message being handled; runs at most once.
    void Default();

    // A context of the window outside painting (a CClientDC), released with ReleaseDC.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);

    // Window timers: OnTimer(id) runs every elapse milliseconds until KillTimer.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // Makes this object the one that stands for the parent's control with the id.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    // Moves values between the members and the controls: toward the members when save is TRUE.
    BOOL UpdateData(BOOL save = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);

    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual int OnCreate(LPCREATESTRUCT cs);
    virtual void OnTimer(UINT_PTR id);
    // Window messages; each arrives only when the class's map has its ON_WM_ entry.
    // The default paint validates the window and draws nothing.
    virtual void OnPaint() {}
    // flags: MK_ key flags; point: client coordinates of this window.
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    // A key pressed while this window, or a plain child window of it, has the focus; key: the
    // VK_ code; repeat: 1; flags: bit 30 set for an auto-repeat.
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    // The wheel turned over this window; delta: multiples of WHEEL_DELTA, positive away from
    // the user; point: screen coordinates. TRUE when the handler used it.
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    // A request of a horizontal scroll bar control of this window; pos is the thumb position
    // of SB_THUMBTRACK and SB_THUMBPOSITION.
    virtual void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    // The brush a control paints its background with; the default brush leaves it as it is.
    virtual HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);
    // The window's new client size (type SIZE_RESTORED).
    virtual void OnSize(UINT type, int cx, int cy);
    // Asked once, when the window is made: ptMinTrackSize is the smallest size it takes
    // (0: no limit).
    virtual void OnGetMinMaxInfo(MINMAXINFO* info);

    platform::WndImpl* Impl() const { return m_impl.get(); }

protected:
    // Runs OnCreate when this class's map routes window creation to it.
    int SendCreate(CREATESTRUCT& cs);

private:
    friend class platform::TimerHost;     // delivers timers to windows whose map takes them
    friend class platform::MessageRouter; // delivers the other window messages alike
    std::unique_ptr<platform::WndImpl> m_impl;
};

// One run of a window's DoDataExchange: which way values go, and whether one was refused.
class CDataExchange {
public:
    CDataExchange(CWnd* window, BOOL saveAndValidate)
        : m_pDlgWnd(window), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    BOOL m_bFailed = FALSE;   // a value could not be read; the exchange stops being trusted
    UINT m_idLastControl = 0; // the control last exchanged: where a range check puts the focus
};

void DDX_Control(CDataExchange* dx, UINT id, CWnd& control);
void DDX_Text(CDataExchange* dx, UINT id, std::string& value);
void DDX_Text(CDataExchange* dx, UINT id, int& value);
void DDX_Text(CDataExchange* dx, UINT id, float& value); // shown with 6 significant digits
void DDX_Check(CDataExchange* dx, UINT id, int& value);
void DDX_CBIndex(CDataExchange* dx, UINT id, int& index);

// Range checks after the DDX_Text of a value, when saving: a value outside min..max (or not
// finite) is refused with the given message, else the framework's message naming the range, and
// the focus goes back to that edit.
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max,
                   const std::string& message = std::string());
void DDV_MinMaxFloat(CDataExchange* dx, float value, float min, float max,
                     const std::string& message = std::string());
