// Inside the window layer only: the widget behind CListCtrl and the painter behind CListDC.
#pragma once

#include <QFont>
#include <QPoint>
#include <QTableView>
#include <map>
#include <memory>
#include <utility>

#include "platform/ui/listctrl.h"

class QPainter;

namespace platform {

inline constexpr int kCheckAreaWidth = 20; // the check box's part of column 0

struct ListDCImpl {
    QPainter* painter = nullptr; // null: measuring only
    QFont font;
    QPoint origin; // where client (0, 0) lies on the painter
    COLORREF text = 0;
    COLORREF back = 0xFFFFFF;
};

class ListModel;

// A table view over the list's model. Mouse, keys and scrolling reach the program's handlers
// through the map of the CListCtrl on it; cells are painted stage by stage for custom drawing.
class ListView : public QTableView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent);

    // Brings the scroll ranges up to date with the rows before scrolling by hand.
    void SyncLayout() {
        executeDelayedItemsLayout();
        updateGeometries();
    }
    int RowHeight() const;
    int FocusRow() const;
    UINT StateOf(int row) const;
    bool Checked(int row) const;
    void SetChecked(int row, bool checked);
    void ApplyExtendedStyle(DWORD styles);
    LVHITTESTINFO HitTest(CPoint client) const;
    bool RowBounds(int row, CRect* rect) const;
    int ContentLeft(int column) const;
    // The width that shows every text of the column whole, and its heading when asked.
    int FittingWidth(int column, bool withHeading) const;
    CPoint ToClient(const QPoint& viewportPoint) const;
    QPoint ToViewport(CPoint client) const;
    // Sends a notification of this list to its parent; returns the handler's result.
    LRESULT Notify(NMHDR* hdr);
    void PaintCell(QPainter* painter, const QRect& rect, int row, int column);

    ListModel* m_model;
    DWORD m_exStyle = 0;
    bool m_quiet = false;
    // The colours each cell was last drawn in, text and background.
    std::map<std::pair<int, int>, std::pair<COLORREF, COLORREF>> m_painted;

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void NotifyChanged(int row, UINT oldState, UINT newState);
    void ClickDefault(const QPoint& viewportPoint, UINT code);
    void ScrollAction(bool horizontal, int action);
    void StartRow(QPainter* painter, int row);
    void FinishRow();
    // The whole list's pre- or post-paint stage, told to owner; returns the handler's result.
    LRESULT NotifyPaintStage(CWnd& owner, DWORD stage);
    // One sub-item's stages; drawn only when draw is set.
    void RunCell(QPainter* painter, const QRect& rect, int row, int column, bool draw);
    std::unique_ptr<ListDCImpl> MakePainterDC(QPainter* painter);
    void DrawCellDefault(QPainter* painter, const QRect& rect, int row, int column, COLORREF text,
                         COLORREF back);

    LRESULT m_paintMode = 0;
    LRESULT m_itemMode = 0;
    int m_paintRow = -1;
    int m_nextVisual = 0; // display position of the next sub-item of the row
    QPainter* m_rowPainter = nullptr;
    NMLVCUSTOMDRAW m_row;
};

} // namespace platform
