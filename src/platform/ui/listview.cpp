// The widget behind CListCtrl: mouse, keys and scrolling reach the program's handlers through
// its map, and cells are painted stage by stage for custom drawing.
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

#include "platform/ui/listmodel_p.h"
#include "platform/ui/listview_p.h"
#include "platform/ui/qtwnd_p.h"

namespace platform {

using platform::FromQt;
using platform::ToQt;

namespace {

// COLORREF keeps red in the lowest byte, then green, then blue, so 0x00FF8000 gives red 0x00,
// green 0x80 and blue 0xFF.
QColor ToColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The first kCheckArea pixels of column 0 belong to the check box. HitTest, DrawCellDefault and
// FittingWidth all use this width, so a click, the drawing and the measured width agree.
constexpr int kCheckArea = kCheckAreaWidth;
// The box is centred in its area: (20 - 13) / 2 puts it 3 px in from the cell's left edge.
constexpr int kCheckSize = 13;
// Kept on both sides of a cell's text, and counted again by FittingWidth.
constexpr int kTextPadding = 6;

// Sends every cell the table paints to PaintCell, in the table's own order. This lets the view
// group cells into rows and run the custom-draw stages for each row.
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

// The model is parented to the view, so it is deleted with it. The delegate below is also owned by
// the view.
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
    // Rows take their height from the font and cannot be resized, so RowBounds and scrolling by
    // item see one height throughout.
    verticalHeader()->setDefaultSectionSize(RowHeight());
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
    // The signal fires after the current index has moved, so StateOf already gives the new focus.
    // For each row, the other side of the change is rebuilt by adding or removing LVIS_FOCUSED.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                if (before.isValid())
                    NotifyChanged(before.row(), StateOf(before.row()) | LVIS_FOCUSED,
                                  StateOf(before.row()));
                if (now.isValid())
                    NotifyChanged(now.row(), StateOf(now.row()) & ~LVIS_FOCUSED,
                                  StateOf(now.row()));
            });
    // Each scroll bar action by the user is also handed to the map's scroll handlers through
    // ScrollAction.
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { ScrollAction(true, action); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { ScrollAction(false, action); });
}

// Font height plus 4; a 16 px font gives 20 px rows.
int ListView::RowHeight() const { return fontMetrics().height() + 4; }

// Returns -1 when there is no current index, for example in an empty list.
int ListView::FocusRow() const {
    QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

// The check state sits in bits 12 and up: 1 << 12 (0x1000) when unchecked and 2 << 12 (0x2000)
// when checked. It is present only with LVS_EX_CHECKBOXES on, so without that style a check change
// never alters the state.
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

// Returns false when the model has m_source set or when the row is out of range.
bool ListView::Checked(int row) const {
    return !m_model->m_source && row >= 0 && row < static_cast<int>(m_model->m_rows.size()) &&
           m_model->m_rows[AsIndex(row)].checked;
}

// Ignores the same cases as Checked. Only the cell of column 0, where the box is drawn, is
// repainted. LVN_ITEMCHANGED goes out only if the state actually differs, so setting the value a
// row already has sends nothing.
void ListView::SetChecked(int row, bool checked) {
    if (m_model->m_source || row < 0 || row >= static_cast<int>(m_model->m_rows.size()))
        return;
    UINT old = StateOf(row);
    m_model->m_rows[AsIndex(row)].checked = checked;
    viewport()->update(visualRect(m_model->index(row, 0)));
    if (old != StateOf(row))
        NotifyChanged(row, old, StateOf(row));
}

// Fills in the sender from the CWnd attached to this widget and returns 0 if none is attached. It
// is delivered to that window's parent, or to the window itself if it has no parent.
LRESULT ListView::Notify(NMHDR* hdr) {
    CWnd* owner = WndOf(this);
    if (!owner)
        return 0;
    hdr->hwndFrom = owner;
    hdr->idFrom = owner->GetDlgCtrlID();
    CWnd* parent = owner->GetParent();
    return parent ? parent->SendNotify(hdr) : owner->SendNotify(hdr);
}

// m_quiet silences every state-change notification.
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

// The stored style is read later by StateOf, HitTest, the click and key defaults and the drawing.
// Only the grid and the header dragging map straight onto the table.
void ListView::ApplyExtendedStyle(DWORD styles) {
    m_exStyle = styles;
    setShowGrid(styles & LVS_EX_GRIDLINES);
    horizontalHeader()->setSectionsMovable(styles & LVS_EX_HEADERDRAGDROP);
    viewport()->update();
}

// The viewport sits below the header, so with a 24 px header, viewport (0, 0) becomes client (0,
// 24). ToViewport is the inverse.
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

// Points outside the viewport, including over the header, and points below the last row or past
// the last column give LVHT_NOWHERE. With check boxes on, x 15 inside column 0 is the state icon
// and x 25 is the label.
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

// Takes focus, then selects the whole row or clears the selection over empty space before the
// handler hears of the click. The guard covers a handler that destroys the list. A double click on
// a box sends NM_DBLCLK and toggles it once more.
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

// The table's own press handling never runs, so selection comes only from ClickDefault. Buttons
// other than the left one do nothing beyond noting the position. The default is guarded because
// the map's handler may destroy the list.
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

// This follows a press that was already handled, and the table's own double-click processing is
// not run.
void ListView::mouseDoubleClickEvent(QMouseEvent* e) {
    NoteMousePosition(e->globalPosition().toPoint());
    if (e->button() == Qt::LeftButton)
        ClickDefault(e->position().toPoint(), NM_DBLCLK);
}

// Only the position is noted; the table's release handling, and the clicks it would report, are
// skipped.
void ListView::mouseReleaseEvent(QMouseEvent* e) {
    NoteMousePosition(e->globalPosition().toPoint());
}

// Without LVS_EX_TRACKSELECT moves do nothing here. The table's drag-selection never runs. With
// the style, hovering moves the focus and the selection to the row under the pointer.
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

// The shortcut filter gets the first chance to claim the key before the table does.
bool ListView::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride)
        return FilterShortcutOverride(this, static_cast<QKeyEvent*>(e)) || QTableView::event(e);
    return QTableView::event(e);
}

