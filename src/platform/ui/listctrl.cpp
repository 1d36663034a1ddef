#include "platform/ui/listctrl.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>
#include <map>
#include <vector>

#include "platform/ui/listview_p.h"
#include "platform/ui/qtwnd_p.h"

namespace platform {

using platform::FromQt;
using platform::ToQt;

namespace {

// More characters than any cell or heading can show: a longer text (a channel name of 70,000
// bytes) is cut to this before it is measured or drawn, which costs time by its length.
constexpr qsizetype kShownChars = 256;

QString Shown(const QString& text) {
    return text.size() > kShownChars ? text.left(kShownChars) + QChar(0x2026) : text;
}

} // namespace

// The rows and columns of one list; the texts are held whole, or asked of the text source.
class ListModel : public QAbstractTableModel {
public:
    struct Column {
        QString heading;
        int format = LVCFMT_LEFT;
    };
    struct Row {
        std::vector<QString> texts;
        bool checked = false;
    };

    bool IsVirtual() const { return m_source != nullptr; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        if (parent.isValid())
            return 0;
        return m_source ? m_virtualCount : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return Shown(Text(index.row(), index.column()));
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || section < 0 || section >= columnCount())
            return QVariant();
        if (role == Qt::DisplayRole)
            return Shown(m_columns[AsIndex(section)].heading);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Alignment(section) | Qt::AlignVCenter);
        return QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    QString Text(int row, int column) const {
        if (m_source) {
            m_buffer.clear();
            m_source->GetCellText(row, column, m_buffer);
            return QString::fromUtf8(m_buffer.data(), static_cast<qsizetype>(m_buffer.size()));
        }
        if (row < 0 || row >= static_cast<int>(m_rows.size()))
            return QString();
        const Row& r = m_rows[AsIndex(row)];
        return column >= 0 && column < static_cast<int>(r.texts.size()) ? r.texts[AsIndex(column)]
                                                                        : QString();
    }
    Qt::Alignment Alignment(int column) const {
        int format = column >= 0 && column < columnCount() ? m_columns[AsIndex(column)].format : 0;
        return format == LVCFMT_RIGHT    ? Qt::AlignRight
               : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                         : Qt::AlignLeft;
    }

    void InsertColumn(int column, const QString& heading, int format) {
        beginInsertColumns(QModelIndex(), column, column);
        m_columns.insert(m_columns.begin() + column, Column{heading, format});
        for (Row& r : m_rows)
            if (static_cast<int>(r.texts.size()) > column)
                r.texts.insert(r.texts.begin() + column, QString());
        endInsertColumns();
    }
    void RemoveColumn(int column) {
        beginRemoveColumns(QModelIndex(), column, column);
        m_columns.erase(m_columns.begin() + column);
        for (Row& r : m_rows)
            if (static_cast<int>(r.texts.size()) > column)
                r.texts.erase(r.texts.begin() + column);
        endRemoveColumns();
    }
    void InsertRow(int row, const QString& text) {
        beginInsertRows(QModelIndex(), row, row);
        Row r;
        r.texts.push_back(text);
        m_rows.insert(m_rows.begin() + row, std::move(r));
        endInsertRows();
    }
    void RemoveRow(int row) {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    void Clear() {
        beginResetModel();
        m_rows.clear();
        m_virtualCount = 0;
        endResetModel();
    }
    void SetText(int row, int column, const QString& text) {
        Row& r = m_rows[AsIndex(row)];
        if (static_cast<int>(r.texts.size()) <= column)
            r.texts.resize(AsIndex(column) + 1);
        r.texts[AsIndex(column)] = text;
        emit dataChanged(index(row, column), index(row, column));
    }
    void SetSource(const CListTextSource* source) {
        beginResetModel();
        m_source = source;
        m_virtualCount = 0;
        m_rows.clear();
        endResetModel();
    }
    void SetVirtualCount(int count) {
        count = std::max(count, 0);
        if (m_virtualCount == 0 && count > 0) {
            // A table filled at once: one reset is cheaper for the views than an insertion.
            beginResetModel();
            m_virtualCount = count;
            endResetModel();
        } else if (count > m_virtualCount) {
            beginInsertRows(QModelIndex(), m_virtualCount, count - 1);
            m_virtualCount = count;
            endInsertRows();
        } else if (count < m_virtualCount) {
            beginRemoveRows(QModelIndex(), count, m_virtualCount - 1);
            m_virtualCount = count;
            endRemoveRows();
        }
    }

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    const CListTextSource* m_source = nullptr;
    int m_virtualCount = 0;
    mutable std::string m_buffer;
};

namespace {

QColor ToColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

constexpr int kCheckArea = kCheckAreaWidth;
constexpr int kCheckSize = 13;
constexpr int kTextPadding = 6;

class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(ListView* view) : QStyledItemDelegate(view), m_view(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        m_view->PaintCell(painter, option.rect, index.row(), index.column());
    }

private:
    ListView* m_view;
};

} // namespace

