// The controls of dialog templates: statics, buttons and check boxes, edits, combo boxes,
// scroll bars and up-down controls. A template builds them; the program reaches them by id.
#pragma once

#include <string>

#include "platform/ui/wnd.h"

class CStatic : public CWnd {};

class CButton : public CWnd {
public:
    int GetCheck() const; // 0 or 1
};

constexpr UINT SB_VERT = 1;

class CEdit : public CWnd {
public:
    void SetReadOnly(BOOL readOnly = TRUE);
    // A child edit of the parent at the rectangle; ES_MULTILINE makes a multi-line edit that
    // breaks lines at its width. Window creation (OnCreate) runs through the map.
    BOOL Create(unsigned style, const CRect& rect, CWnd* parent, UINT id);
    void SetSel(int start, int end, BOOL noScroll = FALSE); // end -1: to the end
    void ScrollCaret();                                     // EM_SCROLLCARET
    BOOL ShowScrollBar(UINT bar, BOOL show = TRUE);
    BOOL IsMultiLine() const;
};

class CComboBox : public CWnd {
public:
    int GetCurSel() const;    // -1 when nothing is selected
    int SetCurSel(int index); // -1 clears; returns -1 (CB_ERR) for an index out of range
};

class CScrollBar : public CWnd {
public:
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int* minPos, int* maxPos) const;
    int SetScrollPos(int pos, BOOL redraw = TRUE); // returns the previous position
    int GetScrollPos() const;
};

// Sent to the parent at every arrow press, before the position moves, also at an end of the
// range; a non-zero result keeps the spin and its buddy as they are.
constexpr UINT UDN_DELTAPOS = 0u - 722u;
struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;   // the position before the press
    int iDelta = 0; // +1 toward the upper end, -1 toward the lower
};

// An up-down control bound to a buddy edit that shows its position as a number.
class CSpinButtonCtrl : public CWnd {
public:
    void SetRange(int lower, int upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    int SetPos(int pos); // clamped into the range; sets the buddy's text; returns the old one
    int GetPos() const;  // the buddy's number when it holds one, else the last position
};
