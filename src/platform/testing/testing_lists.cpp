// Windows made by tests and lists driven through their rows: clicks on a cell, the colours and
// checks it is drawn with, pictures of the list.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "platform/testing/testing.h"
#include "platform/testing/testing_p.h"
#include "platform/ui/listview_p.h"
#include "platform/ui/qtwnd_p.h"

namespace platform::test {

using detail::ClippedHeadingsOf;
using detail::ToColorRef;

namespace {

// Null when the list's widget is not a ListView.
ListView* ListOf(CWnd& list) { return qobject_cast<ListView*>(WidgetOf(&list)); }

// The point of a cell a click lands on, in the list's viewport; nothing when not in view.
std::optional<QPoint> CellPoint(ListView* view, int row, int column, ListSpot spot) {
    // An out-of-range row or column gives nothing before any index is built.
    if (!view || row < 0 || row >= view->model()->rowCount() || column < 0 ||
        column >= view->model()->columnCount())
        return std::nullopt;
    QRect cell = view->visualRect(view->model()->index(row, column));
    // An invalid rectangle, or one outside the viewport, means the cell is scrolled out of view.
    if (!cell.isValid() || !view->viewport()->rect().intersects(cell))
        return std::nullopt;
    // A check box click goes to the middle of the check area. Other clicks go 8 px past the check
    // area, but never past the cell's middle, so a narrow cell is still hit inside.
    int x = spot == ListSpot::CheckBox
                ? cell.left() + kCheckAreaWidth / 2
                : std::min(cell.left() + kCheckAreaWidth + 8, cell.left() + cell.width() / 2);
    // Outside column 0, a label click goes to the horizontal middle of the cell.
    if (spot == ListSpot::Label && column != 0)
        x = cell.left() + cell.width() / 2;
    QPoint p(x, cell.center().y());
    // A cell only partly in view can still leave the chosen point outside the viewport.
    if (!view->viewport()->rect().contains(p))
        return std::nullopt;
    return p;
}

// Press and double-click carry the left button as held; release carries none. The global point
// matches the local one, for handlers that read either.
void SendMouse(QWidget* target, QEvent::Type type, QPoint at) {
    QPointF global = target->mapToGlobal(QPointF(at));
    QMouseEvent e(type, QPointF(at), global, Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    // sendEvent delivers at once, so the list has reacted before this returns.
    QApplication::sendEvent(target, &e);
}

} // namespace

// Refuses a window that is already attached. The new widget is shown and made the active window,
// so it gets focus and key events.
bool CreateTestWindow(CWnd& window, int width, int height) {
    if (window.IsAttached())
        return false;
    auto* w = new QWidget;
    w->resize(width, height);
    Attach(&window, w, true);
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    return true;
}

// Press and release go to the same point. The QPointer skips the release when handling the press
// deleted the viewport. The result is true whenever a point was found, even if the release was
// skipped.
bool ClickListCell(CWnd& list, int row, int column, ListSpot spot) {
    ListView* view = ListOf(list);
    std::optional<QPoint> at = CellPoint(view, row, column, spot);
    if (!at)
        return false;
    QPointer<QWidget> viewport = view->viewport();
    SendMouse(viewport, QEvent::MouseButtonPress, *at);
    if (viewport)
        SendMouse(viewport, QEvent::MouseButtonRelease, *at);
    return true;
}

bool DoubleClickListCell(CWnd& list, int row, int column, ListSpot spot) {
    ListView* view = ListOf(list);
    std::optional<QPoint> at = CellPoint(view, row, column, spot);
    if (!at)
        return false;
    QPointer<QWidget> viewport = view->viewport();
    // The order a real double click arrives in. Each event checks first that the viewport still
    // exists.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        if (viewport)
            SendMouse(viewport, type, *at);
    return true;
}

// Each line is one single-step action on the bar. Negative counts step back and 0 does nothing, so
// -3 gives three SingleStepSub actions.
void ScrollListLines(CWnd& list, bool vertical, int lines) {
    ListView* view = ListOf(list);
    if (!view)
        return;
    QScrollBar* bar = vertical ? view->verticalScrollBar() : view->horizontalScrollBar();
    for (int i = 0; i < std::abs(lines); ++i)
        bar->triggerAction(lines > 0 ? QAbstractSlider::SliderSingleStepAdd
                                     : QAbstractSlider::SliderSingleStepSub);
}

std::optional<CellColors> ListCellColors(CWnd& list, int row, int column) {
    ListView* view = ListOf(list);
    if (!view)
        return std::nullopt;
    // A full paint of the view, after which m_painted holds the colours each painted cell was
    // drawn with, keyed by row and column. A cell that was not painted gives nullopt.
    view->grab();
    auto it = view->m_painted.find({row, column});
    if (it == view->m_painted.end())
        return std::nullopt;
    return CellColors{it->second.first, it->second.second};
}

std::string ListCell(CWnd& list, int row, int column) {
    ListView* view = ListOf(list);
    // Out of range gives an empty string, the same as an empty cell.
    if (!view || row < 0 || column < 0 || row >= view->model()->rowCount() ||
        column >= view->model()->columnCount())
        return std::string();
    return FromQt(view->model()->data(view->model()->index(row, column)).toString());
}

// A list that is not a ListView is passed on as null.
std::vector<std::string> ClippedListHeadings(CWnd& list) { return ClippedHeadingsOf(ListOf(list)); }

std::string ListHeading(CWnd& list, int column) {
    ListView* view = ListOf(list);
    // Header text of the horizontal header; empty when the column is out of range.
    if (!view || column < 0 || column >= view->model()->columnCount())
        return std::string();
    return FromQt(view->model()->headerData(column, Qt::Horizontal).toString());
}

std::optional<CellColors> ListCellColorsAlone(CWnd& list, int row, int column) {
    ListView* view = ListOf(list);
    if (!view || row < 0 || column < 0 || row >= view->model()->rowCount() ||
        column >= view->model()->columnCount())
        return std::nullopt;
    QRect cell = view->visualRect(view->model()->index(row, column));
    // Paints only the cell's rectangle, mapped from viewport to view coordinates.
    view->grab(QRect(view->viewport()->mapTo(view, cell.topLeft()), cell.size()));
    auto it = view->m_painted.find({row, column});
    // Fails unless that cell is the only entry in m_painted, so the colours are those it got when
    // drawn by itself.
    if (it == view->m_painted.end() || view->m_painted.size() != 1)
        return std::nullopt;
    return CellColors{it->second.first, it->second.second};
}

int ListCheck(CWnd& list, int row) {
    ListView* view = ListOf(list);
    // -1 for a missing list or an out-of-range row, otherwise 1 for checked and 0 for not.
    if (!view || row < 0 || row >= view->model()->rowCount())
        return -1;
    return view->Checked(row) ? 1 : 0;
}

// Forces a full paint and returns how many cells m_painted holds after it; 0 when the list is not
// a ListView.
int DrawListNow(CWnd& list) {
    ListView* view = ListOf(list);
    if (!view)
        return 0;
    view->grab();
    return static_cast<int>(view->m_painted.size());
}

namespace {

Picture PictureOf(const QImage& source) {
    // Converting first lets pixel() read one fixed format. Pixels are stored row by row at y *
    // width + x, so (2, 1) in a picture 10 wide lands at 12.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    Picture picture;
    picture.width = image.width();
    picture.height = image.height();
    picture.pixels.resize(static_cast<std::size_t>(picture.width * picture.height));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels[static_cast<std::size_t>(y * picture.width + x)] =
                ToColorRef(image.pixel(x, y));
    return picture;
}

} // namespace

// The view as grab renders it, not as the screen shows it.
Picture ListPicture(CWnd& list) {
    ListView* view = ListOf(list);
    return view ? PictureOf(view->grab().toImage()) : Picture();
}

Picture ListOnScreen(CWnd& list) {
    ListView* view = ListOf(list);
    // Without a native window there is nothing to copy, and an empty picture comes back.
    if (!view || !view->window()->windowHandle())
        return Picture();
    // Pending events are processed so queued paints reach the backing store before the copy.
    QCoreApplication::processEvents();
    QWidget* top = view->window();
    // The list's offset in its top-level window, so only the list's own rectangle is copied.
    const QPoint at = view->mapTo(top, QPoint(0, 0));
    // The offscreen platform's screen copies from the window's backing store.
    return PictureOf(top->windowHandle()
                         ->screen()
                         ->grabWindow(top->winId(), at.x(), at.y(), view->width(), view->height())
                         .toImage());
}

} // namespace platform::test