ListView::ListView(QWidget* parent) : QTableView(parent), m_model(new ListModel) {
    m_model->setParent(this);
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));
    setFrameShape(QFrame::NoFrame); // client coordinates are the widget's
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(RowHeight());
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                if (before.isValid())
                    NotifyChanged(before.row(), StateOf(before.row()) | LVIS_FOCUSED,
                                  StateOf(before.row()));
                if (now.isValid())
                    NotifyChanged(now.row(), StateOf(now.row()) & ~LVIS_FOCUSED,
                                  StateOf(now.row()));
            });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { ScrollAction(true, action); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { ScrollAction(false, action); });
}

int ListView::RowHeight() const { return fontMetrics().height() + 4; }

int ListView::FocusRow() const {
    QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

UINT ListView::StateOf(int row) const {
    UINT state = 0;
    if (row == FocusRow())
        state |= LVIS_FOCUSED;
    if (selectionModel()->isRowSelected(row, QModelIndex()))
        state |= LVIS_SELECTED;
    if (m_exStyle & LVS_EX_CHECKBOXES)
        state |= (Checked(row) ? 2u : 1u) << 12;
    return state;
}

bool ListView::Checked(int row) const {
    return !m_model->m_source && row >= 0 && row < static_cast<int>(m_model->m_rows.size()) &&
           m_model->m_rows[AsIndex(row)].checked;
}

void ListView::SetChecked(int row, bool checked) {
    if (m_model->m_source || row < 0 || row >= static_cast<int>(m_model->m_rows.size()))
        return;
    UINT old = StateOf(row);
    m_model->m_rows[AsIndex(row)].checked = checked;
    viewport()->update(visualRect(m_model->index(row, 0)));
    if (old != StateOf(row))
        NotifyChanged(row, old, StateOf(row));
}

LRESULT ListView::Notify(NMHDR* hdr) {
    CWnd* owner = WndOf(this);
    if (!owner)
        return 0;
    hdr->hwndFrom = owner;
    hdr->idFrom = owner->GetDlgCtrlID();
    CWnd* parent = owner->GetParent();
    return parent ? parent->SendNotify(hdr) : owner->SendNotify(hdr);
}

void ListView::NotifyChanged(int row, UINT oldState, UINT newState) {
    if (m_quiet)
        return;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = row;
    nm.uOldState = oldState;
    nm.uNewState = newState;
    nm.uChanged = LVIF_STATE;
    Notify(&nm.hdr);
}

void ListView::ApplyExtendedStyle(DWORD styles) {
    m_exStyle = styles;
    setShowGrid(styles & LVS_EX_GRIDLINES);
    horizontalHeader()->setSectionsMovable(styles & LVS_EX_HEADERDRAGDROP);
    viewport()->update();
}

CPoint ListView::ToClient(const QPoint& viewportPoint) const {
    QPoint p = viewport()->mapTo(this, viewportPoint);
    return CPoint{p.x(), p.y()};
}

QPoint ListView::ToViewport(CPoint client) const {
    return viewport()->mapFrom(this, QPoint(client.x, client.y));
}

int ListView::ContentLeft(int column) const {
    // Columns before this one in display order; the header's own positions are scrolled.
    return horizontalHeader()->sectionPosition(column);
}

LVHITTESTINFO ListView::HitTest(CPoint client) const {
    LVHITTESTINFO info;
    info.pt = client;
    info.flags = LVHT_NOWHERE;
    QPoint p = ToViewport(client);
    if (p.y() < 0 || p.x() < 0 || p.y() >= viewport()->height() || p.x() >= viewport()->width())
        return info;
    int row = rowAt(p.y());
    int column = columnAt(p.x());
    if (row < 0 || column < 0)
        return info;
    info.iItem = row;
    info.iSubItem = column;
    int x = p.x() - columnViewportPosition(column);
    if (column == 0 && (m_exStyle & LVS_EX_CHECKBOXES) && x < kCheckArea)
        info.flags = LVHT_ONITEMSTATEICON;
    else
        info.flags = LVHT_ONITEMLABEL;
    return info;
}

void ListView::ClickDefault(const QPoint& viewportPoint, UINT code) {
    LVHITTESTINFO hit = HitTest(ToClient(viewportPoint));
    setFocus(Qt::MouseFocusReason);
    if (hit.iItem >= 0)
        selectionModel()->setCurrentIndex(m_model->index(hit.iItem, std::max(hit.iSubItem, 0)),
                                          QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
    else
        selectionModel()->clearSelection();
    NMITEMACTIVATE nm;
    nm.hdr.code = code;
    nm.iItem = hit.iItem;
    nm.iSubItem = hit.iSubItem;
    nm.ptAction = hit.pt;
    QPointer<ListView> guard(this);
    LRESULT result = Notify(&nm.hdr);
    // A handler that answers non-zero refuses the click: the check box stays as it is.
    if (guard && result == 0 && hit.iItem >= 0 && hit.flags == LVHT_ONITEMSTATEICON &&
        (m_exStyle & LVS_EX_CHECKBOXES))
        SetChecked(hit.iItem, !Checked(hit.iItem));
}

void ListView::mousePressEvent(QMouseEvent* e) {
    NoteMousePosition(e->globalPosition().toPoint());
    if (e->button() != Qt::LeftButton)
        return;
    CWnd* owner = WndOf(this);
    QPoint at = e->position().toPoint();
    QPointer<ListView> guard(this);
    RunWithDefault(
        owner, MsgKind::LButtonDown, [owner, this, at] { owner->OnLButtonDown(0, ToClient(at)); },
        [guard, at] {
            if (guard)
                guard->ClickDefault(at, NM_CLICK);
        });
}

void ListView::mouseDoubleClickEvent(QMouseEvent* e) {
    NoteMousePosition(e->globalPosition().toPoint());
    if (e->button() == Qt::LeftButton)
        ClickDefault(e->position().toPoint(), NM_DBLCLK);
}

void ListView::mouseReleaseEvent(QMouseEvent* e) {
    NoteMousePosition(e->globalPosition().toPoint());
}

void ListView::mouseMoveEvent(QMouseEvent* e) {
    NoteMousePosition(e->globalPosition().toPoint());
    if (!(m_exStyle & LVS_EX_TRACKSELECT))
        return;
    int row = rowAt(e->position().toPoint().y());
    if (row >= 0 && row != FocusRow())
        selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
}

bool ListView::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride)
        return FilterShortcutOverride(this, static_cast<QKeyEvent*>(e)) || QTableView::event(e);
    return QTableView::event(e);
}