// The default is guarded because a key handler may destroy the list. With check boxes on, Space
// toggles the focused row's box. With no focused row, it does nothing at all.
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
                // Adding Control makes the table move to the first or last row instead of the
                // first or last cell.
                QKeyEvent rows(e->type(), e->key(), e->modifiers() | Qt::ControlModifier,
                               e->text());
                guard->QTableView::keyPressEvent(&rows);
                return;
            }
            guard->QTableView::keyPressEvent(e);
        },
        [](QKeyEvent*) {});
}

// Actions other than line and page steps, such as dragging the thumb or jumping to an end, all map
// to code 5. The position is the slider's as it stands when the action is reported.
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
    // Resetting m_paintRow makes the first cell start a new row. m_painted then holds only cells
    // drawn in this pass.
    m_paintRow = -1;
    m_paintMode = 0;
    m_painted.clear();
    CWnd* owner = WndOf(this);
    // The list's prepaint answer decides whether rows get item stages (CDRF_NOTIFYITEMDRAW) and
    // whether a postpaint follows.
    if (owner)
        m_paintMode = NotifyPaintStage(*owner, CDDS_PREPAINT);
    QTableView::paintEvent(e);
    // PaintCell closes a row only when the next one starts, so the last row painted is closed
    // here.
    FinishRow();
    // A handler run during painting may detach the window; the postpaint goes only to the window
    // that got the prepaint.
    if (owner && (m_paintMode & CDRF_NOTIFYPOSTPAINT) && WndOf(this) == owner)
        NotifyPaintStage(*owner, CDDS_POSTPAINT);
    m_paintRow = -1;
}

// The context is made over the owner window, and the rectangle covers the whole widget.
LRESULT ListView::NotifyPaintStage(CWnd& owner, DWORD stage) {
    CListDC dc(owner);
    NMLVCUSTOMDRAW nm;
    nm.nmcd.hdr.code = NM_CUSTOMDRAW;
    nm.nmcd.dwDrawStage = stage;
    nm.nmcd.hdc = &dc;
    nm.nmcd.rc = CRect(0, 0, width(), height());
    return Notify(&nm.nmcd.hdr);
}

// Colours start as the system's selected or plain ones. An item-prepaint handler may change
// clrText and clrTextBk in m_row, and RunCell draws with them. hdc is cleared because the context
// is local to this block.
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
    // The row spans the whole header length, in client coordinates.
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

// The item postpaint is sent only if the row's prepaint asked for it, using the painter saved by
// StartRow.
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

// For example, with columns at display positions 0, 1 and 2 and only position 2 in view, positions
// 0 and 1 run undrawn before 2 is drawn. Hidden columns are skipped, and a column at a position
// already passed runs no earlier ones.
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

// The rectangle's top and bottom are restored at the end, so a handler that changes them cannot
// shift the next sub-item. Left and right are recomputed each time from ContentLeft.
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
        // Without full-row selection, only column 0 shows the highlight. The other cells take the
        // window colours, unless the row's prepaint handler answered non-zero, in which case its
        // colours stand.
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

// origin is where client (0, 0) falls on the viewport. With a 24 px header it is (0, -24), so a
// handler drawing in client coordinates lands on the right pixels.
std::unique_ptr<ListDCImpl> ListView::MakePainterDC(QPainter* painter) {
    auto impl = std::make_unique<ListDCImpl>();
    impl->painter = painter;
    impl->font = font();
    // Client coordinates to the viewport the painter draws on.
    impl->origin = viewport()->mapFrom(this, QPoint(0, 0));
    return impl;
}

// The background fills the whole cell, and column 0 is always left-aligned. For a cell at top 40
// and 20 px tall, the box is drawn at (left + 3, 43) and the text starts 22 px in.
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
    // Empty text leaves just the filled background and the box.
    if (s.isEmpty())
        return;
    painter->setPen(ToColor(text));
    QFontMetrics fm = fontMetrics();
    int advance = fm.horizontalAdvance(s);
    // Text wider than its space is cut with an ellipsis and then drawn from the left, whatever the
    // column's alignment.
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

// Returns false and leaves rect untouched for a row out of range. The left edge is moved by the
// horizontal scroll: scrolled 50 px, the row starts at client x -50.
bool ListView::RowBounds(int row, CRect* rect) const {
    if (row < 0 || row >= m_model->rowCount())
        return false;
    int top = rowViewportPosition(row);
    int width = horizontalHeader()->length();
    CPoint origin = ToClient(QPoint(-horizontalOffset(), top));
    *rect = CRect(origin.x, origin.y, origin.x + width, origin.y + rowHeight(row));
    return true;
}

// A column 1 text 40 px wide needs 6 + 40 + 6 + 1 = 53. In column 0 with check boxes it needs 22 +
// 40 + 7 = 69. A virtual model is measured by its heading alone, so without the heading it gives
// 0, as does an empty column.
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

} // namespace platform

// Creates the list as a child of host.
QWidget* platform::MakeListWidget(QWidget* host) { return new platform::ListView(host); }
