/*
 * Implements the grid behaviour of the channel list. Rows map to channels through
 * m_bGroupExpanded: each group takes one header row, plus kChannelsPerGroup rows while expanded.
 * m_nCurColumn holds a display position, not a sub-item, so the code converts through
 * GetColumnOrderArray wherever it needs a sub-item. Clicks and keys move the current column and
 * send LVN_BEGINLABELEDIT to the parent, which builds the editor and places it with
 * PlaceCellEditor. Custom draw colours rows by channel and frames the current cell.
 */
#include "table/channel_list_ctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

BEGIN_MESSAGE_MAP(CChannelListCtrl, CListCtrl)
    ON_WM_LBUTTONDOWN()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CChannelListCtrl::OnCustomDraw)
END_MESSAGE_MAP()

CChannelListCtrl::CChannelListCtrl() = default;

CChannelListCtrl::~CChannelListCtrl() = default;

// Walks the groups, keeping r as the first row after group g and s as what to add to a row to get
// its channel. The expanded flags must be 0 or 1 because they multiply the row count. Example with
// 8 per group, group 0 collapsed and group 1 expanded: after g=0, r=1 and s=7, so row 1 is group
// 1's header. After g=1, r=10 and s=6, so row 2 gives channel 8.
void CChannelListCtrl::RowToChannel(int row, int* channel, int* group) const {
    int r = 0, s = 0;
    for (int g = 0; g < kMaxGroups; ++g) {
        *group = g;
        if (row == r) {
            *channel = -1;
            return;
        }
        r += 1 + kChannelsPerGroup * m_bGroupExpanded[g];
        s += m_bGroupExpanded[g] ? -1 : kChannelsPerGroup - 1;
        if (row < r) {
            *channel = row + s;
            return;
        }
    }
    *channel = -1; // past the last group: no channel
}

// channel+1 already counts the channel's own group header. Each earlier group adds its header and,
// when collapsed, takes away its hidden channels. Example, 8 per group with group 0 collapsed:
// channel 8 gives r=9, then 9-7=2, matching RowToChannel.
void CChannelListCtrl::ChannelToRow(int channel, int* row) const {
    int g = channel / kChannelsPerGroup;
    if (channel < 0 || g >= kMaxGroups || !m_bGroupExpanded[g]) {
        *row = -1;
        return;
    }
    int r = channel + 1;
    for (int j = 0; j < g; ++j)
        r += m_bGroupExpanded[j] ? 1 : 1 - kChannelsPerGroup;
    *row = r;
}

int CChannelListCtrl::ColumnOrderPosition(int subItem) {
    int count = GetHeaderCtrl()->GetItemCount();
    std::vector<int> order(static_cast<size_t>(std::max(count, 0)));
    if (count <= 0 || !GetColumnOrderArray(order.data(), count))
        return -1;
    for (int pos = 0; pos < count; ++pos)
        if (order[AsIndex(pos)] == subItem)
            return pos;
    return -1;
}

// The offset is measured from the list's unscrolled left edge. A position at or past the column
// count leaves both outputs 0.
void CChannelListCtrl::ColumnSpan(int position, int* offset, int* width) {
    int count = GetHeaderCtrl()->GetItemCount();
    std::vector<int> order(static_cast<size_t>(std::max(count, 0)));
    *offset = 0;
    *width = 0;
    if (count <= 0 || position >= count || !GetColumnOrderArray(order.data(), count))
        return;
    for (int pos = 0; pos < position; ++pos)
        *offset += GetColumnWidth(order[AsIndex(pos)]);
    *width = GetColumnWidth(order[AsIndex(position)]);
}

void CChannelListCtrl::EnsureColumnVisible(int column) {
    if (column < 0)
        return;
    int offset, width;
    ColumnSpan(column, &offset, &width);
    CRect bounds, client;
    // Row 0's left bound carries the horizontal scroll. With no rows, an empty rectangle lets the
    // offset stand as it is.
    if (!GetItemRect(0, &bounds, LVIR_BOUNDS))
        bounds = CRect();
    GetClientRect(&client);
    int x = bounds.left + offset;
    // Scrolling by x brings the column's left edge to the client's left edge.
    if (x < 0 || x + width > client.right)
        Scroll(CSize{x, 0});
}

