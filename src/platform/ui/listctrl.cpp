#include "platform/ui/listctrl.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>

#include "platform/ui/qtwnd_p.h"

QWidget* platform::MakeListWidget(QWidget* host) {
    auto* list = new QTreeWidget(host);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setColumnCount(0);
    list->setAlternatingRowColors(false);
    return list;
}

using platform::ToQt;
using platform::WidgetOf;

namespace {
template <class T>
T* As(const CWnd* wnd) {
    return qobject_cast<T*>(WidgetOf(wnd));
}
} // namespace

int CListCtrl::InsertColumn(int column, const std::string& heading, int format, int width) {
    auto* t = As<QTreeWidget>(this);
    if (!t)
        return -1;
    int count = t->columnCount();
    column = std::clamp(column, 0, count);
    QTreeWidgetItem* header = t->headerItem();
    t->setColumnCount(count + 1);
    for (int i = count; i > column; --i)
        header->setText(i, header->text(i - 1));
    header->setText(column, ToQt(heading));
    Qt::Alignment align = format == LVCFMT_RIGHT    ? Qt::AlignRight
                          : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                    : Qt::AlignLeft;
    header->setTextAlignment(column, align | Qt::AlignVCenter);
    if (width >= 0)
        t->setColumnWidth(column, width);
    return column;
}

int CListCtrl::GetColumnCount() const {
    auto* t = As<QTreeWidget>(this);
    return t ? t->columnCount() : 0;
}

int CListCtrl::InsertItem(int item, const std::string& text) {
    auto* t = As<QTreeWidget>(this);
    if (!t)
        return -1;
    item = std::clamp(item, 0, t->topLevelItemCount());
    auto* row = new QTreeWidgetItem;
    row->setText(0, ToQt(text));
    t->insertTopLevelItem(item, row);
    return item;
}

BOOL CListCtrl::SetItemText(int item, int subItem, const std::string& text) {
    auto* t = As<QTreeWidget>(this);
    QTreeWidgetItem* row = t ? t->topLevelItem(item) : nullptr;
    if (!row || subItem < 0 || subItem >= std::max(1, t->columnCount()))
        return FALSE;
    row->setText(subItem, ToQt(text));
    return TRUE;
}

std::string CListCtrl::GetItemText(int item, int subItem) const {
    auto* t = As<QTreeWidget>(this);
    QTreeWidgetItem* row = t ? t->topLevelItem(item) : nullptr;
    return row ? platform::FromQt(row->text(subItem)) : std::string();
}

int CListCtrl::GetItemCount() const {
    auto* t = As<QTreeWidget>(this);
    return t ? t->topLevelItemCount() : 0;
}

BOOL CListCtrl::DeleteItem(int item) {
    auto* t = As<QTreeWidget>(this);
    QTreeWidgetItem* row = t ? t->takeTopLevelItem(item) : nullptr;
    delete row;
    return row != nullptr;
}

BOOL CListCtrl::DeleteAllItems() {
    auto* t = As<QTreeWidget>(this);
    if (!t)
        return FALSE;
    t->clear();
    return TRUE;
}

BOOL CListCtrl::EnsureVisible(int item, BOOL) {
    auto* t = As<QTreeWidget>(this);
    QTreeWidgetItem* row = t ? t->topLevelItem(item) : nullptr;
    if (row)
        t->scrollToItem(row);
    return row != nullptr;
}
