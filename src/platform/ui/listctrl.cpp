/*
 * CListCtrl finds the ListView widget attached to it and works on that widget's ListModel:
 * columns, rows and their texts, check boxes, states, geometry and scrolling. Each method first
 * looks up the widget through View, so before Create has attached one, each returns a neutral
 * value: -1, FALSE, 0 or an empty string. Inserting, deleting and clearing rows, removing columns
 * and the virtual-mode changes all run inside Quietly. When a text source is set, the list is
 * virtual: InsertItem, SetItemText and DeleteItem refuse it, and SetItemCountEx works only then.
 * CHeaderCtrl passes its calls on to its owning list.
 */
#include "platform/ui/listctrl.h"

#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

#include "platform/ui/listmodel_p.h"
#include "platform/ui/listview_p.h"
#include "platform/ui/qtwnd_p.h"

using platform::ListView;
using platform::ToQt;
using platform::WidgetOf;

namespace {
// Null when the window has no widget or its widget is not a ListView; every method below checks
// for this.
ListView* View(const CWnd* wnd) { return qobject_cast<ListView*>(WidgetOf(wnd)); }

// Runs a change of the rows without reporting the focus and selection moves it causes.
template <class F>
void Quietly(ListView* v, F f) {
    // The old flag is saved and put back rather than cleared, so a nested Quietly leaves the outer
    // one still quiet.
    bool was = v->m_quiet;
    v->m_quiet = true;
    f();
    v->m_quiet = was;
}
} // namespace

int CHeaderCtrl::GetItemCount() const { return m_list ? m_list->GetColumnCount() : 0; }

BOOL CHeaderCtrl::GetOrderArray(int* order, int count) const {
    return m_list ? m_list->GetColumnOrderArray(order, count) : FALSE;
}

// This back pointer lets the header answer from this list's column data.
CListCtrl::CListCtrl() { m_header.m_list = this; }

// Fails when the parent has no widget or this control already has one, so a control is created at
// most once.
BOOL CListCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    QWidget* host = WidgetOf(parent);
    if (!host || IsAttached())
        return FALSE;
    QWidget* w = platform::MakeListWidget(host);
    w->setProperty(platform::kIdProperty, id);
    w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    platform::Attach(this, w, true);
    if (style & WS_VISIBLE)
        w->show();
    return TRUE;
}

DWORD CListCtrl::GetExtendedStyle() const {
    ListView* v = View(this);
    return v ? v->m_exStyle : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD styles) {
    ListView* v = View(this);
    if (!v)
        return 0;
    DWORD old = v->m_exStyle;
    v->ApplyExtendedStyle(styles);
    return old;
}

// An out-of-range position is clamped: -5 becomes 0, and 9 in a 3-column list becomes 3, an
// append. The returned index is where the column went. A negative width, such as the default -1,
// gives 100 pixels.
int CListCtrl::InsertColumn(int column, const std::string& heading, int format, int width) {
    ListView* v = View(this);
    if (!v)
        return -1;
    column = std::clamp(column, 0, v->m_model->columnCount());
    v->m_model->InsertColumn(column, ToQt(heading), format);
    v->setColumnWidth(column, width >= 0 ? width : 100);
    return column;
}

BOOL CListCtrl::DeleteColumn(int column) {
    ListView* v = View(this);
    if (!v || column < 0 || column >= v->m_model->columnCount())
        return FALSE;
    Quietly(v, [&] { v->m_model->RemoveColumn(column); });
    return TRUE;
}

int CListCtrl::GetColumnCount() const {
    ListView* v = View(this);
    return v ? v->m_model->columnCount() : 0;
}

int CListCtrl::GetColumnWidth(int column) const {
    ListView* v = View(this);
    return v && column >= 0 && column < v->m_model->columnCount() ? v->columnWidth(column) : 0;
}

BOOL CListCtrl::SetColumnWidth(int column, int width) {
    ListView* v = View(this);
    if (!v || column < 0 || column >= v->m_model->columnCount())
        return FALSE;
    // Only the second of these two codes also counts the heading. Any other negative width becomes
    // 0 below.
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER)
        width = v->FittingWidth(column, width == LVSCW_AUTOSIZE_USEHEADER);
    v->setColumnWidth(column, std::max(width, 0));
    return TRUE;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() { return &m_header; }

