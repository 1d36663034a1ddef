/*
 * Implements the in-place cell editor. OnCreate copies the list's font and the initial text,
 * selects it all and sizes the window. Return, Escape, Delete and Control chords skip the frame's
 * shortcuts and go straight to the edit. OnChar turns Escape and Return into a focus move to the
 * list, and the OnKillFocus that follows sends LVN_ENDLABELEDIT to the list's parent, with a null
 * text when the edit was cancelled.
 */
#include "table/cell_edit.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CCellEdit, CEdit)
    ON_WM_KILLFOCUS()
    ON_WM_CHAR()
    ON_WM_CREATE()
END_MESSAGE_MAP()

CCellEdit::CCellEdit(int row, int column, const std::string& initText)
    : m_nRow(row), m_nColumn(column), m_strInitText(initText) {}

CCellEdit::~CCellEdit() = default;

int CCellEdit::OnCreate(LPCREATESTRUCT cs) {
    if (CEdit::OnCreate(cs) == -1)
        return -1;
    if (CWnd* list = GetParent())
        SetFontOf(*list);
    SetWindowText(m_strInitText);
    SetFocus();
    FitToText();
    SetSel(0, -1);
    ScrollCaret();
    return 0;
}

BOOL CCellEdit::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        UINT key = msg->wParam;
        if (key == VK_RETURN || key == VK_ESCAPE || key == VK_DELETE ||
            GetKeyState(VK_CONTROL) != 0) {
            // Past the frame's shortcuts straight to the editor; a multi-line edit gets only
            // the character of Escape.
            TranslateMessage(msg);
            if (!(key == VK_ESCAPE && IsMultiLine()))
                DispatchMessage(msg);
            return TRUE;
        }
    }
    return CEdit::PreTranslateMessage(msg);
}

void CCellEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (ch == VK_ESCAPE) {
        // Cancelled is set before the focus moves, because OnKillFocus reads it during that
        // SetFocus call.
        m_bCancelled = 1;
        if (CWnd* list = GetParent())
            list->SetFocus(); // the focus loss ends the edit
        return;
    }
    // Return commits instead of reaching CEdit, so the multi-line edit never inserts a line break
    // from the key.
    if (ch == VK_RETURN) {
        if (CWnd* list = GetParent())
            list->SetFocus();
        return;
    }
    CEdit::OnChar(ch, repeat, flags);
    FitToText();
}

void CCellEdit::OnKillFocus(CWnd* newWnd) {
    CEdit::OnKillFocus(newWnd);
    CWnd* list = GetParent();
    CWnd* receiver = list ? list->GetParent() : nullptr;
    if (!receiver)
        return;
    std::string text = GetWindowText();
    NMLVDISPINFO info;
    info.hdr.hwndFrom = list;
    info.hdr.idFrom = GetDlgCtrlID();
    info.hdr.code = LVN_ENDLABELEDIT;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = m_nRow;
    info.item.iSubItem = m_nColumn;
    // A null pszText with zero length tells the receiver the edit was cancelled, as opposed to
    // emptied; text lives until SendNotify returns.
    info.item.pszText = m_bCancelled ? nullptr : text.data();
    info.item.cchTextMax = m_bCancelled ? 0 : static_cast<int>(text.size());
    // The receiver deletes this editor; nothing of it is touched afterwards.
    receiver->SendNotify(&info.hdr);
}

void CCellEdit::FitToText() {
    CWnd* list = GetParent();
    if (!list)
        return;
    CRect r, p;
    GetWindowRect(&r); // in the list's client coordinates
    list->GetClientRect(&p);
    CListDC dc(*list);
    std::string text = GetWindowText();
    const UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
    // The text is measured twice, wrapped at the current width and wrapped out to the list's right
    // edge. The narrow result is used only when strictly shorter, so a tie picks the wide one.
    CRect narrow(0, 0, r.Width(), 0);
    dc.DrawText(text, &narrow, format);
    CRect wide(r.left, 0, p.right, 0);
    dc.DrawText(text, &wide, format);
    const CRect& fit = narrow.Height() < wide.Height() ? narrow : wide;
    CSize need{fit.Width() + 5, fit.Height() + 5};
    bool widened = false;
    // The window only grows, never shrinks, and stays 2 pixels inside the list's right and bottom
    // edges.
    if (need.cx > r.Width()) {
        r.right = std::min(r.left + need.cx, p.right - 2);
        widened = true;
    }
    if (need.cy > r.Height()) {
        if (r.top + need.cy < p.bottom - 2) {
            r.bottom = r.top + need.cy;
        } else {
            r.bottom = p.bottom - 2;
            // When the needed height passes the list's bottom, the edit is capped there and
            // scrolls vertically instead.
            ShowScrollBar(SB_VERT, TRUE);
        }
        MoveWindow(r);
    } else if (widened) {
        MoveWindow(r);
    }
}
