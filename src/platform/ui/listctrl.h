// The report-style list control: columns under a header, rows of texts with check boxes and
// states, hit tests, scrolling, notifications to the parent and custom drawing. A list either
// holds its texts, or (virtual) only knows its row count and asks a text source for the cells
// it shows.
#pragma once

#include <string>

#include "platform/ui/customdraw.h"
#include "platform/ui/wnd.h"

constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;

constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

// Extended styles.
constexpr DWORD LVS_EX_GRIDLINES = 0x01;
constexpr DWORD LVS_EX_CHECKBOXES = 0x04;
constexpr DWORD LVS_EX_TRACKSELECT = 0x08;
constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x10;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;

// Item states.
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000; // check box: 1 << 12 clear, 2 << 12 checked

constexpr int LVNI_ALL = 0x0;
constexpr int LVNI_FOCUSED = 0x1;
constexpr int LVNI_SELECTED = 0x2;

constexpr UINT LVIR_BOUNDS = 0;
constexpr UINT LVIR_LABEL = 2;

// Hit-test flags.
constexpr UINT LVHT_NOWHERE = 0x01;
constexpr UINT LVHT_ONITEMICON = 0x02;
constexpr UINT LVHT_ONITEMLABEL = 0x04;
constexpr UINT LVHT_ONITEMSTATEICON = 0x08;
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;

constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_STATE = 0x0008;

// Notification codes of lists.
constexpr UINT LVN_FIRST = 0u - 100u;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_BEGINLABELEDIT = LVN_FIRST - 5;
constexpr UINT LVN_ENDLABELEDIT = LVN_FIRST - 6;

struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
};

// LVN_BEGINLABELEDIT, LVN_ENDLABELEDIT.
struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};

// LVN_ITEMCHANGED.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    CPoint ptAction;
};

// NM_CLICK, NM_DBLCLK.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    CPoint ptAction;
    UINT uKeyFlags = 0;
};

struct LVHITTESTINFO {
    CPoint pt; // client coordinates
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};

// The texts of a virtual list, asked for cell by cell as rows come into view.
class CListTextSource {
public:
    virtual ~CListTextSource() = default;
    virtual void GetCellText(int row, int column, std::string& text) const = 0;
};

class CListCtrl;

// The list's header: its columns and their display order.
class CHeaderCtrl {
public:
    int GetItemCount() const;
    BOOL GetOrderArray(int* order, int count) const; // order[position] = column

private:
    friend class CListCtrl;
    const CListCtrl* m_list = nullptr;
};

// Requests of a list's own scroll bars (OnVScroll; OnHScroll has the same numbers).
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGEDOWN = 3;

class CListCtrl : public CWnd {
public:
    CListCtrl();

    // The list's own processing of a button-down and of its scroll bars: what runs when a
    // derived list's handler calls these.
    void OnLButtonDown(UINT, CPoint) override { Default(); }
    void OnHScroll(UINT, UINT, CScrollBar*) override { Default(); }
    void OnVScroll(UINT, UINT, CScrollBar*) override { Default(); }

    // A child list of the parent, at the rectangle (the parent's client coordinates).
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);

    // Extended styles: Set replaces them all and returns the old ones.
    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD styles);

    int InsertColumn(int column, const std::string& heading, int format = LVCFMT_LEFT,
                     int width = -1);
    BOOL DeleteColumn(int column);
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    // A width in pixels, or LVSCW_AUTOSIZE (the widest text of the column) or
    // LVSCW_AUTOSIZE_USEHEADER (that or the heading, whichever is wider). A list in virtual mode
    // holds no texts: its columns fit their headings only.
    BOOL SetColumnWidth(int column, int width);
    CHeaderCtrl* GetHeaderCtrl();
    BOOL GetColumnOrderArray(int* order, int count = -1) const;
    BOOL SetColumnOrderArray(int count, const int* order);

    int InsertItem(int item, const std::string& text);
    BOOL SetItemText(int item, int subItem, const std::string& text);
    std::string GetItemText(int item, int subItem) const;
    int GetItemCount() const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();

    // Virtual mode: the list has count rows and asks the source for their texts. Growing the
    // count appends rows; the texts of shown rows are asked again when they are drawn.
    void SetTextSource(const CListTextSource* source);
    BOOL SetItemCountEx(int count);

    BOOL GetCheck(int item) const;
    BOOL SetCheck(int item, BOOL check = TRUE);
    UINT GetItemState(int item, UINT mask) const;
    int GetNextItem(int start, int flags) const;

    // Rectangles and hit tests in client coordinates; the header is part of the client area.
    BOOL GetItemRect(int item, CRect* rect, UINT code) const;
    BOOL EnsureVisible(int item, BOOL partialOk);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    // Scrolls by pixels horizontally and by rows' worth of pixels vertically (LVM_SCROLL).
    BOOL Scroll(CSize size);
    int SubItemHitTest(LVHITTESTINFO* info) const;

private:
    friend class CHeaderCtrl;
    CHeaderCtrl m_header;
};