// A count of -1 means the current column count; any other count that differs fails. If column 2
// has been dragged to the front of three columns, order becomes {2, 0, 1}.
BOOL CListCtrl::GetColumnOrderArray(int* order, int count) const {
    ListView* v = View(this);
    if (!v)
        return FALSE;
    int n = v->m_model->columnCount();
    if (count < 0)
        count = n;
    if (count != n)
        return FALSE;
    for (int pos = 0; pos < n; ++pos)
        order[pos] = v->horizontalHeader()->logicalIndex(pos);
    return TRUE;
}

// Each step moves column order[pos] from where it now sits to position pos. Positions before pos
// already hold their final columns, and this move does not shift them. This holds when order is a
// permutation of the columns.
BOOL CListCtrl::SetColumnOrderArray(int count, const int* order) {
    ListView* v = View(this);
    if (!v || count != v->m_model->columnCount())
        return FALSE;
    QHeaderView* h = v->horizontalHeader();
    for (int pos = 0; pos < count; ++pos)
        h->moveSection(h->visualIndex(order[pos]), pos);
    return TRUE;
}

// Refused in virtual mode. The position is clamped as in InsertColumn, and the new row holds only
// its first text.
int CListCtrl::InsertItem(int item, const std::string& text) {
    ListView* v = View(this);
    if (!v || v->m_model->m_source)
        return -1;
    item = std::clamp(item, 0, v->m_model->rowCount());
    Quietly(v, [&] { v->m_model->InsertRow(item, ToQt(text)); });
    return item;
}

// The max(1, …) lets column 0 take a text even before any column exists. SetText grows the row's
// texts as needed.
BOOL CListCtrl::SetItemText(int item, int subItem, const std::string& text) {
    ListView* v = View(this);
    if (!v || v->m_model->m_source || item < 0 || item >= v->m_model->rowCount() || subItem < 0 ||
        subItem >= std::max(1, v->m_model->columnCount()))
        return FALSE;
    v->m_model->SetText(item, subItem, ToQt(text));
    return TRUE;
}

// In virtual mode the text comes from the source. A column that a held row has no text for reads
// as empty.
std::string CListCtrl::GetItemText(int item, int subItem) const {
    ListView* v = View(this);
    if (!v || item < 0 || item >= v->m_model->rowCount())
        return std::string();
    return platform::FromQt(v->m_model->Text(item, subItem));
}

int CListCtrl::GetItemCount() const {
    ListView* v = View(this);
    return v ? v->m_model->rowCount() : 0;
}

BOOL CListCtrl::DeleteItem(int item) {
    ListView* v = View(this);
    if (!v || v->m_model->m_source || item < 0 || item >= v->m_model->rowCount())
        return FALSE;
    Quietly(v, [&] { v->m_model->RemoveRow(item); });
    return TRUE;
}

// Works in both modes: Clear also sets the virtual count to zero and keeps the source.
BOOL CListCtrl::DeleteAllItems() {
    ListView* v = View(this);
    if (!v)
        return FALSE;
    Quietly(v, [&] { v->m_model->Clear(); });
    return TRUE;
}

// Setting a source, or null to leave virtual mode, drops all held rows and resets the count to
// zero. Call it before SetItemCountEx.
void CListCtrl::SetTextSource(const CListTextSource* source) {
    if (ListView* v = View(this))
        Quietly(v, [&] { v->m_model->SetSource(source); });
}

BOOL CListCtrl::SetItemCountEx(int count) {
    ListView* v = View(this);
    if (!v || !v->m_model->m_source)
        return FALSE;
    Quietly(v, [&] { v->m_model->SetVirtualCount(count); });
    return TRUE;
}

BOOL CListCtrl::GetCheck(int item) const {
    ListView* v = View(this);
    return v && v->Checked(item);
}