void ListView::keyPressEvent(QKeyEvent* e) {
    QPointer<ListView> guard(this);
    HandleKeyPress(
        this, e,
        [guard, e] {
            if (!guard)
                return;
            if (e->key() == Qt::Key_Space && (guard->m_exStyle & LVS_EX_CHECKBOXES)) {
                if (int row = guard->FocusRow(); row >= 0)
                    guard->SetChecked(row, !guard->Checked(row));
                return;
            }
            // A list of rows: Home and End go to the first and last row (the table's own keys
            // would go along the row's cells).
            if ((e->key() == Qt::Key_Home || e->key() == Qt::Key_End) &&
                !(e->modifiers() & Qt::ControlModifier)) {
                QKeyEvent rows(e->type(), e->key(), e->modifiers() | Qt::ControlModifier,
                               e->text());
                guard->QTableView::keyPressEvent(&rows);
                return;
            }
            guard->QTableView::keyPressEvent(e);
        },
        [](QKeyEvent*) {});
}

void ListView::ScrollAction(bool horizontal, int action) {
    CWnd* owner = WndOf(this);
    UINT code = action == QAbstractSlider::SliderSingleStepSub   ? SB_LINEUP
                : action == QAbstractSlider::SliderSingleStepAdd ? SB_LINEDOWN
                : action == QAbstractSlider::SliderPageStepSub   ? SB_PAGEUP
                : action == QAbstractSlider::SliderPageStepAdd   ? SB_PAGEDOWN
                                                                 : 5u; // SB_THUMBTRACK
    QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    UINT pos = static_cast<UINT>(bar->sliderPosition());
    // The toolkit moves the bar after this; the handler runs first, as the message would.
    RunWithDefault(
        owner, horizontal ? MsgKind::HScroll : MsgKind::VScroll,
        [owner, horizontal, code, pos] {
            if (horizontal)
                owner->OnHScroll(code, pos, nullptr);
            else
                owner->OnVScroll(code, pos, nullptr);
        },
        [] {});
}

QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Left and right scroll the list; they do not move between cells.
    if (action == MoveLeft || action == MoveRight)
        return currentIndex();
    return QTableView::moveCursor(action, modifiers);
}

// Custom drawing.

void ListView::paintEvent(QPaintEvent* e) {
    m_paintRow = -1;
    m_paintMode = 0;
    m_painted.clear();
    CWnd* owner = WndOf(this);
    if (owner)
        m_paintMode = NotifyPaintStage(*owner, CDDS_PREPAINT);
    QTableView::paintEvent(e);
    FinishRow();
    if (owner && (m_paintMode & CDRF_NOTIFYPOSTPAINT) && WndOf(this) == owner)
        NotifyPaintStage(*owner, CDDS_POSTPAINT);
    m_paintRow = -1;
}

LRESULT ListView::NotifyPaintStage(CWnd& owner, DWORD stage) {
    CListDC dc(owner);
    NMLVCUSTOMDRAW nm;
    nm.nmcd.hdr.code = NM_CUSTOMDRAW;
    nm.nmcd.dwDrawStage = stage;
    nm.nmcd.hdc = &dc;
    nm.nmcd.rc = CRect(0, 0, width(), height());
    return Notify(&nm.nmcd.hdr);
}

void ListView::StartRow(QPainter* painter, int row) {
    m_paintRow = row;
    m_nextVisual = 0;
    m_itemMode = 0;
    m_row = NMLVCUSTOMDRAW{};
    m_row.nmcd.hdr.code = NM_CUSTOMDRAW;
    m_row.nmcd.dwItemSpec = static_cast<UINT_PTR>(row);
    bool selected = selectionModel()->isRowSelected(row, QModelIndex());
    m_row.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (row == FocusRow() ? CDIS_FOCUS : 0);
    CRect bounds;
    RowBounds(row, &bounds);
    m_row.nmcd.rc = bounds;
    m_row.clrText = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    m_row.clrTextBk = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    if (m_paintMode & CDRF_NOTIFYITEMDRAW) {
        CListDC dc(MakePainterDC(painter));
        m_row.nmcd.hdc = &dc;
        m_row.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        m_itemMode = Notify(&m_row.nmcd.hdr);
        m_row.nmcd.hdc = nullptr;
    }
    m_rowPainter = painter;
}

void ListView::FinishRow() {
    if (m_paintRow >= 0 && (m_itemMode & CDRF_NOTIFYPOSTPAINT) && m_rowPainter) {
        CListDC dc(MakePainterDC(m_rowPainter));
        m_row.nmcd.hdc = &dc;
        m_row.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        Notify(&m_row.nmcd.hdr);
        m_row.nmcd.hdc = nullptr;
    }
    m_paintRow = -1;
    m_rowPainter = nullptr;
}

void ListView::PaintCell(QPainter* painter, const QRect& rect, int row, int column) {
    if (row != m_paintRow) {
        FinishRow();
        StartRow(painter, row);
    }
    // A row drawn in part still runs the stages of its sub-items before the drawn ones, as the
    // colours a handler sets carry over from one sub-item to the next.
    int visual = horizontalHeader()->visualIndex(column);
    for (; m_nextVisual < visual; ++m_nextVisual) {
        int before = horizontalHeader()->logicalIndex(m_nextVisual);
        if (!isColumnHidden(before))
            RunCell(painter, QRect(), row, before, false);
    }
    m_nextVisual = visual + 1;
    RunCell(painter, rect, row, column, true);
}