bool CChannelListCtrl::PlaceCellEditor(CWnd* editor, int row, int column) {
    // The row is scrolled into view first, partly shown allowed, so the item rectangle read below
    // already reflects the scroll.
    if (!EnsureVisible(row, TRUE))
        return false;
    if (column < 0 || column >= GetHeaderCtrl()->GetItemCount())
        return false;
    int offset, width;
    ColumnSpan(column, &offset, &width);
    if (width < 5)
        return false;
    CRect bounds, client;
    GetItemRect(row, &bounds, LVIR_BOUNDS);
    GetClientRect(&client);
    int x = bounds.left + offset;
    if (x < 0 || x + width > client.right) {
        Scroll(CSize{x, 0});
        // After Scroll(x) the column starts at the client's left edge.
        x = 0;
    }
    // Example: a column at x=100 and 80 wide puts the editor from 104 to 181, capped at the
    // client's right edge.
    int left = x + 4;
    int right = std::min(left + width - 3, client.right);
    editor->MoveWindow(CRect(left, bounds.top, right, bounds.bottom));
    editor->Invalidate();
    editor->UpdateWindow();
    return true;
}

void CChannelListCtrl::SendBeginLabelEdit(int row, int subItem) {
    CWnd* parent = GetParent();
    if (!parent)
        return;
    std::string text = GetItemText(row, subItem);
    NMLVDISPINFO info;
    info.hdr.hwndFrom = this;
    info.hdr.idFrom = GetDlgCtrlID();
    info.hdr.code = LVN_BEGINLABELEDIT;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = row;
    info.item.iSubItem = subItem;
    info.item.pszText = text.data();
    info.item.cchTextMax = static_cast<int>(text.size());
    parent->SendNotify(&info.hdr); // the list does not look at the answer
}

void CChannelListCtrl::OnLButtonDown(UINT flags, CPoint point) {
    LVHITTESTINFO hit;
    hit.pt = point;
    SubItemHitTest(&hit);
    int oldColumn = m_nCurColumn;
    // The current column becomes the display position of the clicked sub-item, or -1 when the
    // click is outside every column.
    m_nCurColumn = ColumnOrderPosition(hit.iSubItem);
    EnsureColumnVisible(m_nCurColumn);
    // The focus is read before the base handler runs, because that handler moves the focus to the
    // clicked row; a first click on a row therefore only selects it.
    bool hadFocus = hit.iItem >= 0 && (GetItemState(hit.iItem, LVIS_FOCUSED) & LVIS_FOCUSED);
    CListCtrl::OnLButtonDown(flags, point);
    // The second click on the same column of the focused row edits; in column 0 only on the
    // label itself, never on the check box.
    if (hadFocus && m_nCurColumn != -1 && m_nCurColumn == oldColumn &&
        (hit.iSubItem != 0 || (hit.flags & LVHT_ONITEMLABEL)))
        SendBeginLabelEdit(hit.iItem, hit.iSubItem);
}

BOOL CChannelListCtrl::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && GetFocus() == this) {
        int count = GetHeaderCtrl()->GetItemCount();
        CRect focused;
        switch (msg->wParam) {
        case VK_LEFT:
            // Left from position 0 reaches -1, meaning no current column, for which
            // EnsureColumnVisible does nothing. Another press goes to -2, is put back to -1 and
            // ends there.
            if (--m_nCurColumn < -1) {
                m_nCurColumn = -1;
                return TRUE;
            }
            EnsureColumnVisible(m_nCurColumn);
            // The list is repainted only while a row has the focus, so the current-cell frame
            // follows the column.
            if (GetItemRect(GetNextItem(-1, LVNI_FOCUSED), &focused, LVIR_BOUNDS))
                Invalidate();
            return TRUE;
        case VK_RIGHT:
            if (++m_nCurColumn > count - 1) {
                m_nCurColumn = count - 1;
                return TRUE;
            }
            EnsureColumnVisible(m_nCurColumn);
            if (GetItemRect(GetNextItem(-1, LVNI_FOCUSED), &focused, LVIR_BOUNDS))
                Invalidate();
            return TRUE;
        case VK_F2: {
            int row = GetNextItem(-1, LVNI_FOCUSED);
            // F2 turns the display position into a sub-item through the order array before asking
            // the parent, then falls through to the base handler.
            if (row != -1 && m_nCurColumn != -1 && m_nCurColumn < count) {
                std::vector<int> order(static_cast<size_t>(count));
                if (GetColumnOrderArray(order.data(), count))
                    SendBeginLabelEdit(row, order[AsIndex(m_nCurColumn)]);
            }
            break;
        }
        default: break;
        }
    }
    return CListCtrl::PreTranslateMessage(msg);
}

void CChannelListCtrl::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // Taking the focus ends an edit in progress through the editor's focus loss.
    if (GetFocus() != this)
        SetFocus();
    CListCtrl::OnHScroll(code, pos, bar);
}

void CChannelListCtrl::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (GetFocus() != this)
        SetFocus();
    CListCtrl::OnVScroll(code, pos, bar);
}