BOOL CListCtrl::SetCheck(int item, BOOL check) {
    ListView* v = View(this);
    if (!v || item < 0 || item >= v->m_model->rowCount())
        return FALSE;
    v->SetChecked(item, check != FALSE);
    return TRUE;
}

// With mask LVIS_SELECTED the result is 2 when the row is selected and 0 when it is not.
UINT CListCtrl::GetItemState(int item, UINT mask) const {
    ListView* v = View(this);
    if (!v || item < 0 || item >= v->m_model->rowCount())
        return 0;
    return v->StateOf(item) & mask;
}

// The search starts after start, so -1 begins at row 0. Both flags together require both states.
// If rows 5 and 7 are selected, start -1 gives 5, start 5 gives 7 and start 7 gives -1; it does
// not wrap around.
int CListCtrl::GetNextItem(int start, int flags) const {
    ListView* v = View(this);
    if (!v)
        return -1;
    int count = v->m_model->rowCount();
    for (int row = start + 1; row < count; ++row) {
        UINT state = v->StateOf(row);
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED))
            continue;
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED))
            continue;
        return row;
    }
    return -1;
}

// LVIR_LABEL narrows the row to its first column, starting after the check area when check boxes
// are on. Other codes, or a list with no columns, give the bounds of the whole row.
BOOL CListCtrl::GetItemRect(int item, CRect* rect, UINT code) const {
    ListView* v = View(this);
    if (!v || !v->RowBounds(item, rect))
        return FALSE;
    if (code == LVIR_LABEL && v->m_model->columnCount() > 0) {
        int left = rect->left + v->ContentLeft(0);
        rect->left = left + ((v->m_exStyle & LVS_EX_CHECKBOXES) ? platform::kCheckAreaWidth : 0);
        rect->right = left + v->columnWidth(0);
    }
    return TRUE;
}

BOOL CListCtrl::EnsureVisible(int item, BOOL partialOk) {
    ListView* v = View(this);
    if (!v || item < 0 || item >= v->m_model->rowCount())
        return FALSE;
    // The layout is synced first so that the row positions reflect pending changes.
    v->SyncLayout();
    int y = v->rowViewportPosition(item), h = v->rowHeight(item);
    int height = v->viewport()->height();
    if (partialOk && y < height && y + h > 0)
        return TRUE;
    if (y >= 0 && y + h <= height)
        return TRUE;
    // The scroll value is taken as a row index. A row above the view becomes the top row. A row
    // below it becomes the bottom row: with a 200-pixel viewport and 20-pixel rows, item 30 gives
    // 30 - 10 + 1 = 21, which shows rows 21 to 30.
    QScrollBar* bar = v->verticalScrollBar();
    if (y < 0)
        bar->setValue(item);
    else
        bar->setValue(item - std::max(height / std::max(h, 1), 1) + 1);
    return TRUE;
}

int CListCtrl::GetTopIndex() const {
    ListView* v = View(this);
    // rowAt is -1 for an empty list, so the result becomes 0.
    return v ? std::max(v->rowAt(0), 0) : 0;
}

int CListCtrl::GetCountPerPage() const {
    ListView* v = View(this);
    // Whole rows only: a 205-pixel viewport with 20-pixel rows gives 10.
    return v ? v->viewport()->height() / std::max(v->RowHeight(), 1) : 0;
}

BOOL CListCtrl::Scroll(CSize size) {
    ListView* v = View(this);
    if (!v)
        return FALSE;
    v->SyncLayout();
    if (size.cx)
        v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value() + size.cx);
    // The pixel count is divided by the row height, truncating: 45 pixels with 20-pixel rows
    // scrolls 2 rows, and 15 pixels scrolls none.
    if (size.cy)
        v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() +
                                         size.cy / std::max(v->RowHeight(), 1));
    return TRUE;
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) const {
    ListView* v = View(this);
    // With no widget, the hit is reported as nowhere, on no item.
    if (!v) {
        info->flags = LVHT_NOWHERE;
        info->iItem = -1;
        return -1;
    }
    *info = v->HitTest(info->pt);
    return info->iItem;
}