void ListView::RunCell(QPainter* painter, const QRect& rect, int row, int column, bool draw) {
    m_row.iSubItem = column;
    int top = m_row.nmcd.rc.top, bottom = m_row.nmcd.rc.bottom;
    int left = ContentLeft(column);
    m_row.nmcd.rc = CRect(left, top, left + columnWidth(column), bottom);
    LRESULT subMode = 0;
    CListDC dc(MakePainterDC(painter));
    if (m_itemMode & CDRF_NOTIFYSUBITEMDRAW) {
        m_row.nmcd.hdc = &dc;
        m_row.nmcd.dwDrawStage = CDDS_SUBITEM | CDDS_ITEMPREPAINT;
        subMode = Notify(&m_row.nmcd.hdr);
    }
    // The context keeps the colours the sub-item is drawn in, for what a handler draws after.
    dc.SetTextColor(m_row.clrText);
    dc.SetBkColor(m_row.clrTextBk);
    if (draw && !(subMode & CDRF_SKIPDEFAULT)) {
        COLORREF text = m_row.clrText, back = m_row.clrTextBk;
        bool selected = m_row.nmcd.uItemState & CDIS_SELECTED;
        if (selected && !(m_exStyle & LVS_EX_FULLROWSELECT) && column != 0 && !m_itemMode) {
            text = GetSysColor(COLOR_WINDOWTEXT);
            back = GetSysColor(COLOR_WINDOW);
        }
        DrawCellDefault(painter, rect, row, column, text, back);
        m_painted[{row, column}] = {text, back};
    }
    if (subMode & CDRF_NOTIFYPOSTPAINT) {
        m_row.nmcd.hdc = &dc;
        m_row.nmcd.dwDrawStage = CDDS_SUBITEM | CDDS_ITEMPOSTPAINT;
        Notify(&m_row.nmcd.hdr);
    }
    m_row.nmcd.hdc = nullptr;
    m_row.nmcd.rc.top = top;
    m_row.nmcd.rc.bottom = bottom;
}

std::unique_ptr<ListDCImpl> ListView::MakePainterDC(QPainter* painter) {
    auto impl = std::make_unique<ListDCImpl>();
    impl->painter = painter;
    impl->font = font();
    // Client coordinates to the viewport the painter draws on.
    impl->origin = viewport()->mapFrom(this, QPoint(0, 0));
    return impl;
}

void ListView::DrawCellDefault(QPainter* painter, const QRect& rect, int row, int column,
                               COLORREF text, COLORREF back) {
    painter->fillRect(rect, ToColor(back));
    QRect textRect = rect.adjusted(kTextPadding, 0, -kTextPadding, 0);
    Qt::Alignment align = column == 0 ? Qt::AlignLeft : m_model->Alignment(column);
    if (column == 0 && (m_exStyle & LVS_EX_CHECKBOXES)) {
        QStyleOptionViewItem opt;
        opt.initFrom(this);
        opt.rect = QRect(rect.left() + (kCheckArea - kCheckSize) / 2,
                         rect.top() + (rect.height() - kCheckSize) / 2, kCheckSize, kCheckSize);
        opt.state = QStyle::State_Enabled | (Checked(row) ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &opt, painter, this);
        textRect.setLeft(rect.left() + kCheckArea + 2);
    }
    QString s = Shown(m_model->Text(row, column));
    if (s.isEmpty())
        return;
    painter->setPen(ToColor(text));
    QFontMetrics fm = fontMetrics();
    int advance = fm.horizontalAdvance(s);
    if (advance > textRect.width()) {
        s = fm.elidedText(s, Qt::ElideRight, textRect.width());
        advance = fm.horizontalAdvance(s);
        align = Qt::AlignLeft;
    }
    // Placed by hand: the plain text call is much cheaper than laying out in a rectangle.
    int x = align & Qt::AlignRight     ? textRect.right() + 1 - advance
            : align & Qt::AlignHCenter ? textRect.left() + (textRect.width() - advance) / 2
                                       : textRect.left();
    int y = textRect.top() + (textRect.height() - fm.height()) / 2 + fm.ascent();
    painter->drawText(QPoint(x, y), s);
}

bool ListView::RowBounds(int row, CRect* rect) const {
    if (row < 0 || row >= m_model->rowCount())
        return false;
    int top = rowViewportPosition(row);
    int width = horizontalHeader()->length();
    CPoint origin = ToClient(QPoint(-horizontalOffset(), top));
    *rect = CRect(origin.x, origin.y, origin.x + width, origin.y + rowHeight(row));
    return true;
}

} // namespace platform

QWidget* platform::MakeListWidget(QWidget* host) { return new platform::ListView(host); }