COLORREF ContrastingText(COLORREF background) {
    // A tint of the colour itself is unreadable on yellow, green and cyan; black or white,
    // whichever stands out more, reads on every colour.
    return ContrastRatio(background, 0x000000) >= ContrastRatio(background, 0xFFFFFF) ? 0x000000
                                                                                      : 0xFFFFFF;
}

void CChannelListCtrl::RowColors(int row, COLORREF* text, COLORREF* back) const {
    int channel, group;
    RowToChannel(row, &channel, &group);
    // Header rows take the fixed header colours, unused channels grey, and used channels their own
    // colour with black or white text.
    if (channel < 0) {
        *text = kHeaderText;
        *back = kHeaderBack;
    } else if (!m_bChannelUsed[channel]) {
        *text = kUnusedText;
        *back = kUnusedBack;
    } else {
        *back = m_crChannel[channel];
        *text = ContrastingText(m_crChannel[channel]);
    }
}

void CChannelListCtrl::OnCustomDraw(NMHDR* hdr, LRESULT* result) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    int row = static_cast<int>(draw->nmcd.dwItemSpec);
    switch (draw->nmcd.dwDrawStage) {
    // Asking for item notifications here is what brings the per-row stages below.
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; return;
    case CDDS_ITEMPREPAINT:
        // The row's colours apply to the whole item; CDRF_NEWFONT makes the list take them.
        RowColors(row, &draw->clrText, &draw->clrTextBk);
        *result = CDRF_NOTIFYSUBITEMDRAW | CDRF_NEWFONT;
        return;
    case CDDS_SUBITEM | CDDS_ITEMPREPAINT:
        *result = CDRF_NOTIFYPOSTPAINT | CDRF_NOTIFYSUBITEMDRAW;
        return;
    case CDDS_SUBITEM | CDDS_ITEMPOSTPAINT: {
        // Colours for what is drawn next in the row.
        int channel, group;
        RowToChannel(row, &channel, &group);
        if (channel < 0) {
            draw->clrText = kHeaderText;
            draw->clrTextBk = kHeaderBack;
        } else if (draw->iSubItem >= 1) {
            draw->clrText = m_overLimit[channel] ? kAlarmText : 0x000000;
            draw->clrTextBk = m_overLimit[channel] ? kAlarmBack : 0xFFFFFF;
        } else {
            RowColors(row, &draw->clrText, &draw->clrTextBk);
        }
        LRESULT answer = CDRF_NEWFONT;
        // Only the name column shows the current-cell frame.
        if (draw->iSubItem == 1 && (draw->nmcd.uItemState & CDIS_FOCUS) && m_nCurColumn >= 0 &&
            m_nCurColumn < GetHeaderCtrl()->GetItemCount()) {
            std::vector<int> order(static_cast<size_t>(GetHeaderCtrl()->GetItemCount()));
            GetColumnOrderArray(order.data(), static_cast<int>(order.size()));
            if (order[AsIndex(m_nCurColumn)] == 1) {
                DrawCurrentCell(draw);
                // Skipping the default paint keeps the list from drawing the cell over the frame.
                answer |= CDRF_SKIPDEFAULT;
            }
        }
        *result = answer;
        return;
    }
    default: *result = (draw->nmcd.uItemState & CDIS_FOCUS) ? CDRF_NOTIFYITEMDRAW : 0; return;
    }
}

void CChannelListCtrl::DrawCurrentCell(NMLVCUSTOMDRAW* draw) {
    CListDC* dc = draw->nmcd.hdc;
    int row = static_cast<int>(draw->nmcd.dwItemSpec);
    CRect bounds;
    if (!dc || !GetItemRect(row, &bounds, LVIR_BOUNDS))
        return;
    // The cell's left and right edges are nmcd.rc shifted by the row's left bound; its height is
    // the row's.
    CRect cell(draw->nmcd.rc.left + bounds.left, bounds.top, draw->nmcd.rc.right + bounds.left,
               bounds.bottom);
    dc->FillSolidRect(cell, GetSysColor(COLOR_BTNFACE));
    // The text is inset by two space widths on each side and ends in an ellipsis when it does not
    // fit.
    int inset = 2 * dc->GetTextExtent(" ").cx;
    CRect text(cell.left + inset, cell.top, cell.right - inset, cell.bottom);
    dc->DrawText(GetItemText(row, draw->iSubItem), &text,
                 DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    // Shadow on the top left and light on the bottom right, in two nested rectangles, give a
    // sunken frame.
    dc->Draw3dRect(cell, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNFACE));
    CRect inner(cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1);
    dc->Draw3dRect(inner, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}