using platform::ListView;
using platform::ToQt;
using platform::WidgetOf;

namespace {
ListView* View(const CWnd* wnd) { return qobject_cast<ListView*>(WidgetOf(wnd)); }

// Runs a change of the rows without reporting the focus and selection moves it causes.
template <class F>
void Quietly(ListView* v, F f) {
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

CListCtrl::CListCtrl() { m_header.m_list = this; }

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
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER)
        width = v->FittingWidth(column, width == LVSCW_AUTOSIZE_USEHEADER);
    v->setColumnWidth(column, std::max(width, 0));
    return TRUE;
}

int ListView::FittingWidth(int column, bool withHeading) const {
    int width = 0;
    if (withHeading) {
        const QHeaderView* header = horizontalHeader();
        const QString heading =
            m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // The header draws its label inside a margin on either side, past the grid line.
        width = header->fontMetrics().horizontalAdvance(heading) +
                2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
    }
    if (m_model->IsVirtual())
        return width;
    const QFontMetrics metrics = fontMetrics();
    const int lead = column == 0 && (m_exStyle & LVS_EX_CHECKBOXES) ? kCheckArea + 2 : kTextPadding;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString text = m_model->Text(row, column);
        if (!text.isEmpty())
            width = std::max(width, lead + metrics.horizontalAdvance(text) + kTextPadding + 1);
    }
    return width;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() { return &m_header; }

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

BOOL CListCtrl::SetColumnOrderArray(int count, const int* order) {
    ListView* v = View(this);
    if (!v || count != v->m_model->columnCount())
        return FALSE;
    QHeaderView* h = v->horizontalHeader();
    for (int pos = 0; pos < count; ++pos)
        h->moveSection(h->visualIndex(order[pos]), pos);
    return TRUE;
}

int CListCtrl::InsertItem(int item, const std::string& text) {
    ListView* v = View(this);
    if (!v || v->m_model->m_source)
        return -1;
    item = std::clamp(item, 0, v->m_model->rowCount());
    Quietly(v, [&] { v->m_model->InsertRow(item, ToQt(text)); });
    return item;
}

BOOL CListCtrl::SetItemText(int item, int subItem, const std::string& text) {
    ListView* v = View(this);
    if (!v || v->m_model->m_source || item < 0 || item >= v->m_model->rowCount() || subItem < 0 ||
        subItem >= std::max(1, v->m_model->columnCount()))
        return FALSE;
    v->m_model->SetText(item, subItem, ToQt(text));
    return TRUE;
}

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

BOOL CListCtrl::DeleteAllItems() {
    ListView* v = View(this);
    if (!v)
        return FALSE;
    Quietly(v, [&] { v->m_model->Clear(); });
    return TRUE;
}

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

UINT CListCtrl::GetItemState(int item, UINT mask) const {
    ListView* v = View(this);
    if (!v || item < 0 || item >= v->m_model->rowCount())
        return 0;
    return v->StateOf(item) & mask;
}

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
    v->SyncLayout();
    int y = v->rowViewportPosition(item), h = v->rowHeight(item);
    int height = v->viewport()->height();
    if (partialOk && y < height && y + h > 0)
        return TRUE;
    if (y >= 0 && y + h <= height)
        return TRUE;
    QScrollBar* bar = v->verticalScrollBar();
    if (y < 0)
        bar->setValue(item);
    else
        bar->setValue(item - std::max(height / std::max(h, 1), 1) + 1);
    return TRUE;
}

int CListCtrl::GetTopIndex() const {
    ListView* v = View(this);
    return v ? std::max(v->rowAt(0), 0) : 0;
}

int CListCtrl::GetCountPerPage() const {
    ListView* v = View(this);
    return v ? v->viewport()->height() / std::max(v->RowHeight(), 1) : 0;
}

BOOL CListCtrl::Scroll(CSize size) {
    ListView* v = View(this);
    if (!v)
        return FALSE;
    v->SyncLayout();
    if (size.cx)
        v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value() + size.cx);
    if (size.cy)
        v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() +
                                         size.cy / std::max(v->RowHeight(), 1));
    return TRUE;
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) const {
    ListView* v = View(this);
    if (!v) {
        info->flags = LVHT_NOWHERE;
        info->iItem = -1;
        return -1;
    }
    *info = v->HitTest(info->pt);
    return info->iItem;
}
